#include "capture/FocusTimeline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorva {
namespace {

using Cause = FocusTimeline::Cause;

UIElementInfo field(const std::string& title)
{
    UIElementInfo info;
    info.role = "AXTextField";
    info.title = title;
    return info;
}

// The answer names the field titled `expected`; none: the focus is not known.
void expectField(const FocusTimeline::Answer& answer, const std::optional<std::string>& expected)
{
    if (!expected) {
        EXPECT_FALSE(answer.known);
        return;
    }
    ASSERT_TRUE(answer.known);
    ASSERT_TRUE(answer.element);
    EXPECT_EQ(answer.element->title, expected);
}

struct FocusCase {
    std::string name;
    std::vector<std::pair<double, std::string>> changes; // heard at, field title
    std::vector<std::pair<double, std::string>> clickReads; // click time, field read after it ("" for none)
    double keyTime = 0;
    std::optional<Cause> cause;
    double causeTime = 0;
    std::optional<std::string> expected; // none: the focus is not known
};

void PrintTo(const FocusCase& c, std::ostream* out)
{
    *out << c.name;
}

class FocusTimelineCases : public ::testing::TestWithParam<FocusCase> {};

TEST_P(FocusTimelineCases, KeyGetsTheFocusAtItsTime)
{
    const FocusCase& c = GetParam();
    FocusTimeline timeline;
    for (const auto& [time, title] : c.changes)
        timeline.noteChange(time, field(title));
    for (const auto& [time, title] : c.clickReads)
        timeline.noteAfterClick(time, time + 0.05, title.empty() ? std::nullopt : std::optional(field(title)));
    const auto answer = timeline.at(c.keyTime, c.cause, c.causeTime, 0.4);
    expectField(answer, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FocusTimelineCases,
    ::testing::Values(
        FocusCase{"typingStaysInTheStartingField", {{0, "Name"}}, {}, 3.0, std::nullopt, 0, "Name"},
        FocusCase{"nothingHeardYet", {}, {}, 1.0, std::nullopt, 0, std::nullopt},
        // The change a click makes is heard a moment after the first key: the key waits for it.
        FocusCase{"clickChangeHeardAfterTheKey", {{0, "Name"}, {1.25, "Password"}}, {}, 1.1, Cause::click, 1.0, "Password"},
        FocusCase{"clickChangeHeardBeforeTheKey", {{0, "Name"}, {1.05, "Email"}}, {}, 1.5, Cause::click, 1.0, "Email"},
        // A later change, past the wait, belongs to another input.
        FocusCase{"changeTooLateForTheClick", {{0, "Name"}, {2.0, "Email"}}, {{1.0, "Name"}}, 1.1, Cause::click, 1.0, "Name"},
        // A click that moved no focus: the focus read right after it tells.
        FocusCase{"clickIntoTheFocusedField", {{0, "Body"}}, {{1.0, "Body"}}, 1.3, Cause::click, 1.0, "Body"},
        FocusCase{"clickWithNothingRead", {{0, "Body"}}, {{1.0, ""}}, 1.3, Cause::click, 1.0, std::nullopt},
        FocusCase{"clickNeverRead", {{0, "Body"}}, {}, 1.3, Cause::click, 1.0, std::nullopt},
        // Tab always moves the focus: without a change heard, nobody knows where.
        FocusCase{"tabWithoutAChange", {{0, "Name"}}, {}, 2.2, Cause::tab, 2.1, std::nullopt},
        FocusCase{"tabChangeHeardLate", {{0, "Name"}, {2.3, "Password"}}, {}, 2.15, Cause::tab, 2.1, "Password"},
        // Enter or a shortcut may open a dialog; when nothing is heard, the focus stayed.
        FocusCase{"enterWithoutAChange", {{0, "Body"}}, {}, 2.5, Cause::maybe, 2.0, "Body"},
        FocusCase{"shortcutOpensADialog", {{0, "Body"}, {2.2, "Name:"}}, {}, 2.1, Cause::maybe, 2.0, "Name:"},
        FocusCase{"changesAfterTheKeyDoNotCountWithoutACause", {{0, "Name"}, {1.2, "Email"}}, {}, 1.1, std::nullopt, 0, "Name"}),
    [](const ::testing::TestParamInfo<FocusCase>& info) { return info.param.name; });

// A busy look-up thread may hear the change a press made well past the
// wait: when it names the field the press was found on, the keys went there.
struct PressedCase {
    std::string name;
    std::vector<std::pair<double, std::string>> changes;    // heard at, field title
    std::vector<std::pair<double, std::string>> clickReads; // click time, field read after it
    std::optional<std::string> expected;                    // none: the focus is not known
};

void PrintTo(const PressedCase& c, std::ostream* out)
{
    *out << c.name;
}

class FocusTimelinePressed : public ::testing::TestWithParam<PressedCase> {};

TEST_P(FocusTimelinePressed, ChangeToThePressedFieldTellsHoweverLateItIsHeard)
{
    const PressedCase& c = GetParam();
    FocusTimeline timeline;
    for (const auto& [time, title] : c.changes)
        timeline.noteChange(time, field(title));
    for (const auto& [time, title] : c.clickReads)
        timeline.noteAfterClick(time, time + 0.05, field(title));
    timeline.notePressed(1.0, field("Name")); // the press at 1.0 landed on the Name field
    const auto answer = timeline.at(1.1, Cause::click, 1.0, 0.4);
    expectField(answer, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FocusTimelinePressed,
    ::testing::Values(PressedCase{"pressedFieldHeardLate", {{0, "Body"}, {1.6, "Name"}}, {}, "Name"},
                      PressedCase{"anotherFieldHeardLate", {{0, "Body"}, {1.6, "Email"}}, {}, std::nullopt},
                      PressedCase{"pressedFieldHeardSecondsLater", {{0, "Body"}, {3.5, "Name"}}, {}, std::nullopt},
                      PressedCase{"pressedFieldAfterAnotherChange", {{0, "Body"}, {1.5, "Email"}, {1.6, "Name"}}, {},
                                  std::nullopt},
                      // The focus read right after the press found the old field still focused.
                      PressedCase{"readAfterThePressSawTheOldField", {{0, "Body"}, {1.6, "Name"}}, {{1.0, "Body"}},
                                  "Body"}),
    [](const ::testing::TestParamInfo<PressedCase>& info) { return info.param.name; });

// The look-up thread hears a change late: a change to another field heard
// within the lag after the key, before any later input that may move the
// focus, leaves the key's field unknown.
struct LagCase {
    std::string name;
    std::vector<std::pair<double, std::string>> changes;
    double keyTime = 0;
    std::optional<Cause> cause;
    double causeTime = 0;
    double nextCauseTime = 1e9;
    std::optional<std::string> expected;
};

void PrintTo(const LagCase& c, std::ostream* out)
{
    *out << c.name;
}

class FocusTimelineLag : public ::testing::TestWithParam<LagCase> {};

TEST_P(FocusTimelineLag, ChangeHeardSoonAfterTheKeyLeavesItInDoubt)
{
    const LagCase& c = GetParam();
    FocusTimeline timeline;
    for (const auto& [time, title] : c.changes)
        timeline.noteChange(time, field(title));
    const auto answer = timeline.at(c.keyTime, c.cause, c.causeTime, 0.4, 1.0, c.nextCauseTime);
    expectField(answer, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FocusTimelineLag,
    ::testing::Values(
        // Enter on the e-mail page; the password field of the next page is heard 0.9 s later.
        LagCase{"pageChangeHeardAfterTheKey", {{0, "Email"}, {1.9, "Password"}}, 1.7, Cause::maybe, 1.0, 1e9, std::nullopt},
        LagCase{"passwordFieldHeardAfterTheKey", {{0, "Name"}, {1.2, "Password"}}, 1.1, std::nullopt, 0, 1e9, std::nullopt},
        // A late change to another ordinary field leaves nothing secret in doubt.
        LagCase{"ordinaryFieldHeardAfterTheKey", {{0, "Name"}, {1.2, "Email"}}, 1.1, std::nullopt, 0, 1e9, "Name"},
        LagCase{"sameFieldReportedAgain", {{0, "Name"}, {1.2, "Name"}}, 1.1, std::nullopt, 0, 1e9, "Name"},
        LagCase{"changeMadeByTheNextClick", {{0, "Name"}, {1.3, "Password"}}, 1.1, std::nullopt, 0, 1.25, "Name"},
        // The page moved the focus to the password field before the key, and
        // the next click, 0.1 s later, into another field: the password
        // field is heard only after that click, the click's own field after
        // it. The change the click made is the last one in its wait.
        LagCase{"passwordFieldHeardJustAfterTheNextClick", {{0, "Name"}, {1.22, "Password"}, {1.35, "City"}}, 1.1,
                std::nullopt, 0, 1.2, std::nullopt},
        LagCase{"ordinaryFieldHeardJustAfterTheNextClick", {{0, "Name"}, {1.22, "Email"}, {1.35, "City"}}, 1.1,
                std::nullopt, 0, 1.2, "Name"},
        LagCase{"nextClickMadeTwoChangesToItsField", {{0, "Name"}, {1.22, "Password"}, {1.35, "Password"}}, 1.1,
                std::nullopt, 0, 1.2, "Name"},
        LagCase{"changePastTheLag", {{0, "Name"}, {2.5, "Password"}}, 1.1, std::nullopt, 0, 1e9, "Name"},
        LagCase{"twoLateChangesAfterAClick", {{0, "Name"}, {1.2, "Email"}, {1.3, "Password"}}, 1.1, Cause::click, 1.0, 1e9, std::nullopt}),
    [](const ::testing::TestParamInfo<LagCase>& info) { return info.param.name; });

TEST(FocusTimeline, SameFieldIgnoresWhatItShows)
{
    UIElementInfo a = field("Email");
    UIElementInfo b = a;
    b.privateFields = std::vector<PrivateField>{};
    EXPECT_TRUE(FocusTimeline::sameField(a, b));
    a.frame = NormalizedRect{0.1, 0.2, 0.3, 0.04};
    b.frame = NormalizedRect{0.1005, 0.2, 0.3, 0.04};
    EXPECT_TRUE(FocusTimeline::sameField(a, b)) << "read again a pixel off";
    b.frame = NormalizedRect{0.1, 0.3, 0.3, 0.04};
    EXPECT_FALSE(FocusTimeline::sameField(a, b)) << "an unnamed field below";
    b.frame = a.frame;
    b.title = "Password";
    EXPECT_FALSE(FocusTimeline::sameField(a, b));
    EXPECT_FALSE(FocusTimeline::sameField(a, std::nullopt));
    EXPECT_TRUE(FocusTimeline::sameField(std::nullopt, std::nullopt));
}

TEST(FocusTimeline, AnswerCarriesTheFieldsProcess)
{
    FocusTimeline timeline;
    timeline.noteChange(0, field("Name"), 42);
    timeline.noteAfterClick(1.0, 1.05, field("City"), 43);
    EXPECT_EQ(timeline.at(0.5, std::nullopt, 0, 0.4).processID, 42);
    EXPECT_EQ(timeline.at(1.2, Cause::click, 1.0, 0.4).processID, 43);
}

TEST(FocusTimeline, ClickReadTakenAfterAnotherChangeIsNotTrusted)
{
    // The read came after a later change (a Tab the queue had not caught up
    // with): it shows that change, not the focus the click left.
    FocusTimeline timeline;
    timeline.noteChange(0, field("Name"));
    timeline.noteChange(1.8, field("Email"));
    timeline.noteAfterClick(1.0, 2.0, field("Email"));
    EXPECT_FALSE(timeline.at(1.5, Cause::click, 1.0, 0.4).known);
}

TEST(FocusTimeline, ChangesHeardOutOfOrderAreKeptInTimeOrder)
{
    FocusTimeline timeline;
    timeline.noteChange(2.0, field("Later"));
    timeline.noteChange(0, field("Start"));
    EXPECT_EQ(timeline.at(1.0, std::nullopt, 0, 0.4).element->title, "Start");
    EXPECT_EQ(timeline.at(2.5, std::nullopt, 0, 0.4).element->title, "Later");
    EXPECT_DOUBLE_EQ(timeline.lastNote(), 2.0);
}

// A click on a menu item closes the menu before the look-up can read it: the
// item highlighted under the pointer says what was chosen.
TEST(FocusTimeline, MenuItemHighlightedUnderTheClick)
{
    auto item = [](const std::string& title, double y) {
        UIElementInfo info;
        info.role = "AXMenuItem";
        info.title = title;
        info.frame = NormalizedRect{0.1, y, 0.2, 0.02};
        return info;
    };
    FocusTimeline timeline;
    timeline.noteChange(1.0, item("Open", 0.30));
    timeline.noteChange(1.5, item("Save As", 0.32));
    timeline.noteChange(2.05, field("File name:")); // the dialog the item opened
    const NormalizedPoint onSaveAs{0.15, 0.33};
    ASSERT_TRUE(timeline.menuItemAt(2.0, onSaveAs));
    EXPECT_EQ(timeline.menuItemAt(2.0, onSaveAs)->title, "Save As");
    EXPECT_FALSE(timeline.menuItemAt(2.0, NormalizedPoint{0.5, 0.5})) << "the click was elsewhere";
    EXPECT_FALSE(timeline.menuItemAt(6.0, onSaveAs)) << "the highlight is too old, and the focus moved on";
    EXPECT_FALSE(timeline.menuItemAt(1.2, onSaveAs)) << "not yet highlighted";
}

// A busy look-up thread hears the highlight after the press; the dialog the
// item opened (focused later still) does not end it.
TEST(FocusTimeline, MenuItemHighlightHeardLateStillNamesTheClick)
{
    UIElementInfo saveAs;
    saveAs.role = "AXMenuItem";
    saveAs.title = "Save As";
    saveAs.frame = NormalizedRect{0.1, 0.32, 0.2, 0.02};
    FocusTimeline timeline;
    timeline.noteChange(2.23, saveAs);
    timeline.noteChange(2.35, field("File name:"));
    const NormalizedPoint onSaveAs{0.15, 0.33};
    EXPECT_FALSE(timeline.menuItemAt(2.0, onSaveAs)) << "heard too late for a click the look-up named";
    ASSERT_TRUE(timeline.menuItemAt(2.0, onSaveAs, 0.5));
    EXPECT_EQ(timeline.menuItemAt(2.0, onSaveAs, 0.5)->title, "Save As");
    EXPECT_FALSE(timeline.menuItemAt(1.6, onSaveAs, 0.5)) << "heard long after the press: another click chose it";
}

// Firefox gives the options of an open drop-down list no box: the highlighted
// one names a press only when the caller found nothing else for it.
TEST(FocusTimeline, OptionWithoutABoxNamesOnlyAPressNothingElseNamed)
{
    UIElementInfo medium;
    medium.role = "AXMenuItem";
    medium.title = "Medium";
    FocusTimeline timeline;
    timeline.noteChange(1.5, medium);
    timeline.noteChange(2.1, field("Size"));
    const NormalizedPoint onTheList{0.1, 0.4};
    EXPECT_FALSE(timeline.menuItemAt(2.0, onTheList)) << "no box: it holds no point";
    ASSERT_TRUE(timeline.menuItemAt(2.0, onTheList, 0.1, true));
    EXPECT_EQ(timeline.menuItemAt(2.0, onTheList, 0.1, true)->title, "Medium");
    EXPECT_FALSE(timeline.menuItemAt(2.5, onTheList, 0.1, true)) << "the focus went back to the list's opener before";
}

// Qt keeps an open drop-down list out of the window under the pointer: a
// press there finds nothing, and the option highlighted under it (a list's
// item) is the choice; only such a press takes a list's item.
TEST(FocusTimeline, ListItemUnderThePressNamesOnlyAPressNothingElseNamed)
{
    UIElementInfo windows;
    windows.role = "AXListItem";
    windows.title = "Windows";
    windows.frame = NormalizedRect{0.34, 0.28, 0.1, 0.02};
    UIElementInfo boxless = windows;
    boxless.frame.reset();
    const NormalizedPoint onWindows{0.36, 0.29};
    struct Case {
        const char* name;
        UIElementInfo highlighted;
        NormalizedPoint press;
        bool listItems;
        bool named;
    };
    const Case cases[] = {
        {"item under the press", windows, onWindows, true, true},
        {"the caller found the press's element", windows, onWindows, false, false},
        {"item elsewhere", windows, NormalizedPoint{0.6, 0.6}, true, false},
        {"item without a box", boxless, onWindows, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FocusTimeline timeline;
        timeline.noteChange(6.4, c.highlighted);
        timeline.noteChange(7.65, field("Style")); // the opener again, once the list closed
        const auto found = timeline.menuItemAt(7.5, c.press, 0.5, true, c.listItems);
        EXPECT_EQ(found.has_value(), c.named);
        if (found && c.named) {
            EXPECT_EQ(found->title, "Windows");
        }
    }
    FocusTimeline movedOn;
    movedOn.noteChange(6.4, windows);
    movedOn.noteChange(7.0, field("Name"));
    EXPECT_FALSE(movedOn.menuItemAt(7.5, onWindows, 0.5, true, true)) << "the focus moved elsewhere before the press";
}

// Firefox focuses a page's document as a press lands on one of its fields,
// and the field a moment later: the key typed in between went to the field
// pressed, when that field is what took the focus next. Anything else
// taking it next leaves the key with the document.
TEST(FocusTimeline, KeyBetweenThePagesFocusAndItsFieldsGoesToTheFieldPressed)
{
    UIElementInfo page;
    page.role = "AXWebArea";
    page.title = "Order form";
    struct Case {
        const char* name;
        UIElementInfo pressed;
        UIElementInfo next;
        const char* expected;
    };
    const Case cases[] = {
        {"the field pressed takes the focus", field("Full name"), field("Full name"), "Full name"},
        {"another field takes it", field("Full name"), field("City"), "Order form"},
        {"a button was pressed", [] { UIElementInfo b; b.role = "AXButton"; b.title = "Send"; return b; }(),
         [] { UIElementInfo b; b.role = "AXButton"; b.title = "Send"; return b; }(), "Order form"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FocusTimeline timeline;
        timeline.notePressed(2.33, c.pressed);
        timeline.noteChange(2.5, page);
        timeline.noteChange(3.0, page); // told again, on the way to the field
        timeline.noteChange(3.1, c.next);
        // Both keys typed before the field took the focus.
        for (const double key : {2.7, 2.94}) {
            const auto answer = timeline.at(key, Cause::click, 2.33, 0.4, 1.0);
            ASSERT_TRUE(answer.known);
            ASSERT_TRUE(answer.element);
            EXPECT_EQ(answer.element->title, c.expected) << "key at " << key;
        }
    }
    // A password field taking the focus on the way leaves the key with the page.
    FocusTimeline secret;
    secret.notePressed(2.33, field("Full name"));
    secret.noteChange(2.5, page);
    UIElementInfo password = field("Password");
    password.subrole = "AXSecureTextField";
    secret.noteChange(3.0, password);
    secret.noteChange(3.1, field("Full name"));
    EXPECT_NE(secret.at(2.94, Cause::click, 2.33, 0.4, 0).element->title, "Full name");
}


// Firefox, slow to move the focus: the focus read right after the press
// still finds the page's document, and the key comes before the field
// takes the focus. The document was passed over on the way to the field
// pressed; a read that found another field, a password field or nothing
// still tells against it.
TEST(FocusTimeline, ReadFindingThePageBeforeItsFieldLeavesTheKeyToTheFieldPressed)
{
    UIElementInfo page;
    page.role = "AXWebArea";
    page.title = "Order form";
    UIElementInfo password = field("Password");
    password.subrole = "AXSecureTextField";
    struct Case {
        const char* name;
        std::optional<UIElementInfo> read; // the focus read after the press
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"the page's document", page, "Full name"},
        {"another field", field("City"), "City"},
        {"a password field", password, "Password"},
        {"nothing", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FocusTimeline timeline;
        timeline.noteChange(0, page);
        timeline.notePressed(1.7, field("Full name"));
        timeline.noteAfterClick(1.7, 1.9, c.read);
        timeline.noteChange(2.2, field("Full name"));
        expectField(timeline.at(2.13, Cause::click, 1.7, 0.3, 0, 3.0), c.expected);
    }
}

} // namespace
} // namespace quorva
