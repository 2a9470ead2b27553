#include "generation/UsefulLabel.h"

#include "GenerationFixtures.h"

#include <gtest/gtest.h>

namespace quorva {
namespace {

// A form's label ends in a colon that leads to its field (Qt's labels of
// preferences, a save dialog's "File name:"): the name is the words.
TEST(UsefulLabelTest, ClosingColonIsNoPartOfTheName)
{
    struct Case {
        const char* role;
        const char* label;
        const char* expected;
    };
    const std::vector<Case> cases{
        {"AXCheckBox", "Spread tabs:", "Spread tabs"},
        {"AXTextField", "File name:", "File name"},
        {"AXPopUpButton", "Tab position :", "Tab position"},
        {"AXTextField", "Name：", "Name"},
        {"AXRadioButton", "Ratio 16:9", "Ratio 16:9"},
        {"AXButton", "Time 10:30", "Time 10:30"},
    };
    for (const auto& c : cases) {
        UIElementInfo e = test::element(c.role, c.label);
        EXPECT_EQ(usefulLabel(&e), std::optional<std::string>(c.expected)) << c.label;
    }
    // A colon alone names nothing, as before.
    UIElementInfo colon = test::element("AXStaticText", ":");
    EXPECT_EQ(usefulLabel(&colon), std::nullopt);
}

TEST(UsefulLabelTest, RefusesLabelsNotWorthShowing)
{
    struct Case {
        std::optional<std::string> role;
        std::string label;
        std::optional<std::string> windowTitle;
        std::optional<std::string> expected;
    };
    const std::string label79(79, 'a');
    const std::string label80(80, 'a');
    const std::vector<Case> cases{
        {"AXButton", "Sponsored", {}, {}},
        {"AXButton", "  Ad. ", {}, {}},
        {"AXLink", "AdChoices", {}, {}},
        {"AXButton", "Adobe", {}, "Adobe"},
        {"AXStaticText", "Inbox", "Inbox", {}},
        // A dialog's button named like its window keeps its own name (Linux
        // dialogs titled "Save" have a "Save" button), so no text is read off
        // the screen for it.
        {"AXButton", "Save", "Save", "Save"},
        {"AXMenuItem", "Open", "Open", "Open"},
        // A sidebar's row or tab whose window is titled after the page it shows.
        {"AXCell", "Combo Boxes", "Combo Boxes", "Combo Boxes"},
        {"AXRow", "Wi-Fi", "Wi-Fi", "Wi-Fi"},
        {"AXListItem", "Displays", "Displays", "Displays"},
        {"AXTab", "Inbox", "Inbox", "Inbox"},
        {"AXWindow", "Inbox", "Inbox", {}},
        {"AXButton", "Inbox", "Mail", "Inbox"},
        {"AXGroup", "Toolbar", {}, {}},
        {"AXWebArea", "Page", {}, {}},
        {"AXButton", label79, {}, label79},
        {"AXButton", label80, {}, {}},
        // Without a letter only pressable controls keep a label (the table
        // below); a text field's "123" still names nothing.
        {"AXTextField", "123", {}, {}},
        {"AXButton", "—", {}, {}},
        {"AXButton", "Save 2", {}, "Save 2"},
        {std::nullopt, "Save", {}, "Save"},
    };
    for (const auto& c : cases) {
        UIElementInfo e = test::element(c.role, c.label);
        e.windowTitle = c.windowTitle;
        EXPECT_EQ(usefulLabel(e), c.expected) << c.label;
    }
}

TEST(UsefulLabelTest, NothingWithoutElementOrLabel)
{
    EXPECT_FALSE(usefulLabel(std::optional<UIElementInfo>{}));
    EXPECT_FALSE(usefulLabel(test::element("AXButton")));
    UIElementInfo described = test::element("AXButton", "  ");
    described.elementDescription = "Close";
    EXPECT_EQ(usefulLabel(described), "Close");
}

// Labels without a letter: a keypad's keys and a calculator's operators name
// the button pressed; on fields, text and unnamed backgrounds such a label is
// a value or decoration, and no name is better than a wrong one.
struct LetterlessCase {
    const char* name;
    std::optional<std::string> role;
    std::string label;
    std::optional<std::string> expected;
};

void PrintTo(const LetterlessCase& c, std::ostream* out)
{
    *out << c.name;
}

class LetterlessLabel : public ::testing::TestWithParam<LetterlessCase> {};

TEST_P(LetterlessLabel, KeptOnPressableControlsOnly)
{
    const LetterlessCase& c = GetParam();
    EXPECT_EQ(usefulLabel(test::element(c.role, c.label)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Roles, LetterlessLabel,
    ::testing::Values(
        LetterlessCase{"DigitButton", "AXButton", "7", "7"},
        LetterlessCase{"NumberButton", "AXButton", "123", "123"},
        LetterlessCase{"TimesButton", "AXButton", "×", "×"},
        LetterlessCase{"EqualsButton", "AXButton", "=", "="},
        LetterlessCase{"PlusButton", "AXButton", "+", "+"},
        LetterlessCase{"PercentButton", "AXButton", "%", "%"},
        LetterlessCase{"MinusButton", "AXButton", "-", "-"},
        LetterlessCase{"DecimalPointButton", "AXButton", ".", "."},
        LetterlessCase{"DivideButton", "AXButton", "÷", "÷"},
        LetterlessCase{"PageNumberLink", "AXLink", "2", "2"},
        LetterlessCase{"ZoomMenuItem", "AXMenuItem", "100%", "100%"},
        LetterlessCase{"FontSizeListItem", "AXListItem", "12", "12"},
        LetterlessCase{"RatingRadioButton", "AXRadioButton", "5", "5"},
        LetterlessCase{"TabNumber", "AXTab", "1", "1"},
        LetterlessCase{"CheckBoxNumber", "AXCheckBox", "42", "42"},
        LetterlessCase{"SwitchNumber", "AXSwitch", "1", "1"},
        LetterlessCase{"PopUpNumber", "AXPopUpButton", "10", "10"},
        LetterlessCase{"EmDashButton", "AXButton", "—", std::nullopt},
        LetterlessCase{"EllipsisButton", "AXButton", "…", std::nullopt},
        LetterlessCase{"BulletButton", "AXButton", "•", std::nullopt},
        LetterlessCase{"BarButton", "AXButton", "|", std::nullopt},
        LetterlessCase{"TextFieldValue", "AXTextField", "0.00", std::nullopt},
        LetterlessCase{"SearchFieldDigits", "AXSearchField", "42", std::nullopt},
        LetterlessCase{"StaticTextNumber", "AXStaticText", "1", std::nullopt},
        LetterlessCase{"HeadingNumber", "AXHeading", "2024", std::nullopt},
        LetterlessCase{"CellNumber", "AXCell", "42", std::nullopt},
        LetterlessCase{"ImageSymbol", "AXImage", "+", std::nullopt},
        LetterlessCase{"GroupSymbol", "AXGroup", "×", std::nullopt},
        LetterlessCase{"UnknownRolePunctuation", "AXUnknown", "-", std::nullopt},
        LetterlessCase{"NoRoleDigit", std::nullopt, "7", std::nullopt},
        LetterlessCase{"NoRolePunctuation", std::nullopt, ":", std::nullopt}),
    [](const ::testing::TestParamInfo<LetterlessCase>& info) { return std::string(info.param.name); });

// GTK 4 gives a button's name and its text, so a keypad key reads "7 7":
// the name is shown once.
struct RepeatCase {
    const char* name;
    std::optional<std::string> role;
    std::string label;
    std::optional<std::string> expected;
};

void PrintTo(const RepeatCase& c, std::ostream* out)
{
    *out << c.name;
}

class RepeatedLabel : public ::testing::TestWithParam<RepeatCase> {};

TEST_P(RepeatedLabel, ShownOnce)
{
    const RepeatCase& c = GetParam();
    EXPECT_EQ(usefulLabel(test::element(c.role, c.label)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Labels, RepeatedLabel,
    ::testing::Values(RepeatCase{"DigitTwice", "AXButton", "7 7", "7"},
                      RepeatCase{"SymbolTwice", "AXButton", "× ×", "×"},
                      RepeatCase{"WordTwice", "AXButton", "Save Save", "Save"},
                      RepeatCase{"WordsTwice", "AXButton", "Open file Open file", "Open file"},
                      RepeatCase{"TwiceWithWideGap", "AXButton", "8   8", "8"},
                      RepeatCase{"DifferentWords", "AXButton", "Save as", "Save as"},
                      RepeatCase{"ThreeTimes", "AXButton", "7 7 7", "7 7 7"},
                      RepeatCase{"DigitsUnequal", "AXButton", "7 8", "7 8"},
                      RepeatCase{"OnceOnly", "AXButton", "7", "7"},
                      RepeatCase{"RepeatedFieldDigits", "AXTextField", "7 7", std::nullopt},
                      // GTK 4.8: the label as written (its mnemonic marked), then as shown.
                      RepeatCase{"MnemonicThenShown", "AXButton", "_Close Close", "Close"},
                      RepeatCase{"MnemonicInsideThenShown", "AXButton", "Save _As Save As", "Save As"},
                      RepeatCase{"UnderscoreShownThenShown", "AXButton", "my__file my_file", "my_file"},
                      RepeatCase{"MnemonicOfAnotherWord", "AXButton", "_Open Close", "_Open Close"},
                      RepeatCase{"UnderscoreInAName", "AXButton", "snake_case", "snake_case"}),
    [](const ::testing::TestParamInfo<RepeatCase>& info) { return std::string(info.param.name); });

TEST(UsefulLabelTest, WithoutRepeatLeavesOtherLabelsAlone)
{
    EXPECT_EQ(withoutRepeat(""), "");
    EXPECT_EQ(withoutRepeat(" "), " ");
    EXPECT_EQ(withoutRepeat("a"), "a");
    EXPECT_EQ(withoutRepeat("ab ab"), "ab");
    EXPECT_EQ(withoutRepeat("ab  abc"), "ab  abc");
    EXPECT_EQ(withoutRepeat("Zoom in"), "Zoom in");
}

TEST(UsefulLabelTest, ActionableRoles)
{
    for (const char* role : {"AXButton", "AXMenuButton", "AXPopUpButton", "AXCheckBox", "AXRadioButton", "AXSwitch",
                             "AXLink", "AXTab", "AXMenuItem", "AXMenuBarItem", "AXListItem"})
        EXPECT_TRUE(isActionableRole(role)) << role;
    for (const char* role : {"AXTextField", "AXStaticText", "AXGroup", "AXImage", "AXWebArea", "AXCell", "AXWindow",
                             "AXHeading", "AXSlider", ""})
        EXPECT_FALSE(isActionableRole(role)) << role;
}

} // namespace
} // namespace quorva
