#include "generation/StepDetection.h"

#include "generation/ActionCleanupPasses.h"

#include "GenerationFixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace quorva {
namespace {

using DetectionKind = UserAction::Kind;
using test::action;

// Frames of a 100 x 10 fingerprint (1000 pixels, so 1 % is 10 pixels); each
// new frame starts as a copy of the one before.
class Frames {
public:
    using Frame = std::vector<std::uint8_t>;

    explicit Frames(double duration) : duration_(duration) {}

    Frames& add(double time, const std::function<void(Frame&)>& paint = {})
    {
        Frame frame = frames_.empty() ? Frame(1000, 100) : frames_.back();
        if (paint)
            paint(frame);
        frames_.push_back(std::move(frame));
        times_.push_back(time);
        return *this;
    }

    // Sets `count` pixels from (column, row) onwards, row after row, to `value`.
    static std::function<void(Frame&)> pixels(int count, int column, int row, std::uint8_t value = 250)
    {
        return [=](Frame& f) {
            for (int i = 0; i < count; ++i)
                f[static_cast<std::size_t>(row * 100 + column + i)] = value;
        };
    }
    static std::function<void(Frame&)> restoreFrom(const Frames& source, std::size_t index)
    {
        const Frame copy = source.frames_[index];
        return [copy](Frame& f) { f = copy; };
    }

    FingerprintStore store() const
    {
        FingerprintStore s;
        s.width = 100;
        s.height = 10;
        for (const auto& f : frames_)
            s.bytes.insert(s.bytes.end(), f.begin(), f.end());
        return s;
    }
    FrameTimeline timeline() const { return {times_, duration_}; }

    StepDetectionResult detect(const std::vector<UserAction>& actions,
                               const std::vector<TimelineEvent>& events = {}) const
    {
        return detectSteps(actions, events, store(), timeline(), StepDetectionSettings::standard());
    }

private:
    double duration_;
    std::vector<Frame> frames_;
    std::vector<double> times_;
};

UserAction clickOn(double at, std::optional<UIElementInfo> on, NormalizedPoint where = {0.5, 0.5},
                   DetectionKind kind = DetectionKind::click)
{
    UserAction a = action(kind, at, at, std::move(on));
    a.location = where;
    return a;
}

std::vector<StepKind> detectedKinds(const StepDetectionResult& result)
{
    std::vector<StepKind> out;
    for (const auto& s : result.steps)
        out.push_back(s.kind);
    return out;
}

TEST(StepDetectionTest, NothingWithoutUsableFrames)
{
    const std::vector<UserAction> actions{action(DetectionKind::typing, 1, 2, std::nullopt, "hello")};
    StepDetectionResult nothing;
    nothing.dropReasons[0] = "the recording has no frames to compare";
    EXPECT_EQ(Frames(5).detect(actions), nothing);
    Frames frames(5);
    frames.add(0).add(1);
    auto store = frames.store();
    store.bytes.resize(1500); // shorter than the frame list
    EXPECT_EQ(detectSteps(actions, {}, store, frames.timeline(), StepDetectionSettings::standard()), nothing);
}

// A walk through a menu (File, then Save As) is one step whose picture shows
// the menu open with the item lit, as it was when the item was chosen; the
// screen before File was clicked shows neither.
TEST(StepDetectionTest, MenuPathIsShownAtItsChoice)
{
    UIElementInfo file = test::element("AXMenuBarItem", "File");
    file.frame = NormalizedRect{0.0, 0.0, 0.1, 0.1};
    UIElementInfo saveAs = test::element("AXMenuItem", "Save As");
    saveAs.frame = NormalizedRect{0.0, 0.3, 0.2, 0.1};
    Frames frames(8);
    frames.add(0)
        .add(1.2, Frames::pixels(60, 0, 1))  // the menu opens under File
        .add(2.0, Frames::pixels(20, 0, 3, 30)) // Save As lit under the pointer
        .add(3.2, Frames::pixels(400, 0, 4, 200)); // the save dialog
    const auto merged = mergeMenuPaths({clickOn(1.0, file, {0.05, 0.05}), clickOn(2.5, saveAs, {0.1, 0.35})});
    ASSERT_EQ(merged.size(), 1u);
    const auto result = frames.detect(merged);
    ASSERT_EQ(result.steps.size(), 1u);
    EXPECT_EQ(result.steps[0].start, 1.0);
    EXPECT_EQ(result.steps[0].beforeFrame, 2);
    EXPECT_EQ(result.steps[0].shotFrame, 2) << "the picture is not the menu with its item lit";
    EXPECT_EQ(result.steps[0].afterFrame, 3);
}

// The menu a walk opened is what changed in its item's column between the
// first click and the choice: GTK tells no box for a menu bar's menu, and a
// small window's menu hangs out below the window. What changed elsewhere (a
// clock) is not the menu; a click that is no walk opened none.
TEST(StepDetectionTest, MenuPathKnowsTheMenuItOpened)
{
    UIElementInfo file = test::element("AXMenuBarItem", "File");
    file.frame = NormalizedRect{0.0, 0.0, 0.1, 0.1};
    UIElementInfo saveAs = test::element("AXMenuItem", "Save As");
    saveAs.frame = NormalizedRect{0.0, 0.3, 0.2, 0.1};
    Frames frames(8);
    frames.add(0)
        .add(1.2, [](Frames::Frame& f) {
            for (int row = 1; row <= 8; ++row) // the menu, below File and down past the window
                Frames::pixels(20, 0, row)(f);
            Frames::pixels(10, 80, 0)(f); // a clock far off
        })
        .add(2.0, Frames::pixels(20, 0, 3, 30)) // Save As lit under the pointer
        .add(3.2, Frames::pixels(400, 0, 4, 200)); // the save dialog
    const auto walk = frames.detect(mergeMenuPaths({clickOn(1.0, file, {0.05, 0.05}), clickOn(2.5, saveAs, {0.1, 0.35})}));
    ASSERT_EQ(walk.steps.size(), 1u);
    ASSERT_TRUE(walk.steps[0].openedMenu);
    EXPECT_EQ(*walk.steps[0].openedMenu, (NormalizedRect{0.0, 0.1, 0.2, 0.8}));

    const auto alone = frames.detect({clickOn(2.5, saveAs, {0.1, 0.35})});
    ASSERT_EQ(alone.steps.size(), 1u);
    EXPECT_EQ(alone.steps[0].openedMenu, std::nullopt);
}

TEST(StepDetectionTest, ClickIntoAFieldIsAbsorbedByTheTypingThatFollows)
{
    UIElementInfo search = test::element("AXSearchField", "Search");
    search.frame = NormalizedRect{0.4, 0.4, 0.2, 0.2};
    Frames frames(12);
    frames.add(0).add(1.0, Frames::pixels(4, 48, 5)); // a focus ring round the field
    const auto soon = frames.detect({clickOn(0.5, search), action(DetectionKind::typing, 2.5, 3.0, search, "cats")});
    EXPECT_EQ(detectedKinds(soon), (std::vector<StepKind>{StepKind::typing}));
    const auto late = frames.detect({clickOn(0.5, search), action(DetectionKind::typing, 6.5, 7.0, search, "cats")});
    EXPECT_EQ(detectedKinds(late), (std::vector<StepKind>{StepKind::click, StepKind::typing}));
}

TEST(StepDetectionTest, ClicksNeedALocalOrAScreenWideChange)
{
    UIElementInfo button = test::element("AXButton");
    button.frame = NormalizedRect{0.45, 0.45, 0.1, 0.1}; // target columns 43-56, rows 4-5
    auto run = [&](int localPixels, std::optional<std::string> title) {
        Frames frames(5);
        frames.add(0).add(1.0, [&](Frames::Frame& f) {
            Frames::pixels(localPixels, 50, 4)(f);
            Frames::pixels(5 - localPixels, 0, 9)(f); // 0.5 % changed in all
        });
        UIElementInfo e = button;
        e.title = std::move(title);
        return frames.detect({clickOn(0.5, e)});
    };
    EXPECT_TRUE(run(2, std::nullopt).steps.empty());
    const auto kept = run(3, std::nullopt);
    ASSERT_EQ(kept.steps.size(), 1u);
    EXPECT_DOUBLE_EQ(kept.steps[0].confidence, 0.55);
    EXPECT_EQ(kept.steps[0].shotFrame, 0);
    EXPECT_EQ(kept.steps[0].afterFrame, 1);
    EXPECT_DOUBLE_EQ(run(3, "OK").steps.at(0).confidence, 0.65);

    // A screen-wide change with a local one and a label: the highest confidence.
    Frames big(5);
    big.add(0).add(1.0, Frames::pixels(30, 40, 4));
    UIElementInfo ok = button;
    ok.title = "OK";
    const auto sure = big.detect({clickOn(0.5, ok)});
    ASSERT_EQ(sure.steps.size(), 1u);
    EXPECT_DOUBLE_EQ(sure.steps[0].confidence, 1.0);
    EXPECT_DOUBLE_EQ(sure.steps[0].globalChange, 0.03);
    EXPECT_EQ(sure.steps[0].changedBounds, (NormalizedRect{0.4, 0.4, 0.3, 0.1}));
}

TEST(StepDetectionTest, BackgroundAndWeakClicksNeedMoreChange)
{
    Frames frames(5);
    frames.add(0).add(1.0, Frames::pixels(30, 40, 5)); // 3 % near the click
    EXPECT_TRUE(frames.detect({clickOn(0.5, test::element("AXGroup"))}).steps.empty());
    EXPECT_EQ(frames.detect({clickOn(0.5, test::element("AXGroup", "Card"))}).steps.size(), 1u);
    EXPECT_TRUE(frames.detect({clickOn(0.5, test::element("AXWebArea", "Page"))}).steps.empty());
    EXPECT_EQ(frames.detect({clickOn(0.5, test::element("AXWebArea"), {0.5, 0.5}, DetectionKind::rightClick)}).steps.size(), 1u);

    Frames large(5);
    large.add(0).add(1.0, Frames::pixels(50, 0, 5));
    EXPECT_EQ(large.detect({clickOn(0.5, test::element("AXGroup"))}).steps.size(), 1u);
}

TEST(StepDetectionTest, ScrollsShortcutsAndKeysByTheirThresholds)
{
    auto run = [](int changed, const UserAction& a) {
        Frames frames(5);
        frames.add(0).add(1.0, Frames::pixels(changed, 0, 0));
        return frames.detect({a});
    };
    UserAction scroll = action(DetectionKind::scroll, 0.4, 0.6);
    scroll.scrollDY = -100;
    EXPECT_TRUE(run(49, scroll).steps.empty());
    EXPECT_DOUBLE_EQ(run(50, scroll).steps.at(0).confidence, 0.7);

    const UserAction shortcut = action(DetectionKind::shortcut, 0.5, 0.5, std::nullopt, "⌘N");
    EXPECT_TRUE(run(11, shortcut).steps.empty());
    const auto kept = run(12, shortcut);
    ASSERT_EQ(kept.steps.size(), 1u);
    // Shown as the screen was when it was pressed; its result is its after frame.
    EXPECT_EQ(kept.steps[0].shotFrame, 0);
    EXPECT_EQ(kept.steps[0].afterFrame, 1);
    EXPECT_DOUBLE_EQ(kept.steps[0].confidence, 0.75);

    // Ctrl+S and Ctrl+C do their work off screen (a save changes the title's
    // unsaved mark at most): kept below the threshold, less sure; other
    // shortcuts are not.
    for (const char* offScreen : {"⌃S", "⌃C"}) {
        const auto saved = run(2, action(DetectionKind::shortcut, 0.5, 0.5, std::nullopt, offScreen));
        ASSERT_EQ(saved.steps.size(), 1u) << offScreen;
        EXPECT_DOUBLE_EQ(saved.steps[0].confidence, 0.6);
    }
    EXPECT_TRUE(run(11, action(DetectionKind::shortcut, 0.5, 0.5, std::nullopt, "⌃N")).steps.empty());
    EXPECT_DOUBLE_EQ(run(12, action(DetectionKind::shortcut, 0.5, 0.5, std::nullopt, "⌃S")).steps.at(0).confidence, 0.75);

    const UserAction key = action(DetectionKind::key, 0.5, 0.5, std::nullopt, "Tab");
    EXPECT_TRUE(run(11, key).steps.empty());
    EXPECT_EQ(run(12, key).steps.at(0).shotFrame, 0);
}

TEST(StepDetectionTest, DragsAreJudgedAtTheDropPoint)
{
    UserAction drag = action(DetectionKind::drag, 0.3, 0.6);
    drag.location = {0.1, 0.1};
    drag.endLocation = {0.8, 0.5};
    Frames frames(5);
    frames.add(0).add(1.0, Frames::pixels(3, 80, 5));
    EXPECT_EQ(frames.detect({drag}).steps.size(), 1u);
    Frames elsewhere(5);
    elsewhere.add(0).add(1.0, Frames::pixels(3, 10, 1));
    EXPECT_TRUE(elsewhere.detect({drag}).steps.empty());
}

TEST(StepDetectionTest, TypingIsPhotographedBeforeThePointerMoves)
{
    Frames frames(5);
    frames.add(0).add(2.05, Frames::pixels(5, 10, 5)).add(2.3, Frames::pixels(5, 60, 5));
    const UserAction typing = action(DetectionKind::typing, 1, 2, std::nullopt, "hello");
    const auto moved = frames.detect({typing}, {test::pointerEvent(TimelineEvent::Kind::move, 2.1, 0.2, 0.2)});
    ASSERT_EQ(moved.steps.size(), 1u);
    EXPECT_EQ(moved.steps[0].shotFrame, 1);
    EXPECT_EQ(moved.steps[0].afterFrame, 1); // no submit key: the after frame is the shot
    EXPECT_DOUBLE_EQ(moved.steps[0].confidence, 0.85);
    EXPECT_EQ(frames.detect({typing}).steps.at(0).shotFrame, 2);
    // A movement before the typing ended does not count.
    EXPECT_EQ(frames.detect({typing}, {test::pointerEvent(TimelineEvent::Kind::move, 1.5, 0.2, 0.2)}).steps.at(0).shotFrame,
              2);
}

// Mended: the frame at the shot moment may have been captured before the last
// key was drawn ("Shopping li"); the picture of a typing step then is a frame
// after it, as long as the next action can't show in it yet.
TEST(StepDetectionTest, TypingPictureShowsEverythingTyped)
{
    // Typing from 1 to 2; the screen showed half the text at 1.9, all of it
    // at 2.12 (the last key drawn), and the pointer moved away at 2.02.
    Frames frames(5);
    frames.add(0).add(1.9, Frames::pixels(5, 10, 5)).add(2.12, Frames::pixels(8, 10, 5));
    const UserAction typing = action(DetectionKind::typing, 1, 2, std::nullopt, "Shopping list");
    const auto move = test::pointerEvent(TimelineEvent::Kind::move, 2.02, 0.2, 0.2);
    ASSERT_EQ(frames.detect({typing}, {move}).steps.size(), 1u);
    EXPECT_EQ(frames.detect({typing}, {move}).steps[0].shotFrame, 2);
    EXPECT_EQ(frames.detect({typing}, {move}).steps[0].afterFrame, 2);
    // A click right after the typing: its effect can't show 0.1 s later yet.
    UserAction click = clickOn(2.05, std::nullopt, {0.9, 0.9});
    EXPECT_EQ(frames.detect({typing, click}).steps.at(0).shotFrame, 2);
    // A frame long after a click may show the click's effect: not taken.
    Frames late(5);
    late.add(0).add(1.9, Frames::pixels(5, 10, 5)).add(2.3, Frames::pixels(8, 10, 5));
    EXPECT_EQ(late.detect({typing, click}).steps.at(0).shotFrame, 1);
    // Enter right after the last key clears the field in many applications:
    // nothing later than just after it is taken.
    UserAction submitted = typing;
    submitted.submitKey = "Enter";
    submitted.submitTime = 2.05;
    EXPECT_EQ(frames.detect({submitted}).steps.at(0).shotFrame, 2);
    submitted.submitTime = 2.0;
    Frames cleared(5);
    cleared.add(0).add(1.9, Frames::pixels(5, 10, 5)).add(2.2, Frames::pixels(8, 10, 5));
    EXPECT_EQ(cleared.detect({submitted}).steps.at(0).shotFrame, 1);
}

TEST(StepDetectionTest, ANextActionBeforeTheEffectiveEndLimitsTheWindow)
{
    Frames frames(10);
    frames.add(0).add(2.52, Frames::pixels(5, 10, 5)).add(2.6, Frames::pixels(5, 60, 5));
    UserAction typing = action(DetectionKind::typing, 1, 2, std::nullopt, "hello");
    typing.submitKey = "Enter";
    typing.submitTime = 2.5;
    const UserAction early = action(DetectionKind::shortcut, 2.2, 2.2, std::nullopt, "⌘S");
    const UserAction later = action(DetectionKind::shortcut, 3.0, 3.0, std::nullopt, "⌘S");
    EXPECT_EQ(frames.detect({typing, early}).steps.at(0).afterFrame, 1);
    EXPECT_EQ(frames.detect({typing, later}).steps.at(0).afterFrame, 2);
    EXPECT_EQ(frames.detect({typing, later}).steps.at(0).end, 2.5);
}

TEST(StepDetectionTest, Choices)
{
    Frames frames(5);
    frames.add(0).add(1.2, Frames::pixels(4, 20, 3)).add(2.1, Frames::pixels(200, 0, 0));
    UserAction select = action(DetectionKind::select, 1.0, 1.4, std::nullopt, "↓");
    select.submitKey = "Enter";
    select.submitTime = 2.0;
    const auto result = frames.detect({select});
    ASSERT_EQ(result.steps.size(), 1u);
    const DetectedStep& step = result.steps[0];
    EXPECT_EQ(step.kind, StepKind::select);
    EXPECT_EQ(step.shotFrame, 1);
    EXPECT_EQ(step.previousFrame, 0);
    EXPECT_EQ(step.afterFrame, 2);
    EXPECT_EQ(step.changedBounds, (NormalizedRect{0.2, 0.3, 0.04, 0.1}));
    EXPECT_DOUBLE_EQ(step.confidence, 0.8);

    Frames still(5);
    still.add(0).add(1.2, Frames::pixels(2, 20, 3));
    EXPECT_TRUE(still.detect({select}).steps.empty());
}

TEST(StepDetectionTest, PointingShotsAfterTheRest)
{
    Frames frames(5);
    frames.add(0).add(1.4, Frames::pixels(5, 0, 0)).add(1.6, Frames::pixels(5, 50, 0));
    UserAction hover = action(DetectionKind::point, 0.5, 1.0, std::nullopt, "hover");
    const auto alone = frames.detect({hover});
    EXPECT_EQ(alone.steps.at(0).shotFrame, 2);
    EXPECT_EQ(alone.steps.at(0).afterFrame, 2);
    EXPECT_DOUBLE_EQ(alone.steps.at(0).confidence, 0.65);
    const auto followed = frames.detect({hover, action(DetectionKind::key, 1.5, 1.5, std::nullopt, "Tab")});
    EXPECT_EQ(followed.steps.at(0).shotFrame, 1);
    hover.gesture = HoverGesture::circle;
    hover.text = "circle";
    EXPECT_EQ(frames.detect({hover}).steps.at(0).shotFrame, 0);
    EXPECT_DOUBLE_EQ(frames.detect({hover}).steps.at(0).confidence, 0.75);
}

TEST(StepDetectionTest, AMenuOpenedAndClosedLeavesNoStep)
{
    UIElementInfo menu = test::element("AXMenuButton", "More");
    Frames two(8);
    two.add(0).add(1.5, Frames::pixels(100, 0, 2));
    two.add(2.5, Frames::restoreFrom(two, 0));
    EXPECT_TRUE(two.detect({clickOn(1.0, menu), clickOn(2.0, menu)}).steps.empty());

    Frames three(8);
    three.add(0).add(1.5, Frames::pixels(100, 0, 2));
    three.add(2.5, Frames::restoreFrom(three, 0));
    three.add(3.5, Frames::pixels(100, 0, 2));
    const auto result = three.detect({clickOn(1.0, menu), clickOn(2.0, menu), clickOn(3.0, menu)});
    ASSERT_EQ(result.steps.size(), 1u);
    EXPECT_EQ(result.steps[0].start, 3.0);
}

// A menu drawn light over light content changes a few fingerprint pixels
// only, beside the button that opened it: the choice made in it shows the
// menu opened. A choice that closes the menu, bringing the screen back to how
// it was, undoes nothing.
TEST(StepDetectionTest, AClickWhoseMenuAChoiceWasMadeInIsAStep)
{
    UIElementInfo opener = test::element("AXMenuButton", "Menu");
    opener.frame = NormalizedRect{0.05, 0.05, 0.1, 0.1}; // target rows 0-1, columns 0-17
    UIElementInfo item = test::element("AXMenuItem", "Banana Sundae");
    item.frame = NormalizedRect{0.45, 0.55, 0.2, 0.1}; // target rows 5-6, columns 43-67
    UIElementInfo button = test::element("AXButton", "Close");
    button.frame = item.frame;

    Frames faint(8);
    faint.add(0).add(1.5, Frames::pixels(6, 50, 6)); // the menu: 0.6 % of the screen
    faint.add(2.5, Frames::restoreFrom(faint, 0));
    const auto chosen = faint.detect({clickOn(1.0, opener), clickOn(2.0, item)});
    EXPECT_EQ(detectedKinds(chosen), (std::vector<StepKind>{StepKind::click, StepKind::click}));
    EXPECT_DOUBLE_EQ(chosen.steps.at(0).confidence, 0.5); // no visible change, a label
    const auto rightClick = faint.detect({clickOn(1.0, std::nullopt, {0.1, 0.1}, DetectionKind::rightClick), clickOn(2.0, item)});
    EXPECT_EQ(detectedKinds(rightClick), (std::vector<StepKind>{StepKind::rightClick, StepKind::click}));
    // Without a choice next, the named button still changed the screen (its
    // menu showed), and the click on the menu's place closed it again: the
    // pair undoes itself and leaves no step.
    EXPECT_TRUE(faint.detect({clickOn(1.0, opener), clickOn(2.0, button)}).steps.empty());
    // A choice made long after is no choice from this menu; the click that
    // showed the menu is a step of its own (a named control changed the
    // screen), and so is the command chosen, though nothing showed it.
    const auto late = faint.detect({clickOn(1.0, opener), clickOn(6.0, item)});
    EXPECT_EQ(detectedKinds(late), (std::vector<StepKind>{StepKind::click, StepKind::click}));
    // An unnamed opener is judged at its place: the faint change far from it
    // is no evidence.
    UIElementInfo unnamed = opener;
    unnamed.title.reset();
    const auto unnamedLate = faint.detect({clickOn(1.0, unnamed), clickOn(6.0, item)});
    ASSERT_EQ(unnamedLate.steps.size(), 1u);
    EXPECT_DOUBLE_EQ(unnamedLate.steps[0].start, 6.0);

    Frames plain(8);
    plain.add(0).add(1.5, Frames::pixels(100, 0, 2)); // a menu that shows
    plain.add(2.5, Frames::restoreFrom(plain, 0));
    EXPECT_EQ(detectedKinds(plain.detect({clickOn(1.0, opener), clickOn(2.0, item)})),
              (std::vector<StepKind>{StepKind::click, StepKind::click}));
}

// A command chosen from a menu bar is a step whatever the screen shows after
// it: Copy changes nothing, a setting's check item may not show, and an item
// that opens a dialog is not undone by the Close that takes the dialog away.
TEST(StepDetectionTest, ACommandChosenFromAMenuIsAStepWhateverTheScreenShows)
{
    UIElementInfo copy = test::element("AXMenuItem", "Edit › Copy");
    copy.frame = NormalizedRect{0.1, 0.2, 0.2, 0.1};
    Frames still(5);
    still.add(0);
    const auto copied = still.detect({clickOn(1.0, copy, {0.15, 0.25})});
    EXPECT_EQ(detectedKinds(copied), (std::vector<StepKind>{StepKind::click}));
    EXPECT_TRUE(copied.dropReasons.empty());

    UIElementInfo about = test::element("AXMenuItem", "Help › About");
    about.frame = NormalizedRect{0.1, 0.2, 0.2, 0.1};
    UIElementInfo close = test::element("AXButton", "Close");
    close.frame = NormalizedRect{0.6, 0.7, 0.1, 0.1};
    Frames dialog(8);
    dialog.add(0).add(1.5, Frames::pixels(300, 0, 3)); // the about dialog
    dialog.add(2.5, Frames::restoreFrom(dialog, 0));     // gone again
    const auto shown = dialog.detect({clickOn(1.0, about, {0.15, 0.25}), clickOn(2.0, close, {0.65, 0.75})});
    EXPECT_EQ(detectedKinds(shown), (std::vector<StepKind>{StepKind::click, StepKind::click}));
    EXPECT_TRUE(shown.dropReasons.empty());
}

// A list opened by a click and closed by the choice made in it leaves the
// screen as it was but for the value its button shows: the pair is two
// steps, not a click undone by the next. A button clicked twice over that
// comes back as it was stays undone.
TEST(StepDetectionTest, AChoiceThatChangedTheListsButtonDoesNotUndoTheClickThatOpenedIt)
{
    UIElementInfo opener = test::element("AXButton", "");
    opener.frame = NormalizedRect{0.1, 0.2, 0.2, 0.1}; // columns 10 to 30, rows 2 and 3
    const auto detectPair = [&](const std::function<void(Frames::Frame&)>& valueShown) {
        Frames frames(8);
        frames.add(0).add(1.5, Frames::pixels(100, 0, 5)); // the list, below the button
        frames.add(2.5, Frames::restoreFrom(frames, 0));
        if (valueShown)
            frames.add(2.6, valueShown);
        return frames.detect({clickOn(1.0, opener, {0.2, 0.25}), clickOn(2.0, std::nullopt, {0.2, 0.55})});
    };
    // "Left" becomes "Middle" on the button: three fingerprint pixels.
    const auto chosen = detectPair(Frames::pixels(3, 15, 2));
    EXPECT_EQ(detectedKinds(chosen), (std::vector<StepKind>{StepKind::click, StepKind::click}));
    EXPECT_TRUE(chosen.dropReasons.empty()) << chosen.dropReasons.begin()->second;
    // The same three pixels elsewhere, away from the button: as it was there.
    const auto elsewhere = detectPair(Frames::pixels(3, 80, 9));
    EXPECT_TRUE(detectedKinds(elsewhere).empty());
    // Nothing changed at all.
    EXPECT_TRUE(detectedKinds(detectPair({})).empty());

    // Too little for the fingerprints, seen in the pictures: the button's
    // text changed, or only something far from it.
    Frames frames(8);
    frames.add(0).add(1.5, Frames::pixels(100, 0, 5));
    frames.add(2.5, Frames::restoreFrom(frames, 0));
    const std::vector<UserAction> pair{clickOn(1.0, opener, {0.2, 0.25}), clickOn(2.0, std::nullopt, {0.2, 0.55})};
    const auto lookedAt = [&](NormalizedRect changed) {
        const FrameLook look = [changed](std::int64_t, std::int64_t) { return std::optional<NormalizedRect>(changed); };
        return detectSteps(pair, {}, frames.store(), frames.timeline(), StepDetectionSettings::standard(), look);
    };
    EXPECT_EQ(lookedAt({0.15, 0.22, 0.05, 0.04}).steps.size(), 2u);
    EXPECT_TRUE(lookedAt({0.8, 0.9, 0.05, 0.05}).steps.empty());
}

// Departs from the click rule of place and share, to mend a plainly wrong
// result: a task of five clicks on a keypad (each changing a display far from
// its button, a few pixels of the whole screen) gave a guide with no steps.
// A click on a named control a person presses is a step when anything
// changed on screen; other clicks keep the rule.
TEST(StepDetectionTest, MendsAGuideWithNoStepsForFiveKeypadClicks)
{
    auto key = [](std::string name, double column) {
        UIElementInfo e = test::element("AXButton", std::move(name));
        e.frame = NormalizedRect{column, 0.7, 0.08, 0.2}; // the keypad: bottom rows
        return e;
    };
    const std::vector<UIElementInfo> keys{key("7", 0.1), key("×", 0.3), key("8", 0.5), key("=", 0.7), key("C", 0.9)};
    Frames frames(8);
    frames.add(0);
    std::vector<UserAction> clicks;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const double at = 1.0 + i;
        clicks.push_back(clickOn(at, keys[i], keys[i].frame->center()));
        // The display, top right, changes by two fingerprint pixels.
        frames.add(at + 0.1, Frames::pixels(2, 80 + 2 * static_cast<int>(i), 0));
    }
    const auto result = frames.detect(clicks);
    EXPECT_EQ(result.steps.size(), 5u);
    EXPECT_TRUE(result.dropReasons.empty());
    for (const auto& step : result.steps) {
        EXPECT_DOUBLE_EQ(step.confidence, 0.5); // little change, far away: less sure, but named
        ASSERT_TRUE(step.changedBounds);
        EXPECT_LT(step.changedBounds->y, 0.2); // the display, not the key
    }

    // The same clicks on unnamed keys, or on named text that is no control,
    // keep the rule: nothing changed at them, and too little of the screen.
    for (const std::optional<std::string>& role : {std::optional<std::string>("AXButton"),
                                                    std::optional<std::string>("AXStaticText")}) {
        std::vector<UserAction> other = clicks;
        for (auto& click : other) {
            click.element->role = role;
            if (*role == "AXButton")
                click.element->title.reset();
        }
        const auto kept = frames.detect(other);
        EXPECT_TRUE(kept.steps.empty()) << *role;
        ASSERT_EQ(kept.dropReasons.size(), 5u);
        EXPECT_EQ(kept.dropReasons.begin()->second,
                  *role == "AXButton" ? "nothing changed at the click, and less than 1 % of the screen changed"
                                      : "a click on the background (AXStaticText) that changed less than 5 % of "
                                        "the screen");
    }
}

// A busy machine: the application showed the result of "=" only after a
// frame (the cursor moving off the key, say) that stood for longer than
// the settle time, so the settled frame still showed the old display.
TEST(StepDetectionTest, ANamedControlWhoseChangeShowsLateIsStillAStep)
{
    UIElementInfo equals = test::element("AXButton", "=");
    equals.frame = NormalizedRect{0.7, 0.7, 0.08, 0.2};
    UIElementInfo clear = test::element("AXButton", "C");
    clear.frame = NormalizedRect{0.9, 0.7, 0.08, 0.2};
    Frames frames(8);
    frames.add(0).add(1.1).add(1.7, Frames::pixels(2, 80, 0)).add(3.1, Frames::pixels(2, 90, 0));
    const auto result = frames.detect({clickOn(1.0, equals, equals.frame->center()),
                                       clickOn(3.0, clear, clear.frame->center())});
    ASSERT_EQ(result.steps.size(), 2u);
    EXPECT_TRUE(result.dropReasons.empty());
    EXPECT_EQ(result.steps[0].afterFrame, 2) << "the frame that shows the result";
    ASSERT_TRUE(result.steps[0].changedBounds);
    EXPECT_LT(result.steps[0].changedBounds->y, 0.2);

    // A change after the next action is that action's, not this one's.
    Frames later(8);
    later.add(0).add(1.1).add(3.1, Frames::pixels(2, 80, 0));
    const auto kept = later.detect({clickOn(1.0, equals, equals.frame->center()),
                                    clickOn(3.0, clear, clear.frame->center())});
    ASSERT_EQ(kept.steps.size(), 1u);
    EXPECT_EQ(kept.dropReasons.at(0), "a click on “=” that changed nothing on screen");
}

TEST(StepDetectionTest, ANamedControlThatChangedNothingIsNoStep)
{
    Frames frames(5);
    frames.add(0);
    UIElementInfo remember = test::element("AXCheckBox", "Remember me");
    remember.frame = NormalizedRect{0.1, 0.5, 0.05, 0.1};
    const auto result = frames.detect({clickOn(0.5, remember, {0.12, 0.55}), action(DetectionKind::key, 2.5, 2.5, {}, "Tab")});
    EXPECT_TRUE(result.steps.empty());
    EXPECT_EQ(result.dropReasons.at(0), "a click on “Remember me” that changed nothing on screen");
    EXPECT_EQ(result.dropReasons.at(1), "the key changed fewer than 12 fingerprint pixels");
}

// A switch without a name that a busy application redraws only after a
// frame that looked settled: its own box changing before the next action
// makes the click a step. A late change elsewhere, or one after the next
// action, does not.
TEST(StepDetectionTest, AnUnnamedControlWhoseOwnBoxChangesLateIsAStep)
{
    UIElementInfo unnamedSwitch = test::element("AXCheckBox");
    unnamedSwitch.frame = NormalizedRect{0.1, 0.4, 0.05, 0.2};
    UIElementInfo save = test::element("AXButton", "Save");
    save.frame = NormalizedRect{0.8, 0.4, 0.1, 0.2};
    const auto detect = [&](const Frames& frames) {
        return frames.detect({clickOn(1.0, unnamedSwitch, unnamedSwitch.frame->center()),
                              clickOn(3.0, save, save.frame->center())});
    };
    Frames late(8);
    late.add(0).add(1.1).add(1.8, Frames::pixels(4, 11, 5)).add(3.1, Frames::pixels(3, 82, 5));
    const auto kept = detect(late);
    ASSERT_EQ(kept.steps.size(), 2u);
    EXPECT_FALSE(kept.dropReasons.count(0));
    EXPECT_EQ(kept.steps[0].afterFrame, 2) << "the frame that shows the switch turned";

    Frames elsewhere(8);
    elsewhere.add(0).add(1.1).add(1.8, Frames::pixels(4, 40, 1)).add(3.1, Frames::pixels(3, 82, 5));
    EXPECT_EQ(detect(elsewhere).dropReasons.at(0), "nothing changed at the click, and less than 1 % of the screen changed");

    Frames afterTheNext(8);
    afterTheNext.add(0).add(1.1).add(3.1, Frames::pixels(4, 11, 5));
    EXPECT_TRUE(detect(afterTheNext).dropReasons.count(0));
}

// A control its application told changed (a switch turned, a check box
// ticked) did what it is for, named or not, although no frame shows it: a
// busy application may draw it only after the next action.
TEST(StepDetectionTest, AControlItsApplicationToldChangedIsAStepWhateverTheFramesShow)
{
    Frames frames(5);
    frames.add(0);
    UIElementInfo unnamedSwitch = test::element("AXCheckBox");
    unnamedSwitch.frame = NormalizedRect{0.1, 0.5, 0.05, 0.03};
    UIElementInfo remember = test::element("AXCheckBox", "Remember me");
    remember.frame = NormalizedRect{0.1, 0.6, 0.05, 0.03};
    for (const UIElementInfo& control : {unnamedSwitch, remember}) {
        SCOPED_TRACE(control.label().value_or("(unnamed)"));
        UserAction told = clickOn(0.5, control, control.frame->center());
        told.controlChanged = true;
        const auto result = frames.detect({told, action(DetectionKind::key, 2.5, 2.5, {}, "Tab")});
        ASSERT_EQ(result.steps.size(), 1u);
        EXPECT_FALSE(result.dropReasons.count(0));
        // Not told: the frames decide, and they show nothing.
        const auto untold = frames.detect({clickOn(0.5, control, control.frame->center()),
                                           action(DetectionKind::key, 2.5, 2.5, {}, "Tab")});
        EXPECT_TRUE(untold.steps.empty());
        EXPECT_TRUE(untold.dropReasons.count(0));
    }
}

// Where the fingerprints are too coarse (a tick in a 13-pixel check box),
// the pictures are looked at, for named controls only; a look that sees
// nothing (a blinking text cursor) drops the click, and without pictures one
// changed fingerprint pixel is enough.
TEST(StepDetectionTest, PicturesAreLookedAtWhereFingerprintsCannotTell)
{
    Frames frames(5);
    frames.add(0).add(1.0, Frames::pixels(1, 12, 5, 140));
    UIElementInfo box = test::element("AXCheckBox", "Remember me");
    box.frame = NormalizedRect{0.1, 0.5, 0.02, 0.05};
    UIElementInfo unnamed = box;
    unnamed.title.reset();
    const NormalizedRect tick{0.105, 0.51, 0.01, 0.02};

    std::vector<std::pair<std::int64_t, std::int64_t>> looked;
    std::optional<NormalizedRect> seen = tick;
    const FrameLook look = [&](std::int64_t a, std::int64_t b) {
        looked.emplace_back(a, b);
        return seen;
    };
    const auto detect = [&](const UIElementInfo& on, const FrameLook& with) {
        return detectSteps({clickOn(0.5, on, {0.11, 0.52})}, {}, frames.store(), frames.timeline(),
                           StepDetectionSettings::standard(), with);
    };

    const auto ticked = detect(box, look);
    ASSERT_EQ(ticked.steps.size(), 1u);
    EXPECT_EQ(looked, (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 1}}));
    EXPECT_EQ(ticked.steps[0].afterFrame, 1);

    seen.reset();
    const auto cursor = detect(box, look);
    EXPECT_TRUE(cursor.steps.empty());
    EXPECT_EQ(cursor.dropReasons.at(0), "a click on “Remember me” that changed nothing on screen");

    looked.clear();
    EXPECT_TRUE(detect(unnamed, look).steps.empty());
    EXPECT_TRUE(looked.empty()) << "an unnamed control is judged by its fingerprints";

    EXPECT_EQ(detect(box, {}).steps.size(), 1u);
    Frames still(5);
    still.add(0).add(1.0);
    looked.clear();
    seen = tick;
    EXPECT_TRUE(detectSteps({clickOn(0.5, box, {0.11, 0.52})}, {}, still.store(), still.timeline(),
                            StepDetectionSettings::standard(), look)
                    .steps.size()
                == 1u);
    EXPECT_EQ(looked.size(), 1u);
    EXPECT_TRUE(detectSteps({clickOn(0.5, box, {0.11, 0.52})}, {}, still.store(), still.timeline(),
                            StepDetectionSettings::standard(), {})
                    .steps.empty());
}

TEST(StepDetectionTest, LooksAtPicturesAreBounded)
{
    Frames frames(kMostFrameLooks + 20.0);
    frames.add(0);
    UIElementInfo button = test::element("AXButton", "Next");
    button.frame = NormalizedRect{0.4, 0.4, 0.1, 0.1};
    std::vector<UserAction> clicks;
    for (int i = 0; i < kMostFrameLooks + 10; ++i) {
        clicks.push_back(clickOn(1.0 + i, button, {0.45, 0.45}));
        frames.add(1.1 + i, Frames::pixels(1, 0, 9, static_cast<std::uint8_t>(i % 2 ? 100 : 160)));
    }
    int looks = 0;
    const FrameLook look = [&](std::int64_t, std::int64_t) -> std::optional<NormalizedRect> {
        ++looks;
        return std::nullopt;
    };
    const auto result = detectSteps(clicks, {}, frames.store(), frames.timeline(), StepDetectionSettings::standard(),
                                    look);
    EXPECT_EQ(looks, kMostFrameLooks);
    // Past the bound the fingerprints decide: one changed pixel counts.
    EXPECT_EQ(result.steps.size(), 10u);
}

TEST(StepDetectionTest, EveryActionLeftOutSaysWhy)
{
    UIElementInfo search = test::element("AXSearchField", "Search");
    search.frame = NormalizedRect{0.4, 0.4, 0.2, 0.2};
    UserAction drag = action(DetectionKind::drag, 1.0, 1.2);
    drag.endLocation = NormalizedPoint{0.9, 0.9};
    UserAction scroll = action(DetectionKind::scroll, 2.0, 2.2);
    scroll.scrollDY = -40;
    UserAction select = action(DetectionKind::select, 5.0, 5.2, std::nullopt, "↓");
    Frames frames(12);
    frames.add(0);
    const auto result = frames.detect({clickOn(0.5, search), drag, scroll,
                                       action(DetectionKind::shortcut, 3.0, 3.0, std::nullopt, "⌃N"), select,
                                       action(DetectionKind::typing, 6.0, 7.0, search, "cats")});
    ASSERT_EQ(result.steps.size(), 1u);
    EXPECT_EQ(result.dropReasons,
              (std::map<std::size_t, std::string>{
                  {0, "nothing changed at the click, and less than 1 % of the screen changed"},
                  {1, "nothing changed at the drop point, and less than 1 % of the screen changed"},
                  {2, "the scroll moved less than 5 % of the screen"},
                  {3, "the shortcut changed fewer than 12 fingerprint pixels"},
                  {4, "the choice changed nothing on screen"},
              }));
    const auto absorbed = frames.detect({clickOn(0.5, search), action(DetectionKind::typing, 2.0, 3.0, search, "cats")});
    EXPECT_EQ(absorbed.dropReasons.at(0), "a click into a text field: the typing that follows shows it");

    UIElementInfo menu = test::element("AXMenuButton", "More");
    Frames two(8);
    two.add(0).add(1.5, Frames::pixels(100, 0, 2));
    two.add(2.5, Frames::restoreFrom(two, 0));
    EXPECT_EQ(two.detect({clickOn(1.0, menu), clickOn(2.0, menu)}).dropReasons,
              (std::map<std::size_t, std::string>{
                  {0, "undone by the click after it (the screen came back as it was)"},
                  {1, "undid the click before it (the screen came back as it was)"}}));

    auto store = frames.store();
    store.bytes.clear();
    EXPECT_EQ(detectSteps({scroll}, {}, store, frames.timeline(), StepDetectionSettings::standard()).dropReasons,
              (std::map<std::size_t, std::string>{{0, "the recording has no frames to compare"}}));
}

TEST(StepDetectionTest, ScreenChangesNoActionExplains)
{
    auto run = [](int changed, double actionStart) {
        Frames frames(18);
        frames.add(0).add(1.0, Frames::pixels(20, 0, 0)).add(15.0, Frames::pixels(changed, 0, 3));
        std::vector<UserAction> actions{action(DetectionKind::shortcut, 0.5, 0.5, std::nullopt, "⌘R")};
        if (actionStart > 0)
            actions.push_back(action(DetectionKind::key, actionStart, actionStart, std::nullopt, "Tab"));
        return frames.detect(actions);
    };
    const auto changed = run(200, 0);
    ASSERT_EQ(detectedKinds(changed), (std::vector<StepKind>{StepKind::shortcut, StepKind::screenChange}));
    const DetectedStep& step = changed.steps[1];
    EXPECT_EQ(step.start, 15.0);
    EXPECT_EQ(step.end, 15.0);
    EXPECT_EQ(step.beforeFrame, 1);
    EXPECT_EQ(step.afterFrame, 2);
    EXPECT_EQ(step.shotFrame, 2);
    EXPECT_FALSE(step.action);
    EXPECT_DOUBLE_EQ(step.globalChange, 0.2);
    EXPECT_DOUBLE_EQ(step.confidence, 0.5);
    EXPECT_EQ(changed.finalFrame, 2);

    EXPECT_EQ(detectedKinds(run(200, 15.2)), (std::vector<StepKind>{StepKind::shortcut}));
    EXPECT_EQ(detectedKinds(run(100, 0)), (std::vector<StepKind>{StepKind::shortcut}));
}

TEST(StepDetectionTest, FinalFrameIsTheLastSettledState)
{
    Frames frames(3.3);
    frames.add(0).add(1.0, Frames::pixels(50, 0, 0)).add(3.0, Frames::pixels(50, 0, 5));
    EXPECT_EQ(frames.detect({}).finalFrame, 1);
    Frames quick(0.6);
    quick.add(0).add(0.2, Frames::pixels(50, 0, 0)).add(0.4, Frames::pixels(50, 0, 5));
    EXPECT_EQ(quick.detect({}).finalFrame, 2);
}

TEST(StepDetectionTest, StepsAreEqualAndHashedOverAllFields)
{
    DetectedStep a;
    a.action = action(DetectionKind::click, 1);
    DetectedStep b = a;
    EXPECT_EQ(std::hash<DetectedStep>{}(a), std::hash<DetectedStep>{}(b));
    b.previousFrame = 3;
    EXPECT_NE(a, b);
}

} // namespace
} // namespace quorva
