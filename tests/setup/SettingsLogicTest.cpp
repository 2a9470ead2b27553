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

TEST(CloudCards, OrderAndEveryConnectionState)
{
    const auto order = cloudPageOrder();
    // No iCloud Drive on Linux.
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(providerDisplayName(order[0]), "Google Drive");
    EXPECT_EQ(providerDisplayName(order[1]), "OneDrive");
    EXPECT_EQ(providerDisplayName(order[2]), "Box");

    auto defaults = UserDefaults::inMemory();
    IntegrationStore store(defaults);
    const std::string noClient = "Google sign-in isn\u2019t set up in this build of Quorva.";
    // A build without an OAuth client: the store says why, the card shows it and can't connect.
    EXPECT_EQ(store.signInUnavailableReason(), noClient);
    const auto unconfigured = cloudCardContent(IntegrationProvider::googleDrive, store, store.signInUnavailableReason());
    EXPECT_EQ(unconfigured.primary, "Connect");
    EXPECT_FALSE(unconfigured.primaryEnabled);
    EXPECT_FALSE(unconfigured.pill);
    EXPECT_EQ(unconfigured.subtitle, noClient);
    EXPECT_TRUE(unconfigured.showsProblem);
    EXPECT_DOUBLE_EQ(unconfigured.opacity, 1);

    const auto box = cloudCardContent(IntegrationProvider::box, store, std::nullopt);
    EXPECT_EQ(box.pill, "Coming soon");
    EXPECT_FALSE(box.primaryEnabled);
    EXPECT_DOUBLE_EQ(box.opacity, 0.72);
    EXPECT_EQ(box.subtitle, "Save your guides to your Box account.");

    StorageFolder folder;
    folder.id = "f";
    folder.name = "Quorva";
    struct Case {
        const char* name;
        IntegrationConnection connection;
        std::optional<std::string> folderURL;
        std::string primary;
        bool enabled, cancel, openFolder, disconnect, problem;
        std::optional<std::string> pill;
        std::string subtitle;
    };
    const Case cases[] = {
        {"NotConnected", {}, std::nullopt, "Connect", true, false, false, false, false, std::nullopt,
         "Save your guides to a Quorva folder in your Google Drive."},
        {"SigningIn", IntegrationConnection::authorizing(), std::nullopt, "Connecting\u2026", false, true, false, false,
         false, std::nullopt, "Finish signing in to Google Drive in your browser."},
        {"Failed", IntegrationConnection::failed("Google sign-in was cancelled."), std::nullopt, "Try again", true,
         false, false, false, true, std::nullopt, "Google sign-in was cancelled."},
        {"ConnectedWithFolderLink", IntegrationConnection::connected("ada@example.com"),
         std::string("https://drive.example.test/f"), "", false, false, true, true, false, std::string("Connected"),
         "Connected as ada@example.com."},
        // Only https folder addresses are offered.
        {"ConnectedFolderLinkNotHttps", IntegrationConnection::connected(std::nullopt),
         std::string("file:///etc/passwd"), "", false, false, false, true, false, std::string("Connected"),
         "Save your guides to a Quorva folder in your Google Drive."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store.setConnection(IntegrationProvider::googleDrive, c.connection);
        if (c.folderURL) {
            folder.webURL = c.folderURL;
            store.setStorageFolder(IntegrationProvider::googleDrive, folder);
        }
        const auto card = cloudCardContent(IntegrationProvider::googleDrive, store, std::nullopt);
        EXPECT_EQ(card.primary, c.primary);
        EXPECT_EQ(card.primaryEnabled, c.enabled);
        EXPECT_EQ(card.showsCancel, c.cancel);
        EXPECT_EQ(card.showsOpenFolder, c.openFolder);
        EXPECT_EQ(card.showsDisconnect, c.disconnect);
        EXPECT_EQ(card.showsProblem, c.problem);
        EXPECT_EQ(card.pill, c.pill);
        EXPECT_EQ(card.subtitle, c.subtitle);
    }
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

// The recorder names the tray icon only where a tray shows it.
TEST(ShortcutRecorder, IdleTextTellsWhereElseToStartWithAndWithoutATray)
{
    struct Case {
        const char* name;
        std::optional<bool> tray;
        std::string text;
    };
    const Case cases[] = {
        {"tray", true, "Works from any app — or use the Quorva icon in the system tray."},
        {"no tray", false, "Works from any app while Quorva is open — or use the Quorva menu in its window."},
        {"not told", std::nullopt, "Works from any app while Quorva is open."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShortcutListening listening({});
        ShortcutRecorderModel::Host host;
        host.current = [] { return Shortcut::standardRecording(); };
        if (c.tray)
            host.trayShown = [tray = *c.tray] { return tray; };
        ShortcutRecorderModel recorder(ShortcutKind::recording, host, listening);
        EXPECT_EQ(recorder.message(), c.text);
        // No menu pastes a guide: the paste recorder names where it starts, whatever the tray.
        host.current = [] { return Shortcut::standardPaste(); };
        ShortcutRecorderModel paste(ShortcutKind::paste, host, listening);
        EXPECT_EQ(paste.message(), "Works from any app for 15 minutes after Copy for Markdown in a guide’s editor.");
    }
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
    EXPECT_EQ(recorder.message(), "Works from any app while Quorva is open.");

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
