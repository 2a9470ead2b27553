#include "capture/MenuBarModel.h"

#include <gtest/gtest.h>

namespace quorva {
namespace {

using MenuKind = MenuBarItem::Kind;
using Action = MenuBarItem::Action;

const Date kMenuStart = *parseIsoDate("2026-01-02T10:00:00Z");

MenuBarInputs inputs(MenuBarPhase phase, bool screenGranted = true, bool working = false)
{
    MenuBarInputs in;
    in.phase = phase;
    in.now = kMenuStart + std::chrono::seconds(65);
    if (screenGranted)
        in.permissions[PermissionKind::screenRecording] = PermissionStatus::granted;
    in.isWorking = working;
    return in;
}

TEST(MenuBarModel, ElapsedText)
{
    const auto recording = MenuBarPhase::recording(kMenuStart);
    EXPECT_EQ(elapsedText(recording, kMenuStart + std::chrono::seconds(65)), "1:05");
    EXPECT_EQ(elapsedText(recording, kMenuStart + std::chrono::milliseconds(59999)), "0:59");
    EXPECT_EQ(elapsedText(recording, kMenuStart + std::chrono::seconds(3671)), "61:11");
    EXPECT_EQ(elapsedText(recording, kMenuStart - std::chrono::seconds(5)), "0:00");
    EXPECT_EQ(elapsedText(MenuBarPhase::idle(), kMenuStart), "");
    EXPECT_EQ(elapsedText(MenuBarPhase::stopping(), kMenuStart), "");
}

TEST(MenuBarModel, FirstItemFollowsThePhase)
{
    struct Case {
        MenuBarPhase phase;
        MenuBarItem first;
    } cases[] = {
        {MenuBarPhase::idle(), {MenuKind::button, "Start Recording   Ctrl+Alt+Super+R", true, Action::toggleRecording, {}}},
        {MenuBarPhase::starting(), {MenuKind::text, "Starting…", false, Action::none, {}}},
        {MenuBarPhase::recording(kMenuStart),
         {MenuKind::button, "Stop Recording  (1:05)   Ctrl+Alt+Super+R", true, Action::toggleRecording, {}}},
        {MenuBarPhase::stopping(), {MenuKind::text, "Saving recording…", false, Action::none, {}}},
    };
    for (const auto& c : cases) {
        const auto items = menuBarItems(inputs(c.phase));
        ASSERT_EQ(items.size(), 5u);
        EXPECT_EQ(items[0], c.first) << c.first.title;
        EXPECT_EQ(items[1].kind, MenuKind::divider);
        EXPECT_EQ(items[2], (MenuBarItem{MenuKind::button, "Open Quorva…", true, Action::openLibrary, {}}));
        EXPECT_EQ(items[3], (MenuBarItem{MenuKind::button, "Pinned Guides…", true, Action::openPins, {}}));
        EXPECT_EQ(items[4], (MenuBarItem{MenuKind::button, "Quit Quorva", true, Action::quit, "Ctrl+Q"}));
    }
}

TEST(MenuBarModel, StartNeedsScreenRecordingAndNoWork)
{
    EXPECT_FALSE(menuBarItems(inputs(MenuBarPhase::idle(), false))[0].enabled);
    auto denied = inputs(MenuBarPhase::idle(), false);
    denied.permissions[PermissionKind::screenRecording] = PermissionStatus::notGranted;
    EXPECT_FALSE(menuBarItems(denied)[0].enabled);
    EXPECT_FALSE(menuBarItems(inputs(MenuBarPhase::idle(), true, true))[0].enabled);
    EXPECT_TRUE(menuBarItems(inputs(MenuBarPhase::idle(), true, false))[0].enabled);
}

TEST(MenuBarModel, ChangedShortcutShowsAtOnce)
{
    auto in = inputs(MenuBarPhase::idle());
    in.shortcut = {17, Shortcut::control | Shortcut::shift | Shortcut::command, "T"};
    EXPECT_EQ(menuBarItems(in)[0].title, "Start Recording   Ctrl+Shift+Super+T");
    in.phase = MenuBarPhase::recording(kMenuStart);
    EXPECT_EQ(menuBarItems(in)[0].title, "Stop Recording  (1:05)   Ctrl+Shift+Super+T");
}

TEST(MenuBarModel, Label)
{
    EXPECT_EQ(menuBarLabel(inputs(MenuBarPhase::recording(kMenuStart))),
              (MenuBarLabel{MenuBarLabel::Kind::recordingClock, "1:05"}));
    EXPECT_EQ(menuBarLabel(inputs(MenuBarPhase::starting())).kind, MenuBarLabel::Kind::hourglass);
    EXPECT_EQ(menuBarLabel(inputs(MenuBarPhase::stopping())).kind, MenuBarLabel::Kind::hourglass);
    // Generating a guide after a recording: the phase is idle again.
    EXPECT_EQ(menuBarLabel(inputs(MenuBarPhase::idle(), true, true)).kind, MenuBarLabel::Kind::icon);
}

} // namespace
} // namespace quorva
