#include "ControlsFakes.h"

#include "capture/GlobalShortcuts.h"
#include "capture/HotKey.h"
#include "model/UserDefaults.h"

#include <gtest/gtest.h>

namespace quorva {
namespace {

using test::FakeHotKeyRegistrar;

constexpr std::uint32_t kAll3 = 0x1900;

class HotKeyTest : public ::testing::Test {
protected:
    UserDefaults defaults = UserDefaults::inMemory();
    FakeHotKeyRegistrar registrar;
    int recordings = 0;
    int pastes = 0;

    std::unique_ptr<HotKey> makeRecording()
    {
        return std::make_unique<HotKey>(registrar, defaults, HotKey::recordingID, "recordingShortcut",
                                        Shortcut::standardRecording(), [this] { ++recordings; });
    }
};

TEST_F(HotKeyTest, StartsWithTheStandardShortcutAndRegistersIt)
{
    auto hotKey = makeRecording();
    EXPECT_EQ(hotKey->shortcut(), Shortcut::standardRecording());
    EXPECT_TRUE(hotKey->isRegistered());
    registrar.press(15, kAll3);
    EXPECT_EQ(recordings, 1);
    EXPECT_FALSE(defaults.contains("recordingShortcut"));
}

TEST_F(HotKeyTest, UsesTheSavedShortcut)
{
    const Shortcut saved{17, Shortcut::control | Shortcut::shift | Shortcut::command, "T"};
    defaults.setData("recordingShortcut", saved.toJson());
    auto hotKey = makeRecording();
    EXPECT_EQ(hotKey->shortcut(), saved);
    EXPECT_TRUE(registrar.holds(17, saved.carbonModifiers));
}

TEST_F(HotKeyTest, SavedReservedOrUndecodableFallsBackWithoutRewriting)
{
    const std::string stored[] = {Shortcut{12, Shortcut::command, "Q"}.toJson(), "{broken"};
    for (const auto& data : stored) {
        UserDefaults local = UserDefaults::inMemory();
        local.setData("recordingShortcut", data);
        HotKey hotKey(registrar, local, 1, "recordingShortcut", Shortcut::standardRecording(), [] {});
        EXPECT_EQ(hotKey.shortcut(), Shortcut::standardRecording());
        EXPECT_EQ(local.data("recordingShortcut"), data);
    }
}

TEST_F(HotKeyTest, SavedShortcutHeldElsewhereFallsBackToStandard)
{
    const Shortcut saved{17, Shortcut::control | Shortcut::command, "T"};
    defaults.setData("recordingShortcut", saved.toJson());
    registrar.takenElsewhere.insert({17, saved.carbonModifiers});
    auto hotKey = makeRecording();
    EXPECT_EQ(hotKey->shortcut(), Shortcut::standardRecording());
    EXPECT_TRUE(hotKey->isRegistered());
    EXPECT_EQ(defaults.data("recordingShortcut"), saved.toJson());
}

TEST_F(HotKeyTest, StandardHeldElsewhereLeavesItUnregistered)
{
    registrar.takenElsewhere.insert({15, kAll3});
    auto hotKey = makeRecording();
    EXPECT_FALSE(hotKey->isRegistered());
    registrar.takenElsewhere.clear();
    hotKey->registerShortcut();
    EXPECT_TRUE(hotKey->isRegistered());
}

TEST_F(HotKeyTest, UpdateRefusals)
{
    auto hotKey = makeRecording();
    registrar.systemShortcuts.insert({0, Shortcut::control | Shortcut::option});
    struct Case {
        Shortcut shortcut;
        std::optional<ShortcutProblem> problem;
    } cases[] = {
        {Shortcut::standardRecording(), std::nullopt},
        {{15, Shortcut::shift, "R"}, ShortcutProblem::needsModifier()},
        {{15, 0, "R"}, ShortcutProblem::needsModifier()},
        // Ctrl is the applications' shortcut key here, so Ctrl+S is the one taken for Save.
        {{1, Shortcut::control, "S"}, ShortcutProblem::reserved("apps use it for Save")},
        {{37, Shortcut::command, "L"}, ShortcutProblem::reserved("the desktop already uses it for locking the screen")},
        {{0, Shortcut::control | Shortcut::option, "A"}, ShortcutProblem::usedByMacOS()},
    };
    const int callsBefore = registrar.registerCalls;
    for (const auto& c : cases) {
        EXPECT_EQ(hotKey->update(c.shortcut), c.problem) << c.shortcut.symbolText();
        EXPECT_EQ(hotKey->shortcut(), Shortcut::standardRecording());
        EXPECT_TRUE(registrar.holds(15, kAll3));
    }
    EXPECT_EQ(registrar.registerCalls, callsBefore);
    EXPECT_FALSE(defaults.contains("recordingShortcut"));
}

TEST_F(HotKeyTest, ShortcutHeldByAnotherAppKeepsTheOldOneWorking)
{
    auto hotKey = makeRecording();
    // Ctrl+Alt+O: free of the desktop's own keys (Ctrl+Alt+T opens a terminal).
    const Shortcut wanted{31, Shortcut::control | Shortcut::option, "O"};
    registrar.takenElsewhere.insert({31, wanted.carbonModifiers});
    EXPECT_EQ(hotKey->update(wanted), ShortcutProblem::usedByAnotherApp());
    EXPECT_EQ(hotKey->shortcut(), Shortcut::standardRecording());
    registrar.press(15, kAll3);
    EXPECT_EQ(recordings, 1);
    EXPECT_FALSE(defaults.contains("recordingShortcut"));
}

TEST_F(HotKeyTest, SuccessfulUpdateIsSavedAsCompactJson)
{
    auto hotKey = makeRecording();
    const Shortcut wanted{31, Shortcut::control | Shortcut::option, "O"};
    EXPECT_EQ(hotKey->update(wanted), std::nullopt);
    EXPECT_FALSE(registrar.holds(15, kAll3));
    EXPECT_TRUE(registrar.holds(31, wanted.carbonModifiers));
    EXPECT_EQ(defaults.data("recordingShortcut"), R"({"keyCode":31,"carbonModifiers":6144,"keyLabel":"O"})");
    EXPECT_EQ(HotKey::savedShortcut(defaults, "recordingShortcut", Shortcut::standardRecording()), wanted);
}

class GlobalShortcutsTest : public HotKeyTest {
protected:
    std::unique_ptr<GlobalShortcuts> make()
    {
        return std::make_unique<GlobalShortcuts>(registrar, defaults, [this] { ++recordings; }, [this] { ++pastes; });
    }
};

TEST_F(GlobalShortcutsTest, PasteShortcutIsHeldOnlyWhileTheQueueIsArmed)
{
    auto shortcuts = make();
    EXPECT_TRUE(shortcuts->isRecordingRegistered());
    EXPECT_FALSE(shortcuts->isPasteRegistered());
    const std::pair<PasteQueuePhase, bool> phases[] = {
        {PasteQueuePhase::preparing, false}, {PasteQueuePhase::ready, true},     {PasteQueuePhase::pasting, true},
        {PasteQueuePhase::stopped, true},    {PasteQueuePhase::finished, false}, {PasteQueuePhase::idle, false},
        {PasteQueuePhase::ready, true},      {PasteQueuePhase::preparing, false},
    };
    for (const auto& [phase, armed] : phases) {
        shortcuts->setPasteQueuePhase(phase);
        EXPECT_EQ(shortcuts->isPasteRegistered(), armed) << static_cast<int>(phase);
        EXPECT_EQ(registrar.holds(9, kAll3), armed) << static_cast<int>(phase);
        EXPECT_TRUE(shortcuts->isRecordingRegistered());
    }
}

TEST_F(GlobalShortcutsTest, PressingPasteRunsOnlyThePasteAction)
{
    auto shortcuts = make();
    shortcuts->setPasteQueuePhase(PasteQueuePhase::ready);
    registrar.press(9, kAll3);
    EXPECT_EQ(pastes, 1);
    EXPECT_EQ(recordings, 0);
    registrar.press(15, kAll3);
    EXPECT_EQ(recordings, 1);
    EXPECT_EQ(pastes, 1);
}

TEST_F(GlobalShortcutsTest, ChangingThePasteShortcutWhileDisarmedDoesNotHoldIt)
{
    auto shortcuts = make();
    const Shortcut wanted{7, kAll3, "X"};
    EXPECT_EQ(shortcuts->updatePaste(wanted), std::nullopt);
    EXPECT_EQ(shortcuts->pasteShortcut(), wanted);
    EXPECT_FALSE(registrar.holds(7, kAll3));
    shortcuts->setPasteQueuePhase(PasteQueuePhase::ready);
    EXPECT_TRUE(registrar.holds(7, kAll3));
}

TEST_F(GlobalShortcutsTest, BothAreReleasedWhileTheSheetListens)
{
    auto shortcuts = make();
    shortcuts->setPasteQueuePhase(PasteQueuePhase::pasting);
    shortcuts->beginRecordingKey();
    EXPECT_TRUE(registrar.registered.empty());
    shortcuts->setPasteQueuePhase(PasteQueuePhase::stopped);
    EXPECT_TRUE(registrar.registered.empty());
    shortcuts->endRecordingKey();
    EXPECT_TRUE(registrar.holds(15, kAll3));
    EXPECT_TRUE(registrar.holds(9, kAll3));
}

TEST_F(GlobalShortcutsTest, TheOtherShortcutIsRefused)
{
    auto shortcuts = make();
    EXPECT_EQ(shortcuts->updateRecording(Shortcut::standardPaste()), ShortcutProblem::usedByQuorva());
    EXPECT_EQ(shortcuts->updatePaste(Shortcut::standardRecording()), ShortcutProblem::usedByQuorva());
    EXPECT_EQ(shortcuts->recordingShortcut(), Shortcut::standardRecording());
    EXPECT_EQ(shortcuts->pasteShortcut(), Shortcut::standardPaste());
}

TEST_F(GlobalShortcutsTest, SavedShortcutsAreReadAtStart)
{
    defaults.setData("pasteShortcut", Shortcut{7, kAll3, "X"}.toJson());
    auto shortcuts = make();
    EXPECT_EQ(shortcuts->pasteShortcut(), (Shortcut{7, kAll3, "X"}));
    EXPECT_FALSE(registrar.holds(7, kAll3));
}

} // namespace
} // namespace quorva
