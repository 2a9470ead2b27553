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

struct ReservedCase {
    Shortcut shortcut;
    std::optional<std::string> reason;
};

TEST(Shortcut, ReservedReasons)
{
    const ReservedCase cases[] = {
        {{1, cmd, "S"}, "apps use it for Save"},
        {{18, cmd, "1"}, "most apps use ⌘ plus a single key for their menu commands"},
        {{20, cmd | shift, "3"}, "apps use it for screenshots"},
        {{49, ctrl | cmd, "Space"}, "macOS uses it for Emoji & Symbols"},
        {{25, cmd | shift, "9"}, std::nullopt},
        {{14, opt, "E"}, "it types a special character"},
        {{14, opt | shift, "E"}, "it types a special character"},
        {{123, opt, "←"}, std::nullopt},
        {{96, opt, "F5"}, std::nullopt},
        {{53, cmd | opt, "⎋"}, "macOS uses it for Force Quit"},
        {{49, cmd, "Space"}, "apps use it for Spotlight"},
        {{15, ctrl | opt | cmd, "R"}, std::nullopt},
        {{12, cmd, "q"}, "apps use it for Quit"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.shortcut.reservedReason(), c.reason) << c.shortcut.symbolText();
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
    const Shortcut save{1, cmd, "S"};
    EXPECT_EQ(ShortcutProblem::reserved(*save.reservedReason()).message(save),
              "Super+S is reserved: apps use it for Save. Try adding more keys, like Alt+Shift+Super+S.");
    EXPECT_EQ(ShortcutProblem::needsModifier().message(save),
              "Add Ctrl, Alt or Super so the shortcut doesn’t fire while you type.");
    const Shortcut r = Shortcut::standardRecording();
    EXPECT_EQ(ShortcutProblem::usedByMacOS().message(r),
              "Ctrl+Alt+Super+R isn’t available. The desktop already uses it (the desktop’s keyboard settings).");
    EXPECT_EQ(ShortcutProblem::usedByAnotherApp().message(r), "Ctrl+Alt+Super+R isn’t available. Another app is already using it.");
    EXPECT_EQ(ShortcutProblem::usedByQuorva().message(r), "Ctrl+Alt+Super+R is already Quorva’s other shortcut. Pick a different one.");
}

} // namespace
} // namespace quorva
