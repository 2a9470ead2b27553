#include "capture/Shortcut.h"
#include "capture/ShortcutProblem.h"

#include <gtest/gtest.h>

namespace quorva {
namespace {

constexpr std::uint32_t cmd = Shortcut::command;
constexpr std::uint32_t shift = Shortcut::shift;
constexpr std::uint32_t opt = Shortcut::option;
constexpr std::uint32_t ctrl = Shortcut::control;

TEST(Shortcut, StandardShortcutsReadAsSymbolsAndWords)
{
    EXPECT_EQ(Shortcut::standardRecording().symbolText(), "⌃⌥⌘R");
    EXPECT_EQ(Shortcut::standardPaste().symbolText(), "⌃⌥⌘V");
    EXPECT_EQ(Shortcut::standardRecording().spokenDescription(), "Ctrl + Alt + Super + R");
    EXPECT_EQ(Shortcut::standardRecording().carbonModifiers, 0x1900u);
    EXPECT_EQ(Shortcut::standardRecording().keyCode, 15u);
    EXPECT_EQ(Shortcut::standardPaste().keyCode, 9u);
    const Shortcut all{1, cmd | shift | opt | ctrl, "S"};
    EXPECT_EQ(all.symbols(), (std::vector<std::string>{"⌃", "⌥", "⇧", "⌘", "S"}));
    EXPECT_EQ(all.spokenDescription(), "Ctrl + Alt + Shift + Super + S");
}

TEST(Shortcut, EqualityIncludesTheLabel)
{
    EXPECT_EQ(Shortcut::standardRecording(), (Shortcut{15, 0x1900, "R"}));
    EXPECT_NE(Shortcut::standardRecording(), (Shortcut{15, 0x1900, "r"}));
}

// Ctrl is the main shortcut key on Linux, so the application rules sit on
// Ctrl and Ctrl+Shift; Super belongs to the desktop; Alt opens menus by
// their underlined letter (AltGr, not Alt, types special characters).
struct ReservedCase {
    const char* name;
    Shortcut shortcut;
    std::optional<std::string> reason;
};

void PrintTo(const ReservedCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReservedReason : public ::testing::TestWithParam<ReservedCase> {};

TEST_P(ReservedReason, IsTheLinuxUse)
{
    const auto& c = GetParam();
    EXPECT_EQ(c.shortcut.reservedReason(), c.reason) << shortcutDisplayText(c.shortcut);
}

const ReservedCase kReservedCases[] = {
    // Ctrl plus one key: the applications' menu commands.
    {"CtrlS_Save", {1, ctrl, "S"}, "apps use it for Save"},
    {"CtrlC_Copy", {8, ctrl, "C"}, "apps use it for Copy"},
    {"CtrlZ_Undo", {6, ctrl, "Z"}, "apps use it for Undo"},
    {"CtrlY_RedoOnLinux", {16, ctrl, "Y"}, "apps use it for Redo"},
    {"CtrlQ_LowerCaseLabel", {12, ctrl, "q"}, "apps use it for Quit"},
    {"CtrlTab_Tabs", {48, ctrl, "⇥"}, "apps use it for switching tabs"},
    {"Ctrl1_AnyOtherKey", {18, ctrl, "1"}, "most apps use Ctrl plus a single key for their menu commands"},
    {"CtrlF5_AnyOtherKey", {96, ctrl, "F5"}, "most apps use Ctrl plus a single key for their menu commands"},
    {"CtrlShiftZ_Redo", {6, ctrl | shift, "Z"}, "apps use it for Redo"},
    {"CtrlShiftC_TerminalCopy", {8, ctrl | shift, "C"}, "apps use it for copying in a terminal"},
    {"CtrlShift9_Free", {25, ctrl | shift, "9"}, std::nullopt},
    {"CtrlShiftK_Free", {40, ctrl | shift, "K"}, std::nullopt},
    // Super alone with a key: the desktop's.
    {"SuperL_Lock", {37, cmd, "L"}, "the desktop already uses it for locking the screen"},
    {"SuperS_OverviewNotSave", {1, cmd, "S"}, "the desktop already uses it for opening the activities overview"},
    {"SuperTab", {48, cmd, "⇥"}, "the desktop already uses it for switching apps"},
    {"SuperSpace", {49, cmd, "Space"}, "the desktop already uses it for switching the keyboard layout"},
    {"SuperUp", {126, cmd, "↑"}, "the desktop already uses it for maximizing the window"},
    {"SuperK_AnyOtherKey", {40, cmd, "K"}, "the desktop uses Super plus a single key for its own shortcuts"},
    {"SuperShiftLeft", {123, cmd | shift, "←"}, "the desktop already uses it for moving the window to another display"},
    {"SuperAltS_ScreenReader", {1, cmd | opt, "S"}, "the desktop already uses it for turning the screen reader on or off"},
    // Window and session keys of GNOME, KDE and Xfce.
    {"AltTab", {48, opt, "⇥"}, "the desktop already uses it for switching apps"},
    {"AltShiftTab", {48, opt | shift, "⇥"}, "the desktop already uses it for switching apps"},
    {"AltBacktick", {50, opt, "`"}, "the desktop already uses it for switching between an app’s windows"},
    {"AltF4", {118, opt, "F4"}, "the desktop already uses it for closing the window"},
    {"AltF2", {120, opt, "F2"}, "the desktop already uses it for running a command"},
    {"AltSpace", {49, opt, "Space"}, "the desktop already uses it for opening the window menu"},
    {"CtrlAltDelete", {117, ctrl | opt, "⌦"}, "the desktop already uses it for logging out"},
    {"CtrlAltT", {17, ctrl | opt, "T"}, "the desktop already uses it for opening a terminal"},
    {"CtrlAltL", {37, ctrl | opt, "L"}, "the desktop already uses it for locking the screen"},
    {"CtrlAltRight", {124, ctrl | opt, "→"}, "the desktop already uses it for switching workspaces"},
    {"CtrlAltF3", {99, ctrl | opt, "F3"}, "the desktop already uses it for switching to a text console"},
    {"CtrlAltShiftR", {15, ctrl | opt | shift, "R"}, "the desktop already uses it for recording the screen"},
    // Alt with one printable character reaches the application's menus.
    {"AltE", {14, opt, "E"}, "apps use it to open a menu or press a button by its underlined letter"},
    {"AltShiftE", {14, opt | shift, "E"}, "apps use it to open a menu or press a button by its underlined letter"},
    {"AltEAcute", {14, opt, "É"}, "apps use it to open a menu or press a button by its underlined letter"},
    {"Alt1", {18, opt, "1"}, "apps use it to switch to a tab by its number"},
    {"AltComma", {43, opt, ","}, "apps use Alt plus a single key for their own commands"},
    {"AltLeft_Free", {123, opt, "←"}, std::nullopt},
    {"AltF5_Free", {96, opt, "F5"}, std::nullopt},
    // Free: the standard shortcuts and other combinations with Super and more.
    {"StandardRecording", Shortcut::standardRecording(), std::nullopt},
    {"StandardPaste", Shortcut::standardPaste(), std::nullopt},
    {"CtrlAltSuperK", {40, ctrl | opt | cmd, "K"}, std::nullopt},
    {"CtrlShiftSuperT", {17, ctrl | shift | cmd, "T"}, std::nullopt},
    {"CtrlSuperT", {17, ctrl | cmd, "T"}, std::nullopt},
    {"AltShiftSuperS", {1, opt | shift | cmd, "S"}, std::nullopt},
    {"CtrlSuperSpace_NoDesktopUse", {49, ctrl | cmd, "Space"}, std::nullopt},
    {"ShiftSuper3_NoDesktopUse", {20, cmd | shift, "3"}, std::nullopt},
    {"CtrlAltR", {15, ctrl | opt, "R"}, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Linux, ReservedReason, ::testing::ValuesIn(kReservedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ShortcutProblem, ReservedMessagesReadInLinuxKeyNamesAndSuggestAFreeShortcut)
{
    for (const auto& c : kReservedCases) {
        if (!c.reason)
            continue;
        SCOPED_TRACE(c.name);
        const std::string message = ShortcutProblem::reserved(*c.reason).message(c.shortcut);
        for (const char* macOnly :
             {"⌘", "⌥", "⌃", "⇧", "⇥", "⎋", "⌦", "⌫", "macOS", "Finder", "Mac", "Command", "Option"})
            EXPECT_EQ(message.find(macOnly), std::string::npos) << macOnly << " in: " << message;
        const Shortcut suggested{c.shortcut.keyCode, cmd | opt | shift, c.shortcut.keyLabel};
        EXPECT_EQ(suggested.reservedReason(), std::nullopt) << message;
    }
}

TEST(Shortcut, CompactJsonRoundTrip)
{
    EXPECT_EQ(Shortcut::standardRecording().toJson(), R"({"keyCode":15,"carbonModifiers":6400,"keyLabel":"R"})");
    const Shortcut odd{36, cmd | shift, "↩"};
    EXPECT_EQ(Shortcut::fromJson(odd.toJson()), odd);
}

TEST(Shortcut, UndecodableJsonGivesNothing)
{
    const char* bad[] = {
        "", "not json", "[]", R"({"keyCode":15,"carbonModifiers":6400})", R"({"keyCode":"15","carbonModifiers":6400,"keyLabel":"R"})",
        R"({"keyCode":-1,"carbonModifiers":6400,"keyLabel":"R"})", R"({"keyCode":15,"carbonModifiers":6400,"keyLabel":5})",
        R"({"keyCode":99999999999,"carbonModifiers":6400,"keyLabel":"R"})",
    };
    for (const char* text : bad)
        EXPECT_FALSE(Shortcut::fromJson(text).has_value()) << text;
}

TEST(Shortcut, KeyLabels)
{
    EXPECT_EQ(Shortcut::keyLabelFor(36, "\r"), "↩");
    EXPECT_EQ(Shortcut::keyLabelFor(49, " "), "Space");
    EXPECT_EQ(Shortcut::keyLabelFor(96, ""), "F5");
    EXPECT_EQ(Shortcut::keyLabelFor(126, ""), "↑");
    EXPECT_EQ(Shortcut::keyLabelFor(15, "r"), "R");
    EXPECT_EQ(Shortcut::keyLabelFor(14, "é"), "É");
    EXPECT_EQ(Shortcut::keyLabelFor(200, ""), "#200");
}

TEST(Shortcut, FromEventTakesKeyDownsOnly)
{
    ShortcutKeyEvent down{ShortcutKeyEvent::Type::keyDown, 15, ctrl | opt | cmd | 0x10000, "r"};
    EXPECT_EQ(shortcutFromEvent(down), Shortcut::standardRecording());
    down.type = ShortcutKeyEvent::Type::keyUp;
    EXPECT_FALSE(shortcutFromEvent(down));
    down.type = ShortcutKeyEvent::Type::flagsChanged;
    EXPECT_FALSE(shortcutFromEvent(down));
    const ShortcutKeyEvent empty{ShortcutKeyEvent::Type::keyDown, 105, cmd, ""};
    EXPECT_EQ(shortcutFromEvent(empty)->keyLabel, "#105");
}

TEST(ShortcutProblem, Messages)
{
    const Shortcut save{1, ctrl, "S"};
    EXPECT_EQ(ShortcutProblem::reserved(*save.reservedReason()).message(save),
              "Ctrl+S is reserved: apps use it for Save. Try adding more keys, like Alt+Shift+Super+S.");
    EXPECT_EQ(ShortcutProblem::needsModifier().message(save),
              "Add Ctrl, Alt or Super so the shortcut doesn’t fire while you type.");
    const Shortcut r = Shortcut::standardRecording();
    EXPECT_EQ(ShortcutProblem::usedByMacOS().message(r),
              "Ctrl+Alt+Super+R isn’t available. The desktop already uses it (see its keyboard shortcut settings).");
    EXPECT_EQ(ShortcutProblem::usedByAnotherApp().message(r), "Ctrl+Alt+Super+R isn’t available. Another app is already using it.");
    EXPECT_EQ(ShortcutProblem::usedByQuorva().message(r), "Ctrl+Alt+Super+R is already Quorva’s other shortcut. Pick a different one.");
    // Special keys read by their Linux names, in the refused key and in the suggestion.
    const Shortcut logout{117, ctrl | opt, "⌦"};
    EXPECT_EQ(ShortcutProblem::reserved(*logout.reservedReason()).message(logout),
              "Ctrl+Alt+Delete is reserved: the desktop already uses it for logging out. Try adding more keys, like "
              "Alt+Shift+Super+Delete.");
}

} // namespace
} // namespace quorva
