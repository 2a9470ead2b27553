#include "generation/StepWording.h"

#include "GenerationFixtures.h"

#include <gtest/gtest.h>

namespace quorva {
namespace {

using K = UserAction::Kind;

struct WordingCase {
    const char* name;
    StepKind kind;
    std::optional<UserAction> action;
    std::optional<std::string> label;
    StepWording expected;
    bool hideSignInDetails = true;
};

// Test logs name the case instead of dumping its bytes.
void PrintTo(const WordingCase& c, std::ostream* out)
{
    *out << c.name;
}

UserAction withRepeat(UserAction a, std::int64_t count)
{
    a.repeatCount = count;
    return a;
}

UserAction submitted(UserAction a)
{
    a.submitKey = "Enter";
    a.submitTime = a.end + 0.3;
    return a;
}

UserAction chosenFrom(UserAction a, std::string from)
{
    a.chosenFrom = std::move(from);
    return a;
}

UserAction turned(bool on)
{
    UIElementInfo toggle = test::element("AXCheckBox");
    toggle.subrole = "AXSwitch";
    UserAction a = test::action(K::click, 1, 1, toggle);
    a.turnedOn = on;
    return a;
}

UserAction held(UserAction a, std::string modifiers)
{
    a.modifiers = std::move(modifiers);
    return a;
}

UserAction scrolled(double dy)
{
    UserAction a = test::action(K::scroll, 1);
    a.scrollDY = dy;
    return a;
}

UIElementInfo inApp(UIElementInfo e, std::string app)
{
    e.appName = std::move(app);
    return e;
}

UIElementInfo withSubrole(UIElementInfo e, std::string subrole)
{
    e.subrole = std::move(subrole);
    return e;
}

const std::string kLong45 = "Quarterly revenue report for the north region"; // 45 characters

class StepWordingTable : public ::testing::TestWithParam<WordingCase> {};

TEST_P(StepWordingTable, WordsTheStep)
{
    const WordingCase& c = GetParam();
    const UserAction* action = c.action ? &*c.action : nullptr;
    const UIElementInfo* element = action && action->element ? &*action->element : nullptr;
    EXPECT_EQ(writeStepTitle(c.kind, action, c.label, element, c.hideSignInDetails), c.expected);
}

const UserAction kButtonClick = test::action(K::click, 1, 1, test::element("AXButton", "Export"));

INSTANTIATE_TEST_SUITE_P(
    Kinds, StepWordingTable,
    ::testing::Values(
        WordingCase{"ClickButton", StepKind::click, kButtonClick, "Export", {"Click “Export”", "Click “Export”", {}}},
        WordingCase{"ClickLongLabel", StepKind::click, kButtonClick, kLong45,
                    {"Click “" + kLong45.substr(0, 39) + "…”", "Click “" + kLong45.substr(0, 39) + "…”", {}}},
        WordingCase{"ClickLabel40", StepKind::click, kButtonClick, kLong45.substr(0, 40),
                    {"Click “" + kLong45.substr(0, 40) + "”", "Click “" + kLong45.substr(0, 40) + "”", {}}},
        WordingCase{"CheckBox", StepKind::click, test::action(K::click, 1, 1, test::element("AXCheckBox")),
                    "Remember me", {"Select “Remember me”", "Select “Remember me”", {}}},
        // A switch says which way it was turned; not known, it is selected.
        WordingCase{"SwitchTurnedOn", StepKind::click, turned(true), "Email me about comments",
                    {"Turn on “Email me about comments”", "Turn on “Email me about comments”", {}}},
        WordingCase{"SwitchTurnedOff", StepKind::click, turned(false), "Dark mode",
                    {"Turn off “Dark mode”", "Turn off “Dark mode”", {}}},
        WordingCase{"SwitchNotToldIsSelected", StepKind::click,
                    [] { UserAction a = turned(true); a.turnedOn.reset(); return a; }(), "Row 1",
                    {"Select “Row 1”", "Select “Row 1”", {}}},
        WordingCase{"CheckBoxTurnedOnIsSelected", StepKind::click,
                    [] { UserAction a = test::action(K::click, 1, 1, test::element("AXCheckBox")); a.turnedOn = true; return a; }(),
                    "Remember me", {"Select “Remember me”", "Select “Remember me”", {}}},
        WordingCase{"PopUp", StepKind::click, test::action(K::click, 1, 1, test::element("AXPopUpButton")), "Size",
                    {"Open the “Size” menu", "Open the “Size” menu", {}}},
        WordingCase{"Field", StepKind::click, test::action(K::click, 1, 1, test::element("AXTextField")), "Name",
                    {"Click the “Name” field", "Click the “Name” field", {}}},
        WordingCase{"MenuItemBeatsRole", StepKind::click, test::action(K::click, 1, 1, test::element("AXMenuItem")),
                    "Large", {"Choose “Large”", "Choose “Large”", {}}},
        WordingCase{"ChosenFrom", StepKind::click,
                    chosenFrom(test::action(K::click, 1, 1, test::element("AXCheckBox")), "Size"), "Large",
                    {"Choose “Large”", "Choose “Large”", {}}},
        WordingCase{"TripleClick", StepKind::click, withRepeat(kButtonClick, 3), "Next",
                    {"Click “Next” 3 times", "Click “Next” 3 times", {}}},
        // A click with modifiers held says them, whatever the role: Ctrl adds
        // a row to a selection, Shift extends it. A choice stays a choice.
        WordingCase{"CtrlClick", StepKind::click,
                    held(test::action(K::click, 1, 1, test::element("AXRow")), "⌃"), "Report.pdf",
                    {"Ctrl+click “Report.pdf”", "Ctrl+click “Report.pdf”", {}}},
        WordingCase{"CtrlClickOnAField", StepKind::click,
                    held(test::action(K::click, 1, 1, test::element("AXTextField")), "⌃"), "Name",
                    {"Ctrl+click “Name”", "Ctrl+click “Name”", {}}},
        WordingCase{"ShiftCtrlClickHere", StepKind::click, held(test::action(K::click, 1), "⇧⌃"), std::nullopt,
                    {"Ctrl+Shift+click here", "Ctrl+Shift+click here", {}}},
        WordingCase{"CtrlChoiceFromAMenu", StepKind::click,
                    held(test::action(K::click, 1, 1, test::element("AXMenuItem")), "⌃"), "Large",
                    {"Choose “Large”", "Choose “Large”", {}}},
        WordingCase{"NoLabelInApp", StepKind::click,
                    test::action(K::click, 1, 1, inApp(test::element("AXGroup"), "Notes")), std::nullopt,
                    {"Click in Notes", "Click in Notes", {}}},
        WordingCase{"NoLabelNoCount", StepKind::click, withRepeat(test::action(K::click, 1), 3), std::nullopt,
                    {"Click here", "Click here", {}}},
        WordingCase{"DoubleClickNeverCounts", StepKind::doubleClick, withRepeat(kButtonClick, 2), "report.txt",
                    {"Double-click “report.txt”", "Double-click “report.txt”", {}}},
        WordingCase{"DoubleClickHere", StepKind::doubleClick, std::nullopt, std::nullopt,
                    {"Double-click here", "Double-click here", {}}},
        WordingCase{"RightClick", StepKind::rightClick, kButtonClick, "photo",
                    {"Right-click “photo”", "Right-click “photo”", {}}},
        WordingCase{"RightClickHere", StepKind::rightClick, kButtonClick, std::nullopt,
                    {"Right-click here", "Right-click here", {}}},
        WordingCase{"Drag", StepKind::drag, kButtonClick, "photo", {"Drag “photo”", "Drag “photo”", {}}},
        WordingCase{"DragToMove", StepKind::drag, kButtonClick, std::nullopt, {"Drag to move", "Drag to move", {}}},
        WordingCase{"ScrollDownToFind", StepKind::scroll, scrolled(-40), "Pricing",
                    {"Scroll down to find “Pricing”", "Scroll down", {}}},
        WordingCase{"ScrollUpPage", StepKind::scroll, scrolled(40), std::nullopt, {"Scroll up the page", "Scroll up", {}}},
        WordingCase{"ScrollWithoutAction", StepKind::scroll, std::nullopt, std::nullopt,
                    {"Scroll up the page", "Scroll up", {}}},
        WordingCase{"ShortcutWithMeaning", StepKind::shortcut, test::action(K::shortcut, 1, 1, std::nullopt, "⌃S"),
                    std::nullopt, {"Press Ctrl + S to save", "Save", {"Ctrl", "S"}}},
        WordingCase{"ShortcutMeaningLowered", StepKind::shortcut,
                    test::action(K::shortcut, 1, 1, std::nullopt, "⌃T"), std::nullopt,
                    {"Press Ctrl + T to open a new tab", "Open a new tab", {"Ctrl", "T"}}},
        WordingCase{"ShortcutWithoutMeaning", StepKind::shortcut,
                    test::action(K::shortcut, 1, 1, std::nullopt, "⌃J"), std::nullopt,
                    {"Press Ctrl + J", "", {"Ctrl", "J"}}},
        WordingCase{"TypingInField", StepKind::typing,
                    submitted(test::action(K::typing, 1, 2, test::element("AXTextField", "Name"), "hello")), "Name",
                    {"Type “hello” in the “Name” field and press Enter", "Type “hello”", {"Enter"}}},
        WordingCase{"TypingLabelIsText", StepKind::typing,
                    test::action(K::typing, 1, 2, test::element("AXTextField"), "hello"), "hello",
                    {"Type “hello”", "Type “hello”", {}}},
        WordingCase{"TypingLongLabel", StepKind::typing,
                    test::action(K::typing, 1, 2, test::element("AXTextField"), "hi"),
                    "A field label with thirty-three c", {"Type “hi”", "Type “hi”", {}}},
        WordingCase{"TypingSecureSubrole", StepKind::typing,
                    submitted(test::action(K::typing, 1, 2, withSubrole(test::element("AXTextField"),
                                                                         "AXSecureTextField"),
                                           "hunter2")),
                    "Password", {"Type your password and press Enter", "Type your password", {"Enter"}}, false},
        // Bullets the recorder kept because it could not tell where the keys
        // went say nothing of what was typed: "Type your password" would be
        // wrong for a name typed where the focus went unread.
        WordingCase{"TypingBulletsGoneNoOneKnowsWhere", StepKind::typing,
                    test::action(K::typing, 1, 2, std::nullopt, "••••"), std::nullopt,
                    {"Type the text", "Type the text", {}}, false},
        WordingCase{"TypingBulletsOnATab", StepKind::typing,
                    submitted(test::action(K::typing, 1, 2, test::element("AXTabGroup", "Tab 1"), "••••")), "Tab 1",
                    {"Type the text and press Enter", "Type the text", {"Enter"}}, false},
        WordingCase{"TypingBulletsInAPlainField", StepKind::typing,
                    test::action(K::typing, 1, 2, test::element("AXTextField", "Email"), "•••••"), "Email",
                    {"Type in the “Email” field", "Type the text", {}}, false},
        WordingCase{"TypingBulletsInATerminal", StepKind::typing,
                    submitted(test::action(K::typing, 1, 2, inApp(test::element("AXTextArea"), "XTerm"), "••••")),
                    std::nullopt, {"Type your password and press Enter", "Type your password", {"Enter"}}, false},
        WordingCase{"TypingBulletsInAPasswordField", StepKind::typing,
                    test::action(K::typing, 1, 2, withSubrole(test::element("AXTextField"), "AXSecureTextField"),
                                 "••••"),
                    "Password", {"Type your password", "Type your password", {}}, false},
        WordingCase{"TypingEmailHidden", StepKind::typing,
                    test::action(K::typing, 1, 2, test::element("AXTextField"), " ann@example.com "), std::nullopt,
                    {"Type your email address", "Type your email address", {}}},
        WordingCase{"TypingEmailShown", StepKind::typing,
                    test::action(K::typing, 1, 2, test::element("AXTextField"), "ann@example.com"), std::nullopt,
                    {"Type “ann@example.com”", "Type “ann@example.com”", {}}, false},
        WordingCase{"TypingUsernameField", StepKind::typing,
                    submitted(test::action(K::typing, 1, 2, test::element("AXTextField", "Username"), "ann")),
                    "Username", {"Type your username and press Enter", "Type your username", {"Enter"}}},
        WordingCase{"KeyRepeated", StepKind::key, withRepeat(test::action(K::key, 1, 1, std::nullopt, "↓"), 3),
                    std::nullopt, {"Press Down Arrow 3 times", "", {"↓ ×3"}}},
        WordingCase{"KeyModifiers", StepKind::key, test::action(K::key, 1, 1, std::nullopt, "⌃⇧K"), std::nullopt,
                    {"Press Ctrl + Shift + K", "", {"Ctrl", "Shift", "K"}}},
        WordingCase{"KeyModifiersTypedOrder", StepKind::key, test::action(K::key, 1, 1, std::nullopt, "⇧⌃K"),
                    std::nullopt, {"Press Ctrl + Shift + K", "", {"Ctrl", "Shift", "K"}}},
        WordingCase{"KeyWithoutAction", StepKind::key, std::nullopt, std::nullopt, {"Press Enter", "", {"Enter"}}},
        WordingCase{"KeyReturn", StepKind::key, test::action(K::key, 1, 1, std::nullopt, "Return"), std::nullopt,
                    {"Press Enter", "", {"Enter"}}},
        WordingCase{"SelectLabel", StepKind::select, test::action(K::select, 1, 1, std::nullopt, "↓"), "Large",
                    {"Select “Large”", "Select “Large”", {"↓", "Enter"}}},
        WordingCase{"SelectNoLabel", StepKind::select, withRepeat(test::action(K::select, 1, 1, std::nullopt, "↓"), 2),
                    std::nullopt, {"Press Down Arrow 2 times, then Enter", "", {"↓ ×2", "Enter"}}},
        WordingCase{"SelectNoAction", StepKind::select, std::nullopt, std::nullopt,
                    {"Press Down Arrow, then Enter", "", {"↓", "Enter"}}},
        WordingCase{"Hover", StepKind::point, test::action(K::point, 1, 1, std::nullopt, "hover"), "Price",
                    {"Hover over “Price”", "Hover over “Price”", {}}},
        WordingCase{"HoverHere", StepKind::point, test::action(K::point, 1, 1, std::nullopt, "hover"), std::nullopt,
                    {"Hover here", "Hover here", {}}},
        WordingCase{"Circle", StepKind::point, test::action(K::point, 1, 1, std::nullopt, "circle"), "Legend",
                    {"Look at “Legend”", "Look at “Legend”", {}}},
        WordingCase{"CircleHere", StepKind::point, test::action(K::point, 1, 1, std::nullopt, "circle"), std::nullopt,
                    {"Look here", "Look here", {}}},
        WordingCase{"PointClick", StepKind::point,
                    test::action(K::point, 1, 1, test::element("AXCheckBox"), "click"), "Remember me",
                    {"Select “Remember me”", "Select “Remember me”", {}}},
        WordingCase{"ScreenChange", StepKind::screenChange, std::nullopt, "ignored", {"Continue", "", {}}},
        WordingCase{"Result", StepKind::result, std::nullopt, std::nullopt, {"Result", "", {}}}),
    [](const ::testing::TestParamInfo<WordingCase>& info) { return std::string(info.param.name); });

// Linux forms: caps and texts name Ctrl, Alt, Shift, Super in that order,
// and shortcut meanings are on Ctrl.
TEST(StepWordingTest, KeyCapsAndMeanings)
{
    EXPECT_EQ(keyCaps("⌘⇧S"), (std::vector<std::string>{"Shift", "Super", "S"}));
    EXPECT_EQ(keyCaps("⌃⌥Return"), (std::vector<std::string>{"Ctrl", "Alt", "Enter"}));
    EXPECT_EQ(keyCaps("Esc"), (std::vector<std::string>{"Esc"})); // only Return is renamed on a cap
    EXPECT_TRUE(keyCaps("").empty());
    EXPECT_EQ(keyCaps("⌃"), (std::vector<std::string>{"Ctrl"}));
}

TEST(StepWordingTest, ShortcutMeaningsOnCtrlAndInTerminals)
{
    struct Case {
        const char* keys;
        bool terminal;
        std::optional<std::string> meaning;
    };
    const Case cases[] = {
        {"⌃S", false, "Save"},
        {"⌃Z", false, "Undo"},
        {"⌃⇧Z", false, "Redo"},
        {"⇧⌃Z", false, "Redo"}, // any stored order
        {"⌃Y", false, "Redo"},
        {"⌃C", false, "Copy"},
        {"⌃A", false, "Select all"},
        {"⌥Tab", false, "Switch apps"},
        {"⌘S", false, std::nullopt}, // Super+S means nothing in particular
        {"⌃C", true, "Stop the running command"},
        {"⌃⇧C", true, "Copy"},
        {"⌃⇧V", true, "Paste"},
        {"⌃S", true, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shortcutMeaning(c.keys, c.terminal), c.meaning) << c.keys << (c.terminal ? " in a terminal" : "");

    UIElementInfo terminal;
    terminal.appName = "Terminal";
    terminal.bundleID = "org.gnome.Terminal";
    const UserAction interrupt = test::action(UserAction::Kind::shortcut, 1, 1, terminal, "⌃C");
    EXPECT_EQ(writeStepTitle(StepKind::shortcut, &interrupt, std::nullopt, &terminal, false).title,
              "Press Ctrl + C to stop the running command");
}

TEST(StepWordingTest, CutsByCharactersNotBytes)
{
    const std::string accented = "éééééééééééééééééééééééééééééééééééééééééééé"; // 44 characters, 88 bytes
    EXPECT_EQ(quotedLabel(accented), "“" + accented.substr(0, 39 * 2) + "…”");
    EXPECT_EQ(cutWithEllipsis("short", 41), "short");
    EXPECT_EQ(cutWithEllipsis(std::string(60, 'a'), 61), std::string(60, 'a'));
    EXPECT_EQ(cutWithEllipsis(std::string(61, 'a'), 61), std::string(59, 'a') + "…");
}

} // namespace
} // namespace quorva
