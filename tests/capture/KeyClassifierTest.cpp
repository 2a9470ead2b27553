#include "capture/KeyClassifier.h"
#include "model/UserDefaults.h"

#include <gtest/gtest.h>

namespace quorva {
namespace {

using carbon::command;
using carbon::control;
using carbon::option;
using carbon::shift;

struct KeyCase {
    const char* name;
    KeyPress press;
    std::optional<KeyInfo::Kind> kind; // none: nothing recorded
    std::string text;
};

// Test logs name the case instead of dumping its bytes.
void PrintTo(const KeyCase& c, std::ostream* out)
{
    *out << c.name;
}

KeyPress key(std::int64_t code, std::uint32_t mods, std::string chars, std::string ignoring, bool optionAlters = false)
{
    KeyPress p;
    p.keyCode = code;
    p.modifiers = mods;
    p.characters = std::move(chars);
    p.charactersIgnoringModifiers = std::move(ignoring);
    p.optionAltersCharacters = optionAlters;
    return p;
}

class KeyClassification : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyClassification, GivesTheStoredKindAndText)
{
    const KeyCase& c = GetParam();
    const auto info = KeyClassifier::classify(c.press, RecordingShortcutKey{});
    if (!c.kind) {
        EXPECT_FALSE(info.has_value()) << info->text;
        return;
    }
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->kind, *c.kind);
    EXPECT_EQ(info->text, c.text);
    EXPECT_EQ(info->keyCode, c.press.keyCode);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeyClassification,
    ::testing::Values(
        KeyCase{"RecordingShortcut", key(15, control | option | command, "\x12", "r"), std::nullopt, ""},
        KeyCase{"ShortcutWithShift", key(15, control | option | shift | command, "", "R"), KeyInfo::Kind::shortcut, "⌃⌥⇧⌘R"},
        KeyCase{"LetterA", key(0, 0, "a", "a"), KeyInfo::Kind::text, "a"},
        KeyCase{"ShiftA", key(0, shift, "A", "A"), KeyInfo::Kind::text, "A"},
        KeyCase{"OptionTypesCharacter", key(0, option, "å", "a", true), KeyInfo::Kind::text, "å"},
        KeyCase{"AltAcceleratorIsShortcut", key(3, option, "f", "f", false), KeyInfo::Kind::shortcut, "⌥F"},
        KeyCase{"Return", key(36, 0, "", ""), KeyInfo::Kind::special, "Enter"},
        KeyCase{"KeypadEnter", key(76, 0, "", ""), KeyInfo::Kind::special, "Enter"},
        KeyCase{"ShiftTab", key(48, shift, "", ""), KeyInfo::Kind::special, "⇧Tab"},
        KeyCase{"OptionLeft", key(123, option, "", ""), KeyInfo::Kind::special, "⌥←"},
        KeyCase{"F12", key(111, 0, "", ""), KeyInfo::Kind::special, "F12"},
        KeyCase{"CommandC", key(8, command, "c", "c"), KeyInfo::Kind::shortcut, "⌘C"},
        KeyCase{"ControlCommandSpace", key(49, control | command, " ", " "), KeyInfo::Kind::shortcut, "⌃⌘Space"},
        KeyCase{"OptionSpace", key(49, option, " ", " "), KeyInfo::Kind::shortcut, "⌥Space"},
        KeyCase{"ControlLetter", key(2, control, "", "d"), KeyInfo::Kind::shortcut, "⌃D"},
        KeyCase{"CommandTab", key(48, command, "", ""), KeyInfo::Kind::shortcut, "⌘Tab"},
        KeyCase{"CommandWithoutCharacters", key(105, command, "", ""), KeyInfo::Kind::shortcut, "⌘"},
        KeyCase{"PlainSpaceIsText", key(49, 0, " ", " "), KeyInfo::Kind::text, " "},
        KeyCase{"NoCharacters", key(105, 0, "", ""), std::nullopt, ""},
        KeyCase{"ShiftAloneArrowless", key(-1, shift, "", ""), std::nullopt, ""}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST(KeyClassifier, ModifierPrefixIsAlwaysControlOptionShiftCommand)
{
    EXPECT_EQ(KeyClassifier::modifierPrefix(command | shift | option | control), "⌃⌥⇧⌘");
    EXPECT_EQ(KeyClassifier::modifierPrefix(command | shift), "⇧⌘");
    EXPECT_EQ(KeyClassifier::modifierPrefix(0), "");
}

TEST(KeyClassifier, CapsLockDoesNotHideTheRecordingShortcut)
{
    KeyPress press = key(15, control | option | command | 0x10000u, "", "r");
    EXPECT_FALSE(KeyClassifier::classify(press, RecordingShortcutKey{}).has_value());
}

TEST(KeyClassifier, RepeatFlagIsKept)
{
    KeyPress press = key(0, 0, "a", "a");
    press.isRepeat = true;
    const auto info = KeyClassifier::classify(press, RecordingShortcutKey{});
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->isRepeat);
}

TEST(KeyClassifier, SavedShortcutReplacesTheDefault)
{
    auto defaults = UserDefaults::inMemory();
    EXPECT_EQ(KeyClassifier::savedRecordingShortcut(defaults), RecordingShortcutKey{});

    defaults.setObject("recordingShortcut", nlohmann::json{{"keyCode", 2}, {"carbonModifiers", 0x100 | 0x200}, {"display", "x"}});
    const RecordingShortcutKey saved = KeyClassifier::savedRecordingShortcut(defaults);
    EXPECT_EQ(saved, (RecordingShortcutKey{2, command | shift}));
    // The new shortcut is skipped and the old one is recorded again.
    EXPECT_FALSE(KeyClassifier::classify(key(2, command | shift, "D", "D"), saved).has_value());
    const auto old = KeyClassifier::classify(key(15, control | option | command, "", "r"), saved);
    ASSERT_TRUE(old);
    EXPECT_EQ(old->text, "⌃⌥⌘R");

    defaults.setData("recordingShortcut", R"({"keyCode": 9, "carbonModifiers": 4352})");
    EXPECT_EQ(KeyClassifier::savedRecordingShortcut(defaults), (RecordingShortcutKey{9, 0x1100}));

    defaults.setString("recordingShortcut", "not json");
    EXPECT_EQ(KeyClassifier::savedRecordingShortcut(defaults), RecordingShortcutKey{});
    defaults.setObject("recordingShortcut", nlohmann::json{{"keyCode", -3}, {"carbonModifiers", 256}});
    EXPECT_EQ(KeyClassifier::savedRecordingShortcut(defaults), RecordingShortcutKey{});
}

} // namespace
} // namespace quorva
