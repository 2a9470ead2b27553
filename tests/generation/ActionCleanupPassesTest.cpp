#include "generation/ActionCleanupPasses.h"

#include "GenerationFixtures.h"

#include <gtest/gtest.h>

namespace quorva {
namespace {

using Kind = UserAction::Kind;
using test::action;

UIElementInfo field(std::optional<NormalizedRect> frame, std::optional<std::string> label = "Name")
{
    UIElementInfo e = test::element("AXTextField", std::move(label));
    e.frame = frame;
    return e;
}

const NormalizedRect kFieldFrame{0.1, 0.1, 0.3, 0.05};

UserAction typing(double start, double end, std::string text, std::optional<UIElementInfo> on = field(kFieldFrame))
{
    return action(Kind::typing, start, end, std::move(on), std::move(text));
}

UserAction key(double at, std::string text, std::int64_t repeat = 1)
{
    UserAction a = action(Kind::key, at, at, std::nullopt, std::move(text));
    a.repeatCount = repeat;
    return a;
}

UserAction click(double at, std::optional<UIElementInfo> on)
{
    return action(Kind::click, at, at, std::move(on));
}

UserAction scroll(double start, double end, double dy, double dx = 0)
{
    UserAction a = action(Kind::scroll, start, end);
    a.scrollDY = dy;
    a.scrollDX = dx;
    return a;
}

TEST(SameFieldTest, RolesFramesAndLabels)
{
    EXPECT_TRUE(sameField(field(kFieldFrame), field(kFieldFrame, "Other")));
    EXPECT_FALSE(sameField(field(kFieldFrame), field(NormalizedRect{0.1, 0.2, 0.3, 0.05})));
    EXPECT_TRUE(sameField(field(std::nullopt), field(kFieldFrame)));      // no frame: labels decide
    EXPECT_FALSE(sameField(field(std::nullopt), field(kFieldFrame, "Other")));
    EXPECT_FALSE(sameField(field(std::nullopt, std::nullopt), field(std::nullopt, std::nullopt)));
    UIElementInfo area = field(kFieldFrame);
    area.role = "AXTextArea";
    EXPECT_FALSE(sameField(field(kFieldFrame), area));
    EXPECT_FALSE(sameField(std::nullopt, field(kFieldFrame)));
}

TEST(DropControlCentreClicksTest, DropsIndicatorPressesAndTheirReleases)
{
    UIElementInfo indicator;
    indicator.bundleID = "com.apple.controlcenter";
    indicator.elementDescription = "Screen Recording in use";
    UIElementInfo other;
    other.appName = "Control Center";
    other.title = "Wi-Fi";
    UIElementInfo app = test::element("AXButton", "Screen recording");
    app.appName = "Notes";

    const std::vector<TimelineEvent> events{
        test::press(1, 0.9, 0.01, 1, indicator), test::release(1.1, 0.9, 0.01),
        test::press(5, 0.9, 0.01, 1, other),     test::release(5.1, 0.9, 0.01),  // inside the 10 s window
        test::press(12, 0.9, 0.01, 1, other),    test::release(12.1, 0.9, 0.01), // 11 s later: passes
        test::press(13, 0.5, 0.5, 1, app),       test::release(13.1, 0.5, 0.5),  // other applications never
        test::typed(14, "a"),
    };
    const auto kept = dropControlCentreClicks(events);
    ASSERT_EQ(kept.size(), 5u);
    EXPECT_EQ(kept[0].time, 12);
    EXPECT_EQ(kept[1].time, 12.1);
    EXPECT_EQ(kept[2].time, 13);
    EXPECT_EQ(kept[4].kind, TimelineEvent::Kind::key);
}

// Linux: the click on the tray icon or its menu in a desktop panel that
// stopped the recording is dropped like the Control Centre click; an earlier
// panel click, followed by more work, stays.
TEST(DropControlCentreClicksTest, DropsTheTrayClickThatStoppedTheRecording)
{
    UIElementInfo tray;
    tray.appName = "xfce4-panel";
    tray.role = "AXButton";
    UIElementInfo app = test::element("AXButton", "Save");
    app.appName = "FeatherPad";
    const std::vector<TimelineEvent> events{
        test::press(1, 0.5, 0.99, 1, tray),  test::release(1.1, 0.5, 0.99),
        test::press(2, 0.5, 0.5, 1, app),    test::release(2.1, 0.5, 0.5),
        test::press(3, 0.98, 0.01, 1, tray), test::release(3.1, 0.98, 0.01),
    };
    const auto kept = dropControlCentreClicks(events);
    ASSERT_EQ(kept.size(), 4u);
    EXPECT_EQ(kept[0].time, 1);
    EXPECT_EQ(kept[3].time, 2.1);

    // A key after the panel click: it was not the stopping click.
    auto typedAfter = events;
    typedAfter.push_back(test::typed(4, "a"));
    EXPECT_EQ(dropControlCentreClicks(typedAfter).size(), 7u);
}

TEST(JoinScrollActionsTest, SameDirectionWithinTheGap)
{
    const auto joined = joinScrollActions({scroll(1, 1.5, -300), scroll(3, 3.5, -200)}, 2.0);
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_EQ(joined[0].scrollDY, -500);
    EXPECT_EQ(joined[0].end, 3.5);
    EXPECT_EQ(joinScrollActions({scroll(1, 1.5, -300), scroll(3, 3.5, 200)}, 2.0).size(), 2u);
    EXPECT_EQ(joinScrollActions({scroll(1, 1.5, -300), scroll(3.6, 4, -200)}, 2.0).size(), 2u);
    EXPECT_EQ(joinScrollActions({scroll(1, 1.5, 0, 40), scroll(2, 2.5, 30)}, 2.0).size(), 1u); // 0 counts as up
}

TEST(MergeTypingTest, BurstsInOneField)
{
    PipelineDebugLog log;
    const auto merged = mergeTyping({typing(1, 1.5, "user"), typing(5.5, 6, "name")}, 6, &log);
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].text, "username");
    EXPECT_EQ(merged[0].start, 1);
    EXPECT_EQ(merged[0].end, 6);
    EXPECT_EQ(merged[0].note, "Typing in this field was joined from several bursts.");
    EXPECT_EQ(log.rules(), (std::vector<std::string>{"merged typing in one field: \"user\" + \"name\""}));

    EXPECT_EQ(mergeTyping({typing(1, 1.5, "user"), typing(8.5, 9, "name")}, 6).size(), 2u);
    UserAction submitted = typing(1, 1.5, "user");
    submitted.submitKey = "Enter";
    submitted.submitTime = 1.6;
    EXPECT_EQ(mergeTyping({submitted, typing(3, 3.5, "name")}, 6).size(), 2u);
    EXPECT_EQ(mergeTyping({typing(1, 1.5, "a", field(std::nullopt)), typing(3, 3.5, "b", field(std::nullopt))}, 6)
                  .size(),
              1u);
}

TEST(MergeTypingTest, SignInBurstsAreMaskedInTheNote)
{
    PipelineDebugLog log;
    const auto merged = mergeTyping(
        {typing(1, 1.5, "someone@exa", field(kFieldFrame, "To")), typing(3, 3.5, "mple.com", field(kFieldFrame, "To"))},
        6, &log);
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].text, "someone@example.com"); // the action keeps what was typed
    EXPECT_EQ(log.rules(), (std::vector<std::string>{"merged typing in one field: \"[email]\" + \"[email]\""}));
}

TEST(DropAbandonedTypingTest, CorrectedTyping)
{
    PipelineDebugLog log;
    const auto out = dropAbandonedTyping({typing(1, 1.5, "hellp"), key(3.5, "Delete"), typing(6.5, 7, "o")}, &log);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].text, "hello");
    EXPECT_EQ(out[0].start, 1);
    EXPECT_EQ(out[0].end, 7);
    EXPECT_EQ(log.rules(), (std::vector<std::string>{"joined corrected typing \"hello\""}));
    // Two Deletes of a five-letter word are a correction.
    const auto twice = dropAbandonedTyping({typing(1, 1.5, "colur"), key(3, "Delete", 2), typing(4, 4.5, "our")});
    ASSERT_EQ(twice.size(), 1u);
    EXPECT_EQ(twice[0].text, "colour");
}

TEST(DropAbandonedTypingTest, ClearedAndRetypedTyping)
{
    struct Case {
        std::vector<UserAction> between;
    };
    UserAction selectAll = action(Kind::shortcut, 3, 3, std::nullopt, "⌃A");
    const std::vector<Case> cases{
        {{selectAll, key(3.5, "Delete")}},
        {{key(3.5, "Delete", 6)}},
        {{key(3.5, "Esc")}},
    };
    for (const auto& c : cases) {
        PipelineDebugLog log;
        std::vector<UserAction> actions{typing(1, 1.5, "colour")};
        actions.insert(actions.end(), c.between.begin(), c.between.end());
        actions.push_back(typing(5, 5.5, "color"));
        const auto out = dropAbandonedTyping(actions, &log);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].text, "color");
        EXPECT_EQ(log.rules(),
                  (std::vector<std::string>{"dropped abandoned typing \"colour\" (cleared, then retyped)"}));
    }
    // Different field, too late, or something else in between: nothing happens.
    EXPECT_EQ(dropAbandonedTyping({typing(1, 1.5, "colour"), key(3.5, "Delete", 6),
                                   typing(5, 5.5, "color", field(NormalizedRect{0.5, 0.5, 0.1, 0.1}))})
                  .size(),
              3u);
    EXPECT_EQ(dropAbandonedTyping({typing(1, 1.5, "colour"), key(3.5, "Delete", 6), typing(12, 12.5, "color")}).size(),
              3u);
    EXPECT_EQ(dropAbandonedTyping({typing(1, 1.5, "colour"), typing(3, 3.5, "color")}).size(), 2u);
}

TEST(DropAbandonedTypingTest, MenusClosedWithEscAndUndo)
{
    UIElementInfo sizeButton = test::element("AXPopUpButton", "Size");
    PipelineDebugLog log;
    EXPECT_TRUE(dropAbandonedTyping({click(1, sizeButton), key(3, "Esc")}, &log).empty());
    UIElementInfo unnamed = test::element("AXMenuButton");
    EXPECT_TRUE(dropAbandonedTyping({click(1, unnamed), key(3, "Esc")}, &log).empty());
    EXPECT_EQ(log.rules(), (std::vector<std::string>{"dropped Size opened and closed with Esc",
                                                     "dropped menu opened and closed with Esc"}));
    EXPECT_EQ(dropAbandonedTyping({click(1, test::element("AXButton", "OK")), key(3, "Esc")}).size(), 2u);
    EXPECT_EQ(dropAbandonedTyping({click(1, sizeButton), key(6.5, "Esc")}).size(), 2u);

    PipelineDebugLog undoLog;
    EXPECT_TRUE(
        dropAbandonedTyping({typing(1, 1.5, "wrong"), action(Kind::shortcut, 3.5, 3.5, std::nullopt, "⌃Z")}, &undoLog)
            .empty());
    EXPECT_EQ(undoLog.rules(), (std::vector<std::string>{"dropped typing \"wrong\" (undone with Ctrl+Z)"}));
    EXPECT_EQ(dropAbandonedTyping({typing(1, 1.5, "wrong"), action(Kind::shortcut, 5.5, 5.5, std::nullopt, "⌃Z")})
                  .size(),
              2u);

    // The undone text is a password: the note does not show it.
    UIElementInfo secure = test::element("AXTextField", "Password");
    secure.subrole = "AXSecureTextField";
    PipelineDebugLog secretLog;
    dropAbandonedTyping({typing(1, 1.5, "hunter2", secure), action(Kind::shortcut, 2, 2, std::nullopt, "⌃Z")},
                        &secretLog);
    EXPECT_EQ(secretLog.rules(), (std::vector<std::string>{"dropped typing \"[password]\" (undone with Ctrl+Z)"}));
}

TEST(MergeMenuPathsTest, WalksThroughAMenu)
{
    UIElementInfo file = test::element("AXMenuBarItem", "File");
    UIElementInfo recent = test::element("AXMenuItem", "Open Recent");
    recent.elementDescription = "submenu";
    UIElementInfo report = test::element("AXMenuItem", "report");
    PipelineDebugLog log;
    const auto out = mergeMenuPaths({click(1, file), click(2, recent), click(3, report), click(9, report)}, &log);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].start, 1);
    EXPECT_EQ(out[0].end, 3);
    EXPECT_EQ(out[0].element->title, "File › Open Recent › report");
    EXPECT_FALSE(out[0].element->elementDescription);
    EXPECT_EQ(out[0].note, "Menu clicks were joined into one step.");
    // Its picture is taken at the choice, the menu open.
    EXPECT_EQ(out[0].chosenAt, 3);
    EXPECT_FALSE(out[1].chosenAt);
    EXPECT_EQ(log.rules(), (std::vector<std::string>{"merged menu path: File › Open Recent",
                                                     "merged menu path: File › Open Recent › report"}));
    EXPECT_EQ(mergeMenuPaths({click(1, test::element("AXButton", "File")), click(2, recent)}).size(), 2u);
}

// GTK tells a menu's item in a window of its own, the menu: the walk
// happened in the window File was clicked in, and in that menu.
TEST(MergeMenuPathsTest, TheWalksWindowHoldsItsStartAndItsMenu)
{
    UIElementInfo file = test::element("AXMenuBarItem", "File");
    file.windowFrame = NormalizedRect{0.2, 0.2, 0.4, 0.3};
    UIElementInfo saveAs = test::element("AXMenuItem", "Save As");
    saveAs.windowFrame = NormalizedRect{0.21, 0.25, 0.15, 0.4};
    const auto out = mergeMenuPaths({click(1, file), click(2, saveAs)});
    ASSERT_EQ(out.size(), 1u);
    ASSERT_TRUE(out[0].element->windowFrame);
    EXPECT_DOUBLE_EQ(out[0].element->windowFrame->x, 0.2);
    EXPECT_DOUBLE_EQ(out[0].element->windowFrame->y, 0.2);
    EXPECT_DOUBLE_EQ(out[0].element->windowFrame->width, 0.4);
    EXPECT_DOUBLE_EQ(out[0].element->windowFrame->height, 0.45);
    saveAs.windowFrame.reset();
    EXPECT_EQ(mergeMenuPaths({click(1, file), click(2, saveAs)})[0].element->windowFrame, file.windowFrame);
}

TEST(MergeRepeatedClicksTest, SameElementWithinTheWindow)
{
    UIElementInfo next = test::element("AXButton", "Next");
    next.frame = NormalizedRect{0.8, 0.9, 0.1, 0.05};
    PipelineDebugLog log;
    UserAction third = click(3, next);
    third.location = {0.85, 0.92};
    const auto out = mergeRepeatedClicks({click(1, next), click(2, next), third}, 1.5, &log);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].repeatCount, 3);
    EXPECT_EQ(out[0].end, 3);
    EXPECT_EQ(out[0].location, third.location);
    EXPECT_EQ(log.rules(), (std::vector<std::string>{"merged repeated clicks on \"Next\" (×2)",
                                                     "merged repeated clicks on \"Next\" (×3)"}));

    UIElementInfo elsewhere = next;
    elsewhere.frame = NormalizedRect{0.1, 0.9, 0.1, 0.05};
    EXPECT_EQ(mergeRepeatedClicks({click(1, next), click(2, elsewhere)}, 1.5).size(), 2u);
    EXPECT_EQ(mergeRepeatedClicks({click(1, next), click(2.6, next)}, 1.5).size(), 2u);
    // A Ctrl+click after a plain click on the same control is another instruction.
    UserAction withCtrl = click(2, next);
    withCtrl.modifiers = "⌃";
    EXPECT_EQ(mergeRepeatedClicks({click(1, next), withCtrl}, 1.5).size(), 2u);
    EXPECT_EQ(mergeRepeatedClicks({click(1, test::element("AXButton")), click(2, test::element("AXButton"))}, 1.5)
                  .size(),
              2u);
}

class PickerChoicesTest : public ::testing::Test {
protected:
    UIElementInfo opener = [] {
        UIElementInfo e = test::element("AXPopUpButton", "Size");
        e.frame = NormalizedRect{0.1, 0.1, 0.1, 0.03};
        return e;
    }();
    UIElementInfo item(std::string kind = "menu", NormalizedRect popup = {0.1, 0.13, 0.1, 0.2})
    {
        UIElementInfo e = test::element("AXMenuItem", "Large");
        e.popupKind = std::move(kind);
        e.popupFrame = popup;
        return e;
    }
    std::pair<std::vector<UserAction>, std::vector<std::string>> run(std::vector<UserAction> actions)
    {
        PipelineDebugLog log;
        auto out = detectPickerChoices(actions, &log);
        return {out, log.rules()};
    }
};

TEST_F(PickerChoicesTest, AChoiceFromThePopupOpenedBefore)
{
    const auto [out, notes] = run({click(1, opener), click(3, item())});
    EXPECT_EQ(out[1].chosenFrom, "Size");
    EXPECT_EQ(out[1].kind, Kind::click);
    EXPECT_EQ(notes, (std::vector<std::string>{"menu choice: “Large” from the “Size” menu"}));

    UIElementInfo unnamed = opener;
    unnamed.role = "AXStaticText"; // a text that opens a menu, not a control of its own
    unnamed.opensPopup = true;
    unnamed.title = "Size";
    unnamed.windowTitle = "Size"; // the label is the window title: not worth showing
    const auto [out2, notes2] = run({click(1, unnamed), click(3, item())});
    EXPECT_FALSE(out2[1].chosenFrom);
    EXPECT_EQ(notes2, (std::vector<std::string>{"menu choice: “Large” from the unnamed menu"}));
}

TEST_F(PickerChoicesTest, ReasonsForNotAChoice)
{
    UIElementInfo plain = test::element("AXButton", "Go");
    UIElementInfo otherPage = item();
    otherPage.windowTitle = "B";
    UIElementInfo openerA = opener;
    openerA.windowTitle = "A";
    UIElementInfo otherSite = item();
    otherSite.website = "b.com";
    UIElementInfo openerSite = opener;
    openerSite.website = "a.com";
    struct Case {
        UIElementInfo first;
        double secondStart;
        UIElementInfo second;
        std::string note;
    };
    const std::vector<Case> cases{
        {plain, 3, item(), "not a menu choice: “Large” in a menu — the click before doesn't open a popup"},
        {opener, 12, item(), "not a menu choice: “Large” in a menu — more than 10 s after the click before"},
        {openerA, 3, otherPage, "not a menu choice: “Large” in a menu — the page changed in between"},
        {openerSite, 3, otherSite, "not a menu choice: “Large” in a menu — the site changed in between"},
        {opener, 3, item("dialog", {0.1, 0.1, 0.8, 0.5}),
         "not a menu choice: “Large” in a dialog — the dialog is too big to be a picker"},
        {opener, 3, item("list", {0.5, 0.13, 0.1, 0.2}),
         "not a menu choice: “Large” in a list — the click before isn't next to the list"},
    };
    for (const auto& c : cases) {
        const auto [out, notes] = run({click(1, c.first), click(c.secondStart, c.second)});
        EXPECT_FALSE(out[1].chosenFrom) << c.note;
        EXPECT_EQ(notes, std::vector<std::string>{c.note});
    }
    // A small dialog next to the opener is a picker; touching rectangles have no gap.
    const auto [out, notes] = run({click(1, opener), click(3, item("dialog", {0.2, 0.1, 0.2, 0.2}))});
    EXPECT_EQ(out[1].chosenFrom, "Size");
    // Without a pop-up kind nothing is said.
    EXPECT_TRUE(run({click(1, opener), click(3, test::element("AXButton", "Large"))}).second.empty());
    EXPECT_TRUE(run({click(1, opener)}).second.empty());
}

TEST(MergeScrollsTest, RunsJoinOrDrop)
{
    PipelineDebugLog log;
    EXPECT_TRUE(mergeScrolls({scroll(1, 1.2, -300), scroll(2, 2.2, 280)}, 8, &log).empty());
    const auto joined = mergeScrolls({scroll(1, 1.2, -300, 5), scroll(6, 6.5, -200, 5)}, 8, &log);
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_EQ(joined[0].start, 1);
    EXPECT_EQ(joined[0].end, 6.5);
    EXPECT_EQ(joined[0].scrollDY, -500);
    EXPECT_EQ(joined[0].scrollDX, 10);
    EXPECT_EQ(log.rules(), (std::vector<std::string>{"dropped 2 scrolls (down, up) that ended about where they started",
                                                     "joined 2 scrolls (down, down) into one scroll down"}));

    EXPECT_EQ(mergeScrolls({scroll(1, 1.2, -300), scroll(10, 10.5, -200)}, 8).size(), 2u);
    EXPECT_EQ(mergeScrolls({scroll(1, 1.2, -300)}, 8).size(), 1u);
    EXPECT_EQ(mergeScrolls({scroll(1, 1.2, 0, 40), scroll(2, 2.2, 0, -40)}, 8).size(), 2u);
    // Another action between two scrolls ends the run.
    EXPECT_EQ(mergeScrolls({scroll(1, 1.2, -300), click(1.5, std::nullopt), scroll(2, 2.2, 280)}, 8).size(), 3u);
}

} // namespace
} // namespace quorva
