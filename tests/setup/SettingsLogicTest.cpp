// The settings screen's rows and cards, and the shortcut recorders.

#include "setup/SettingsModel.h"
#include "setup/ShortcutRecorderModel.h"

#include "model/PrivateField.h"
#include "model/UserDefaults.h"
#include "publish/GuidePublisher.h"

#include <gtest/gtest.h>

namespace quorva::test {
namespace {

TEST(SettingsRows, PagesStatusAndVersion)
{
    EXPECT_EQ(settingsPageFromRawValue("privacy"), SettingsPage::privacy);
    EXPECT_EQ(settingsPageFromRawValue("Privacy"), std::nullopt);
    EXPECT_EQ(settingsPageTitle(SettingsPage::about), "About Quorva");
    EXPECT_EQ(settingsPageStatus(SettingsPage::cloudSync, false, true), "Off");
    EXPECT_EQ(settingsPageStatus(SettingsPage::cloudSync, true, true), "On");
    EXPECT_EQ(settingsPageStatus(SettingsPage::about, true, true), std::nullopt);

    auto defaults = UserDefaults::inMemory();
    EXPECT_TRUE(hideSignInDetails(defaults));
    defaults.setBool("privacy.hideSignInDetails", false);
    EXPECT_FALSE(hideSignInDetails(defaults));
    defaults.setString("privacy.hideSignInDetails", "no");
    EXPECT_TRUE(hideSignInDetails(defaults));

    EXPECT_EQ(settingsVersionText("1.4", std::string("1.4")), "1.4");
    EXPECT_EQ(settingsVersionText("1.4", std::string("212")), "1.4 (212)");
    EXPECT_EQ(settingsVersionText(std::nullopt, std::string("7")), "1.0 (7)");
    EXPECT_EQ(settingsVersionText(std::nullopt, std::nullopt), "1.0");
}

TEST(CloudCards, OrderAndHonestStatesUntilPublishingLands)
{
    const auto order = cloudPageOrder();
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(providerDisplayName(order[0]), "Google Drive");
    EXPECT_EQ(providerDisplayName(order[1]), "iCloud Drive");
    EXPECT_EQ(providerDisplayName(order[2]), "OneDrive");
    EXPECT_EQ(providerDisplayName(order[3]), "Box");

    auto defaults = UserDefaults::inMemory();
    IntegrationStore store(defaults);
    const auto google = cloudCardContent(IntegrationProvider::googleDrive, store, false, std::nullopt);
    EXPECT_EQ(google.primary, "Connect");
    EXPECT_FALSE(google.primaryEnabled);
    EXPECT_FALSE(google.pill);
    EXPECT_NE(google.subtitle.find("isn’t available in this version"), std::string::npos);
    EXPECT_DOUBLE_EQ(google.opacity, 1);

    const auto box = cloudCardContent(IntegrationProvider::box, store, true, std::nullopt);
    EXPECT_EQ(box.pill, "Coming soon");
    EXPECT_FALSE(box.primaryEnabled);
    EXPECT_DOUBLE_EQ(box.opacity, 0.72);
    EXPECT_EQ(box.subtitle, "Save your guides to your Box account.");

    const auto ready = cloudCardContent(IntegrationProvider::googleDrive, store, true, std::nullopt);
    EXPECT_TRUE(ready.primaryEnabled);
    EXPECT_EQ(ready.subtitle, "Save your guides to a Quorva folder in your Google Drive.");
}

TEST(SettingsRows, CheckForUpdatesSaysWhyItCantActNow)
{
    struct Case {
        const char* name;
        bool hasUpdater, running, waiting, idle;
        bool canAct;
    };
    const Case cases[] = {
        {"NoUpdater", false, false, false, true, false},
        {"UpdaterOff", true, false, false, true, false},
        {"Running", true, true, false, false, true},
        {"WaitingWhileIdle", true, true, true, true, true},
        {"WaitingWhileRecording", true, true, true, false, false},
    };
    for (const auto& c : cases) {
        const auto reason = updatesUnavailableReason(c.hasUpdater, c.running, c.waiting, c.idle);
        EXPECT_EQ(!reason.has_value(), c.canAct) << c.name;
        if (reason) {
            EXPECT_FALSE(reason->empty()) << c.name;
        }
    }
}

TEST(CloudCards, FolderLinksOpenOnlyHttps)
{
    struct Case {
        const char* url;
        bool opens;
    };
    for (const auto& c : {Case{"https://drive.example.com/folder/1", true}, Case{"http://drive.example.com/", false},
                          Case{"file:///home/user", false}, Case{"javascript:alert(1)", false},
                          Case{"https://", false}, Case{"", false}})
        EXPECT_EQ(isOpenableFolderAddress(c.url), c.opens) << c.url;
}

// The application state's part: the other shortcut is refused, a shortcut
// needs Ctrl, Alt or Super.
struct Shortcuts {
    Shortcut recording = Shortcut::standardRecording();
    Shortcut paste = Shortcut::standardPaste();
    std::vector<bool> suspensions;

    ShortcutRecorderModel::Host host(ShortcutKind kind)
    {
        ShortcutRecorderModel::Host h;
        const bool forPaste = kind == ShortcutKind::paste;
        h.current = [this, forPaste] { return forPaste ? paste : recording; };
        h.setShortcut = [this, forPaste](const Shortcut& s) -> std::optional<ShortcutProblem> {
            if (s == (forPaste ? recording : paste))
                return ShortcutProblem::usedByQuorva();
            if (!(s.carbonModifiers & Shortcut::commandKeys))
                return ShortcutProblem::needsModifier();
            (forPaste ? paste : recording) = s;
            return std::nullopt;
        };
        return h;
    }
};

ShortcutKeyEvent key(std::uint32_t code, std::uint32_t modifiers, std::string chars)
{
    return {ShortcutKeyEvent::Type::keyDown, code, modifiers, std::move(chars)};
}

TEST(ShortcutRecorders, RecordRefuseEscapeAndReset)
{
    Shortcuts s;
    ShortcutListening listening([&](bool on) { s.suspensions.push_back(on); });
    ShortcutRecorderModel recorder(ShortcutKind::recording, s.host(ShortcutKind::recording), listening);
    EXPECT_EQ(recorder.keyCaps(), (std::vector<std::string>{"Ctrl", "Alt", "Super", "R"}));
    EXPECT_FALSE(recorder.showsReset());
    EXPECT_EQ(recorder.accessibleLabel(), "Shortcut: Ctrl+Alt+Super+R. Click to change.");

    recorder.toggle();
    EXPECT_TRUE(recorder.isRecording());
    EXPECT_EQ(recorder.toggleTitle(), "Cancel");
    EXPECT_EQ(s.suspensions, std::vector<bool>{true});
    // Bare Escape cancels; nothing changes.
    EXPECT_TRUE(recorder.handleKeyDown(key(53, 0, "\x1b")));
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_EQ(s.suspensions, (std::vector<bool>{true, false}));
    EXPECT_EQ(recorder.message(), "Works from any app — or use the Quorva icon in the system tray.");

    // A letter alone is refused; the old shortcut stays.
    recorder.startRecording();
    recorder.handleKeyDown(key(0, 0, "a"));
    EXPECT_TRUE(recorder.messageIsProblem());
    EXPECT_EQ(recorder.message(), "Add Ctrl, Alt or Super so the shortcut doesn’t fire while you type.");
    EXPECT_EQ(s.recording, Shortcut::standardRecording());

    // Shift-Escape is a candidate (and refused).
    recorder.startRecording();
    recorder.handleKeyDown(key(53, Shortcut::shift, "\x1b"));
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_TRUE(recorder.messageIsProblem());

    // Ctrl+Alt+Super+K is taken.
    recorder.startRecording();
    recorder.handleKeyDown(key(40, Shortcut::commandKeys, "k"));
    EXPECT_TRUE(recorder.messageIsSaved());
    EXPECT_EQ(recorder.message(), "Ctrl+Alt+Super+K is set. It works from any app.");
    EXPECT_EQ(recorder.keyCaps().back(), "K");
    EXPECT_TRUE(recorder.showsReset());
    EXPECT_EQ(recorder.resetTitle(), "Reset to Ctrl+Alt+Super+R");
    recorder.reset();
    EXPECT_EQ(s.recording, Shortcut::standardRecording());
    // Every start was matched by one stop.
    EXPECT_EQ(std::count(s.suspensions.begin(), s.suspensions.end(), true),
              std::count(s.suspensions.begin(), s.suspensions.end(), false));
}

TEST(ShortcutRecorders, OneListensAtATimeAndKeysComeBackAfterTheLast)
{
    Shortcuts s;
    ShortcutListening listening([&](bool on) { s.suspensions.push_back(on); });
    ShortcutRecorderModel recording(ShortcutKind::recording, s.host(ShortcutKind::recording), listening);
    ShortcutRecorderModel paste(ShortcutKind::paste, s.host(ShortcutKind::paste), listening);
    recording.startRecording();
    paste.startRecording();
    // Starting the second stopped the first; the hot keys stayed suspended.
    EXPECT_FALSE(recording.isRecording());
    EXPECT_TRUE(paste.isRecording());
    EXPECT_EQ(listening.active(), &paste);
    EXPECT_TRUE(listening.hotKeysSuspended());
    // A key reaches only the listening recorder.
    EXPECT_FALSE(recording.handleKeyDown(key(40, Shortcut::commandKeys, "k")));
    // The paste recorder refuses the recording shortcut.
    paste.handleKeyDown(key(15, Shortcut::commandKeys, "r"));
    EXPECT_EQ(paste.message(), "Ctrl+Alt+Super+R is already Quorva’s other shortcut. Pick a different one.");
    EXPECT_EQ(s.paste, Shortcut::standardPaste());
    EXPECT_FALSE(listening.hotKeysSuspended());
    EXPECT_EQ(s.suspensions.back(), false);
}

TEST(ShortcutRecorders, ClosingTheSheetWhileListeningBringsTheKeysBack)
{
    Shortcuts s;
    ShortcutListening listening([&](bool on) { s.suspensions.push_back(on); });
    {
        ShortcutRecorderModel recorder(ShortcutKind::paste, s.host(ShortcutKind::paste), listening);
        recorder.startRecording();
    }
    EXPECT_EQ(s.suspensions, (std::vector<bool>{true, false}));
    EXPECT_FALSE(listening.hotKeysSuspended());
}

} // namespace
} // namespace quorva::test
