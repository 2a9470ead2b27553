#include "generation/StepBuilding.h"

#include "RecordingBuilder.h"

#include <gtest/gtest.h>

namespace quorva {
namespace {

using K = UserAction::Kind;

UIElementInfo inAppGroup()
{
    UIElementInfo e = test::element("AXGroup");
    e.appName = "Notes";
    return e;
}

void expectRect(const std::optional<NormalizedRect>& actual, const NormalizedRect& expected)
{
    ASSERT_TRUE(actual);
    EXPECT_NEAR(actual->x, expected.x, 1e-9);
    EXPECT_NEAR(actual->y, expected.y, 1e-9);
    EXPECT_NEAR(actual->width, expected.width, 1e-9);
    EXPECT_NEAR(actual->height, expected.height, 1e-9);
}

TEST(StepBuildingHelpersTest, PageName)
{
    struct Case {
        std::optional<std::string> title;
        std::optional<std::string> app;
        std::optional<std::string> page;
    };
    const std::vector<Case> cases{
        {"Budget 2024 – Sheet1 - Google Chrome", "Google Chrome", "Budget 2024 – Sheet1"},
        {"Safari", "Safari", std::nullopt},
        {"Inbox - Gmail — Google Chrome", std::nullopt, "Inbox - Gmail"},
        {"Report | Editor", "Editor", "Report"},
        {"  Notes  ", "Editor", "Notes"},
        {"   ", "Editor", std::nullopt},
        {std::nullopt, "Editor", std::nullopt},
        {"A - b - firefox", "Editor", "A - b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pageName(c.title, c.app), c.page) << c.title.value_or("(none)");
}

TEST(StepBuildingHelpersTest, FocusCrop)
{
    // A click at the centre, no window, no target: two thirds of the screen around it.
    expectRect(focusCrop(std::nullopt, std::nullopt, NormalizedPoint{0.5, 0.5}),
               {1.0 / 6, 1.0 / 6, 2.0 / 3, 2.0 / 3});
    // Moved to stay inside the frame.
    expectRect(focusCrop(std::nullopt, NormalizedRect{0.0, 0.0, 0.05, 0.05}, std::nullopt), {0, 0, 2.0 / 3, 2.0 / 3});
    // A window of half the screen is padded and becomes the region; a big target keeps it whole.
    expectRect(focusCrop(NormalizedRect{0.2, 0.2, 0.5, 0.5}, NormalizedRect{0.25, 0.25, 0.3, 0.3}, std::nullopt),
               {0.188, 0.182, 0.524, 0.536});
    // A target outside the window leaves the whole frame, and a big target there means no crop.
    EXPECT_EQ(focusCrop(NormalizedRect{0.2, 0.2, 0.5, 0.5}, NormalizedRect{0.75, 0.75, 0.24, 0.24}, std::nullopt),
              std::nullopt);
    // Without target and pointer the window itself.
    expectRect(focusCrop(NormalizedRect{0.2, 0.2, 0.5, 0.5}, std::nullopt, std::nullopt),
               {0.188, 0.182, 0.524, 0.536});
    // A window filling the screen is the whole picture.
    EXPECT_EQ(focusCrop(NormalizedRect{0, 0, 1, 1}, NormalizedRect{0.1, 0.1, 0.5, 0.5}, std::nullopt), std::nullopt);
    EXPECT_EQ(focusCrop(NormalizedRect{0, 0, 1, 1}, NormalizedRect{0.1, 0.1, 0.05, 0.05}, std::nullopt), std::nullopt);
    EXPECT_EQ(focusCrop(std::nullopt, std::nullopt, std::nullopt), std::nullopt);
}

// A crop holds the window or dialog acted in, whole, and no more: a small
// terminal window, a save dialog's field with its buttons at the bottom, a
// calculator's key near its window's edge.
TEST(StepBuildingHelpersTest, CropIsTheWindowActedInWhole)
{
    struct Case {
        const char* what;
        NormalizedRect window;
        std::optional<NormalizedRect> target;
        std::optional<NormalizedPoint> pointer;
    };
    const std::vector<Case> cases{
        // 724 x 460 pixels of a 1920 x 1080 screen, typed into.
        {"terminal", {0.3, 0.3, 724.0 / 1920, 460.0 / 1080}, std::nullopt, NormalizedPoint{0.45, 0.5}},
        {"save dialog's name field", {0.25, 0.2, 0.5, 0.55}, NormalizedRect{0.35, 0.25, 0.3, 0.03}, std::nullopt},
        {"calculator key at its edge", {0.6, 0.3, 0.2, 0.5}, NormalizedRect{0.76, 0.7, 0.03, 0.05}, std::nullopt},
        {"a small dialog's OK", {0.42, 0.45, 0.16, 0.1}, NormalizedRect{0.52, 0.5, 0.04, 0.03}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const NormalizedRect w = c.window;
        expectRect(focusCrop(w, c.target, c.pointer), {w.x - 0.012, w.y - 0.018, w.width + 0.024, w.height + 0.036});
    }
}

// Qt tells an item of a combo box's list as wide as its text would need (249
// pixels in a pop-up of 133): its highlight stays inside the pop-up.
TEST(StepBuildingHelpersTest, ItemFrameIsClippedToItsPopup)
{
    UIElementInfo item = test::element("AXListItem", "Bottom");
    item.frame = NormalizedRect{0.3, 0.4, 249.0 / 1920, 0.02};
    item.popupKind = "list";
    item.popupFrame = NormalizedRect{0.3, 0.35, 133.0 / 1920, 0.1};
    expectRect(shownFrame(&item), {0.3, 0.4, 133.0 / 1920, 0.02});
    // An item without a pop-up, or told away from it, keeps its frame.
    item.popupFrame = NormalizedRect{0.0, 0.0, 0.05, 0.05};
    expectRect(shownFrame(&item), *item.frame);
    item.popupFrame.reset();
    expectRect(shownFrame(&item), *item.frame);
    EXPECT_EQ(shownFrame(nullptr), std::nullopt);
}

TEST(StepBuildingHelpersTest, TargetsPathsAndNames)
{
    expectRect(elementTarget(NormalizedRect{0.9, 0.1, 0.2, 0.1}), {0.9, 0.1, 0.1, 0.1});
    EXPECT_EQ(elementTarget(NormalizedRect{0, 0, 1, 0.35}), std::nullopt);
    EXPECT_EQ(elementTarget(NormalizedRect{0.1, 0.1, 0.0015, 0.1}), std::nullopt);
    EXPECT_EQ(elementTarget(std::nullopt), std::nullopt);

    const std::vector<TimelineEvent> events{
        test::pointerEvent(TimelineEvent::Kind::move, 0.9, 0.1, 0.1),  // before the span
        test::pointerEvent(TimelineEvent::Kind::move, 1.0, 0.2, 0.2),
        test::pointerEvent(TimelineEvent::Kind::move, 1.1, 0.201, 0.201), // too close
        test::pointerEvent(TimelineEvent::Kind::drag, 1.2, 0.3, 0.3),
        test::pointerEvent(TimelineEvent::Kind::move, 1.3, 1.3, 0.3),  // off the display
        test::pointerEvent(TimelineEvent::Kind::down, 1.4, 0.4, 0.4)}; // not a movement
    EXPECT_EQ(pointerPath(events, NormalizedPoint{0.5, 0.5}, 1.0, 2.0),
              (std::vector<NormalizedPoint>{{0.2, 0.2}, {0.3, 0.3}, {0.5, 0.5}}));
    EXPECT_EQ(pointerPath(events, std::nullopt, 1.0, 2.0), (std::vector<NormalizedPoint>{{0.2, 0.2}, {0.3, 0.3}}));
    EXPECT_TRUE(pointerPath(events, std::nullopt, 1.15, 2.0).empty()); // one point is no path
    EXPECT_TRUE(pointerPath(events, NormalizedPoint{0.5, 0.5}, 3.0, 4.0).empty());

    UIElementInfo e = test::element("AXButton", "Legend");
    e.frame = NormalizedRect{0.5, 0.5, 0.1, 0.1};
    EXPECT_EQ(labelIfCentredIn("Legend", e, {0.3, 0.3, 0.23, 0.23}), "Legend"); // centre 0.55 within 0.53 + 0.02
    EXPECT_EQ(labelIfCentredIn("Legend", e, {0.3, 0.3, 0.2, 0.2}), std::nullopt);

    const UserAction circle = test::action(K::point, 1, 1, std::nullopt, "circle");
    const UserAction hover = test::action(K::point, 1, 1, std::nullopt, "hover");
    EXPECT_EQ(factsActionName(StepKind::point, &circle), "point out");
    EXPECT_EQ(factsActionName(StepKind::point, &hover), "hover");
    EXPECT_EQ(factsActionName(StepKind::point, nullptr), "click");
    EXPECT_EQ(factsActionName(StepKind::typing, nullptr), "type");
    EXPECT_EQ(factsActionName(StepKind::screenChange, nullptr), "screenChange");
    EXPECT_EQ(factsActionName(StepKind::doubleClick, nullptr), "doubleClick");
}

TEST(StepBuildingHelpersTest, SortKeepsEqualStartsInOrder)
{
    std::vector<UserAction> actions{test::action(K::click, 2), test::action(K::key, 1, 1, std::nullopt, "a"),
                                    test::action(K::key, 1, 1, std::nullopt, "b")};
    sortActions(actions);
    EXPECT_EQ(actions[0].text, "a");
    EXPECT_EQ(actions[1].text, "b");
    EXPECT_EQ(actions[2].kind, K::click);
}

class BuildStepsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::ensureGuiApplication(); }

    test::TempDir dir;
    std::filesystem::path folder = dir / "recording";
    test::RecordingBuilder r{folder, 640, 400};

    static DetectedStep detected(StepKind kind, std::optional<UserAction> action, std::int64_t before,
                                 std::int64_t shot, std::int64_t after)
    {
        DetectedStep d;
        d.kind = kind;
        d.action = std::move(action);
        if (d.action) {
            d.start = d.action->start;
            d.end = d.action->end;
        }
        d.beforeFrame = before;
        d.shotFrame = shot;
        d.afterFrame = after;
        d.confidence = 0.6;
        return d;
    }
};

TEST_F(BuildStepsTest, NameReadFromTheScreenWhenTheElementHasNone)
{
    r.frame(0, [&](QPainter& p) { r.button(p, {0.3, 0.3, 0.2, 0.075}, "Sponsored"); });
    r.frame(1, [&](QPainter& p) { r.button(p, {0.6, 0.6, 0.2, 0.075}, "Pricing"); });
    r.write(10);
    const RecordingData recording = loadRecordingData(folder);

    UserAction click = test::action(K::click, 1, 1, test::element("AXLink", "Sponsored"));
    click.location = {0.35, 0.335};
    UserAction scroll = test::action(K::scroll, 3, 3.4);
    scroll.scrollDY = -30;
    UserAction next = test::action(K::click, 6, 6, test::element("AXLink", "Pricing"));
    next.location = {0.65, 0.635};
    UserAction late = test::action(K::click, 30, 30, test::element("AXLink", "Late"));

    PipelineDebugLog log;
    const auto steps = buildSteps({detected(StepKind::click, click, 0, 0, 1),
                                   detected(StepKind::scroll, scroll, 1, 1, 1),
                                   detected(StepKind::click, next, 1, 1, 1),
                                   detected(StepKind::scroll, scroll, 1, 1, 1),
                                   detected(StepKind::click, late, 1, 1, 1)},
                                  recording, {}, &log, true);
    ASSERT_EQ(steps.size(), 5u);
    EXPECT_EQ(steps[0].title, "Click “Sponsored”");
    EXPECT_EQ(steps[0].reviewReason, "The name was read from the screen, not from the app.");
    ASSERT_FALSE(steps[0].annotations.empty());
    ASSERT_TRUE(steps[0].annotations[0].targetRect); // the recognised line's box
    EXPECT_NEAR(steps[0].annotations[0].targetRect->center().x, 0.36, 0.06);
    EXPECT_EQ(steps[0].facts->target, "Sponsored");

    // A scroll followed by a click 2.6 s later is named after it; 26.6 s later it is not.
    EXPECT_EQ(steps[1].title, "Scroll down to find “Pricing”");
    EXPECT_EQ(steps[1].callout, "Scroll down");
    EXPECT_EQ(steps[3].title, "Scroll down the page");
    EXPECT_EQ(steps[2].reviewReason, std::nullopt);
    EXPECT_TRUE(log.utterances().empty());
}

// A new folder in a file manager's icon view, its name selected (white on
// blue): the view (a list with no name) is what the bus tells, the name is
// read off the screen, and the highlight marks the name, not the view.
TEST_F(BuildStepsTest, ASelectedNameInAViewIsReadAndMarkedWhereItStands)
{
    const NormalizedRect name{0.3, 0.5, 0.16, 0.055};
    r.frame(0, [&](QPainter& p) {
        p.fillRect(r.pixels({0.05, 0.1, 0.6, 0.55}), Qt::white);
        p.fillRect(r.pixels({0.33, 0.38, 0.08, 0.1}), QColor(200, 160, 80)); // the folder's icon
        p.fillRect(r.pixels(name), QColor(53, 132, 228));
        p.setFont(test::testFont(12));
        p.setPen(Qt::white);
        p.drawText(r.pixels(name), Qt::AlignCenter, "New Folder");
    });
    r.write(5);
    const RecordingData recording = loadRecordingData(folder);
    UIElementInfo view = test::element("AXList");
    view.frame = NormalizedRect{0.05, 0.1, 0.6, 0.55}; // 0.33 of the screen
    UserAction open = test::action(K::doubleClick, 1, 1, view);
    open.location = {0.38, 0.527};
    const auto steps = buildSteps({detected(StepKind::doubleClick, open, 0, 0, 0)}, recording, {}, nullptr, true);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].title, "Double-click “New Folder”");
    EXPECT_EQ(steps[0].reviewReason, "The name was read from the screen, not from the app.");
    ASSERT_EQ(steps[0].annotations.size(), 1u);
    ASSERT_TRUE(steps[0].annotations[0].targetRect);
    const NormalizedRect box = *steps[0].annotations[0].targetRect;
    EXPECT_GE(box.x, name.x - 0.01);
    EXPECT_LE(box.x + box.width, name.x + name.width + 0.01);
    EXPECT_GE(box.y, name.y - 0.01);
    EXPECT_LE(box.y + box.height, name.y + name.height + 0.01);
}

// A button whose name was told only after the press may have been renamed
// by the click before it was read (a stopwatch's Start that became Pause):
// the text it showed inside it before the click names it when that text is
// another. A button that shows no text, or its own name, keeps the name.
TEST_F(BuildStepsTest, AButtonRenamedBeforeItWasReadIsNamedAsItShowed)
{
    struct Case {
        const char* name;
        const char* shown; // inside the button on the frame before the click
        const char* read;  // the element's name
        bool toldOnlyAfter;
        const char* title;
        bool fromScreen;
    };
    const Case cases[] = {
        {"renamed by the click", "Start", "Pause", true, "Click “Start”", true},
        {"name not told after the press", "Start", "Pause", false, "Click “Pause”", false},
        {"a button showing no text", "", "Menu", true, "Click “Menu”", false},
        {"showing the name it was read with", "Pause", "Pause", true, "Click “Pause”", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir caseDir;
        const std::filesystem::path caseFolder = caseDir / "recording";
        test::RecordingBuilder builder{caseFolder, 640, 400};
        const NormalizedRect box{0.3, 0.3, 0.2, 0.075};
        builder.frame(0, [&](QPainter& p) { builder.button(p, box, c.shown); });
        builder.frame(1, [&](QPainter& p) { builder.button(p, box, "Resume"); });
        builder.write(4);
        const RecordingData recording = loadRecordingData(caseFolder);
        UIElementInfo button = test::element("AXButton", c.read);
        button.frame = box;
        UserAction click = test::action(K::click, 1, 1, button);
        click.location = {0.35, 0.335};
        click.nameToldAfterPress = c.toldOnlyAfter;
        const auto steps = buildSteps({detected(StepKind::click, click, 0, 0, 1)}, recording, {}, nullptr, true);
        ASSERT_EQ(steps.size(), 1u);
        EXPECT_EQ(steps[0].title, c.title);
        EXPECT_EQ(steps[0].reviewReason.has_value(), c.fromScreen);
    }
}

TEST_F(BuildStepsTest, NarrationTitlesAndConfidence)
{
    r.frame(0);
    r.write(10);
    const RecordingData recording = loadRecordingData(folder);
    const std::vector<TranscriptWord> words{{"Now", 2.0, 2.2}, {"open", 2.2, 2.5}, {"the", 2.5, 2.6},
                                            {"settings", 2.6, 3.0}};
    DetectedStep change = detected(StepKind::screenChange, std::nullopt, 0, 0, 0);
    change.start = change.end = 2.5;
    DetectedStep save = detected(StepKind::shortcut, test::action(K::shortcut, 6, 6, std::nullopt, "⌃S"), 0, 0, 0);
    change.confidence = 0.95;
    PipelineDebugLog log;
    const auto steps = buildSteps({change, save}, recording, words, &log, true);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].narration, "Now open the settings.");
    EXPECT_EQ(steps[0].detail, "Now open the settings.");
    EXPECT_EQ(steps[0].confidence, 1.0); // 0.95 + 0.1, at most 1
    // The spoken phrase starts with an action verb: it names the step, its
    // filler word dropped, and is the callout too.
    EXPECT_EQ(steps[0].title, "Open the settings");
    EXPECT_EQ(steps[0].callout, "Open the settings");
    EXPECT_EQ(steps[0].templateTitle, steps[0].title);
    EXPECT_EQ(steps[1].title, "Press Ctrl + S to save");
    EXPECT_EQ(steps[1].confidence, 0.6);
    ASSERT_EQ(log.utterances().size(), 1u);
    EXPECT_EQ(log.utterances()[0].step, 1);

    // A long phrase: the title is cut at a word within 60 characters, the
    // callout at 41 with an ellipsis.
    std::vector<TranscriptWord> longWords;
    double at = 2.0;
    for (const char* word : {"Then", "open", "the", "advanced", "network", "settings", "panel", "for", "the",
                             "wireless", "adapter", "in", "the", "control", "centre"}) {
        longWords.push_back({word, at, at + 0.1});
        at += 0.1;
    }
    const auto longSteps = buildSteps({change, save}, recording, longWords, nullptr, true);
    ASSERT_EQ(longSteps.size(), 2u);
    EXPECT_EQ(longSteps[0].title, "Open the advanced network settings panel for the wireless");
    EXPECT_EQ(longSteps[0].callout, "Open the advanced network settings pane…");

    // A phrase that doesn't start with an action verb leaves the written title.
    const std::vector<TranscriptWord> chatter{{"This", 2.0, 2.2}, {"is", 2.2, 2.3}, {"the", 2.3, 2.4},
                                              {"settings", 2.4, 2.8}};
    const auto plainSteps = buildSteps({change, save}, recording, chatter, nullptr, true);
    ASSERT_EQ(plainSteps.size(), 2u);
    EXPECT_NE(plainSteps[0].title, "This is the settings");
    EXPECT_EQ(plainSteps[0].narration, "This is the settings.");
}

TEST_F(BuildStepsTest, CirclesAndChoices)
{
    r.frame(0, [&](QPainter& p) { r.text(p, 0.3, 0.3, "Quarterly totals"); });
    r.frame(1, [&](QPainter& p) {
        p.fillRect(r.pixels({0.6, 0.5, 0.3, 0.06}), Qt::white);
        r.text(p, 0.61, 0.505, "Small");
        p.fillRect(r.pixels({0.6, 0.6, 0.3, 0.06}), Qt::white);
        r.text(p, 0.61, 0.605, "Large");
    });
    r.frame(2, [&](QPainter& p) {
        p.fillRect(r.pixels({0.6, 0.5, 0.3, 0.06}), QColor(200, 220, 255));
        r.text(p, 0.61, 0.505, "Small");
        p.fillRect(r.pixels({0.6, 0.6, 0.3, 0.06}), QColor(200, 220, 255));
        r.text(p, 0.61, 0.605, "Large");
    });
    r.write(10);
    const RecordingData recording = loadRecordingData(folder);

    UserAction circle = test::action(K::point, 0.5, 0.6, std::nullopt, "circle");
    circle.area = NormalizedRect{0.25, 0.25, 0.45, 0.15};
    circle.location = circle.area->center();
    UserAction bare = circle;
    bare.area = NormalizedRect{0.02, 0.8, 0.1, 0.1}; // nothing written there

    DetectedStep down = detected(StepKind::select, test::action(K::select, 1.5, 1.5, std::nullopt, "↓"), 1, 2, 2);
    down.previousFrame = 1;
    down.changedBounds = NormalizedRect{0.6, 0.5, 0.3, 0.16};
    DetectedStep up = down;
    up.action->text = "↑";

    const auto steps = buildSteps({detected(StepKind::point, circle, 0, 0, 0), detected(StepKind::point, bare, 0, 0, 0),
                                   down, up},
                                  recording, {}, nullptr, true);
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0].title, "Look here");
    ASSERT_EQ(steps[0].annotations.size(), 1u);
    EXPECT_EQ(steps[0].annotations[0].kind, Annotation::Kind::circle);
    expectRect(steps[0].annotations[0].targetRect, *circle.area);
    ASSERT_TRUE(steps[0].facts);
    EXPECT_EQ(steps[0].facts->action, "point out");
    EXPECT_EQ(steps[0].facts->hintText, "Quarterly totals");
    // A circle with no label, no narration and nothing read gets no facts.
    EXPECT_EQ(steps[1].facts, std::nullopt);
    EXPECT_EQ(steps[1].polish, std::nullopt);

    // The Down Arrow choice names the lowest changed band, Up Arrow the topmost.
    EXPECT_EQ(steps[2].title, "Select “Large”");
    EXPECT_EQ(steps[2].keys, (std::vector<std::string>{"↓", "Enter"}));
    ASSERT_EQ(steps[2].annotations.size(), 1u);
    EXPECT_GT(steps[2].annotations[0].targetRect->y, 0.58);
    EXPECT_EQ(steps[3].title, "Select “Small”");
    EXPECT_LT(steps[3].annotations[0].targetRect->y, 0.58);
    EXPECT_EQ(steps[2].facts->keys, "Down Arrow");
}

TEST_F(BuildStepsTest, MissingPicturesOnlyLeaveThingsOut)
{
    r.frame(0);
    r.write(10);
    const RecordingData recording = loadRecordingData(folder);
    std::filesystem::remove(folder / "frames" / "000000.jpg");
    UserAction click = test::action(K::click, 1, 1, inAppGroup());
    click.location = {0.5, 0.5};
    const auto steps = buildSteps({detected(StepKind::click, click, 0, 7, -1)}, recording, {}, nullptr, true);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].title, "Click in Notes");
    EXPECT_EQ(steps[0].frameIndex, 7);
    EXPECT_EQ(steps[0].afterFrameIndex, -1);
    ASSERT_EQ(steps[0].annotations.size(), 1u);
    EXPECT_EQ(steps[0].annotations[0].targetRect, std::nullopt);
    expectRect(steps[0].crop, {1.0 / 6, 1.0 / 6, 2.0 / 3, 2.0 / 3});
    EXPECT_TRUE(steps[0].cropEnabled);
}

// A menu reaches past the window it opened from: the step of its item shows
// both whole (FeatherPad's File menu hangs below its small window).
TEST_F(BuildStepsTest, MenuChoiceIsShownWithItsWindowAndMenuWhole)
{
    r.frame(0);
    r.write(5);
    const RecordingData recording = loadRecordingData(folder);
    UIElementInfo item = test::element("AXMenuItem", "File › Save As");
    item.frame = NormalizedRect{0.004, 0.345, 0.185, 0.023};
    item.windowFrame = NormalizedRect{0.0, 0.02, 0.36, 0.3};
    item.popupKind = "menu";
    item.popupFrame = NormalizedRect{0.004, 0.04, 0.185, 0.45};
    UserAction choice = test::action(K::click, 1, 1, item);
    choice.location = {0.1, 0.35};
    const auto steps = buildSteps({detected(StepKind::click, choice, 0, 0, 0)}, recording, {}, nullptr, true);
    ASSERT_EQ(steps.size(), 1u);
    expectRect(steps[0].crop, {0.0, 0.002, 0.372, 0.506});
}

// A walk through a GTK menu bar: its item tells the window as its own and
// no box for the menu, which hangs out below the small window; the menu the
// walk opened is shown whole with the window.
TEST_F(BuildStepsTest, MenuWalkIsShownWithTheMenuItOpened)
{
    r.frame(0);
    r.write(5);
    const RecordingData recording = loadRecordingData(folder);
    UIElementInfo item = test::element("AXMenuItem", "File › Save As...");
    item.frame = NormalizedRect{0.224, 0.377, 0.158, 0.023};
    item.windowFrame = NormalizedRect{0.224, 0.194, 0.292, 0.25};
    UserAction walk = test::action(K::click, 1, 1, item);
    walk.location = {0.3, 0.388};
    walk.chosenAt = 1.5;
    DetectedStep step = detected(StepKind::click, walk, 0, 0, 0);
    step.openedMenu = NormalizedRect{0.224, 0.236, 0.158, 0.33};
    const auto steps = buildSteps({step}, recording, {}, nullptr, true);
    ASSERT_EQ(steps.size(), 1u);
    expectRect(steps[0].crop, {0.212, 0.176, 0.316, 0.408});
}

// Keys whose focus went unread (a page of GNOME Web) come with no element:
// their step is shown in the window of the click before them, where the
// pointer still is, not in a fixed box that cut that window off. A shortcut
// between (Alt+Tab) may have sent the keys elsewhere: then the fixed box.
TEST_F(BuildStepsTest, TypingWithoutAnElementIsShownInTheWindowClickedBefore)
{
    r.frame(0);
    UIElementInfo field = test::element("AXTextField", "Reader name");
    field.frame = NormalizedRect{0.24, 0.33, 0.16, 0.02};
    field.windowFrame = NormalizedRect{0.15, 0.13, 0.55, 0.62};
    r.events.push_back(test::press(1.0, 0.32, 0.34, 1, field));
    r.events.push_back(test::release(1.05, 0.32, 0.34));
    r.events.push_back(test::typed(1.5, "•"));
    r.events.push_back(test::typed(1.6, "•"));
    r.events.push_back(test::keyEvent(3.0, KeyInfo::Kind::shortcut, "⌥⇥"));
    r.events.push_back(test::typed(3.5, "•"));
    r.write(5);
    const RecordingData recording = loadRecordingData(folder);
    UserAction typing = test::action(K::typing, 1.5, 1.6, std::nullopt, "••");
    typing.location = {0.32, 0.34};
    UserAction afterSwitch = test::action(K::typing, 3.5, 3.5, std::nullopt, "•");
    afterSwitch.location = {0.32, 0.34};
    const auto steps = buildSteps({detected(StepKind::typing, typing, 0, 0, 0),
                                   detected(StepKind::typing, afterSwitch, 0, 0, 0)},
                                  recording, {}, nullptr, true);
    ASSERT_EQ(steps.size(), 2u);
    expectRect(steps[0].crop, {0.138, 0.112, 0.574, 0.656});
    expectRect(steps[1].crop, {0.0, 0.34 - 1.0 / 3, 2.0 / 3, 2.0 / 3}); // round the pointer
}

TEST_F(BuildStepsTest, ChangedAreasAndCrops)
{
    r.frame(0);
    r.frame(1, [&](QPainter& p) { p.fillRect(r.pixels({0.1, 0.1, 0.2, 0.1}), Qt::black); });
    r.frame(2, [&](QPainter& p) { p.fillRect(r.pixels({0.0, 0.0, 0.9, 0.8}), Qt::darkBlue); });
    r.write(10);
    const RecordingData recording = loadRecordingData(folder);

    DetectedStep small = detected(StepKind::shortcut, test::action(K::shortcut, 1, 1, std::nullopt, "⌃B"), 0, 1, 1);
    small.changedBounds = NormalizedRect{0.05, 0.05, 0.4, 0.3};
    DetectedStep large = detected(StepKind::shortcut, test::action(K::shortcut, 2, 2, std::nullopt, "⌃B"), 1, 2, 2);
    large.changedBounds = NormalizedRect{0, 0, 0.9, 0.8}; // 72 % of the screen
    small.action->location = large.action->location = {0.5, 0.5};
    UIElementInfo item = test::element("AXMenuItem", "Open Recent");
    item.frame = NormalizedRect{0.1, 0.1, 0.1, 0.04};
    UserAction menuClick = test::action(K::click, 3, 3, item);
    menuClick.location = {0.15, 0.12};

    const auto steps = buildSteps({small, large, detected(StepKind::click, menuClick, 2, 2, 2)}, recording, {},
                                  nullptr, true);
    ASSERT_EQ(steps.size(), 3u);
    // The changed area inside small bounds: the black box that appeared.
    ASSERT_EQ(steps[0].annotations.size(), 1u);
    EXPECT_EQ(steps[0].annotations[0].kind, Annotation::Kind::highlight);
    EXPECT_NEAR(steps[0].annotations[0].targetRect->center().x, 0.2, 0.03);
    EXPECT_NEAR(steps[0].annotations[0].targetRect->center().y, 0.15, 0.03);
    EXPECT_EQ(steps[0].crop, std::nullopt); // a target 0.2 wide is no small focus
    // A change over most of the screen gets no highlight; the crop then
    // follows the pointer.
    EXPECT_TRUE(steps[1].annotations.empty());
    expectRect(steps[1].crop, {1.0 / 6, 1.0 / 6, 2.0 / 3, 2.0 / 3});
    EXPECT_EQ(steps[1].title, "Press Ctrl + B");
    // A menu item whose window is not known is not cropped.
    EXPECT_EQ(steps[2].title, "Choose “Open Recent”");
    EXPECT_EQ(steps[2].crop, std::nullopt);
    EXPECT_FALSE(steps[2].cropEnabled);
}

TEST_F(BuildStepsTest, PictureCacheHoldsSix)
{
    for (int i = 0; i < 8; ++i)
        r.frame(i);
    r.write(10);
    const RecordingData recording = loadRecordingData(folder);
    FramePictureCache cache(recording);
    for (int i = 0; i < 8; ++i)
        ASSERT_NE(cache.picture(i), nullptr);
    EXPECT_EQ(cache.size(), 6u);
    EXPECT_EQ(cache.loads(), 8);
    ASSERT_NE(cache.picture(7), nullptr); // still held
    EXPECT_EQ(cache.loads(), 8);
    ASSERT_NE(cache.picture(0), nullptr); // evicted earlier, loaded again
    EXPECT_EQ(cache.loads(), 9);
    EXPECT_EQ(cache.picture(8), nullptr);
    EXPECT_EQ(cache.picture(-1), nullptr);
}

} // namespace
} // namespace quorva
