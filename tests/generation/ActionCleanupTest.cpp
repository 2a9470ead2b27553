#include "generation/ActionCleanup.h"

#include "GenerationFixtures.h"

#include <gtest/gtest.h>

namespace quorva {
namespace {

using Kind = UserAction::Kind;
using test::press;
using test::release;
using test::special;
using test::typed;

std::vector<UserAction> clean(std::vector<TimelineEvent> events, double duration = 100,
                              PipelineDebugLog* log = nullptr)
{
    return cleanUpActions(events, ActionCleanupSettings::standard(), log, duration);
}

std::vector<Kind> kinds(const std::vector<UserAction>& actions)
{
    std::vector<Kind> out;
    for (const auto& a : actions)
        out.push_back(a.kind);
    return out;
}

TEST(CleanUpActionsTest, ClickOrDragNeedsBothDistanceAndTime)
{
    struct Case {
        double dx;
        double seconds;
        Kind expected;
    };
    const std::vector<Case> cases{
        {0.2, 0.1, Kind::click},   {0.016, 0.2, Kind::drag}, {0.015, 0.2, Kind::click},
        {0.016, 0.12, Kind::click}, {0.3, 0.5, Kind::drag},
    };
    for (const auto& c : cases) {
        const auto actions = clean({press(1, 0.5, 0.5), release(1 + c.seconds, 0.5 + c.dx, 0.5)});
        ASSERT_EQ(actions.size(), 1u) << c.dx << " " << c.seconds;
        EXPECT_EQ(actions[0].kind, c.expected) << c.dx << " " << c.seconds;
        EXPECT_EQ(actions[0].start, 1);
        EXPECT_EQ(actions[0].end, c.expected == Kind::drag ? 1 + c.seconds : 1);
        EXPECT_EQ(actions[0].endLocation.has_value(), c.expected == Kind::drag);
        EXPECT_EQ(actions[0].repeatCount, 1);
    }
    // A drag may end outside the display.
    const auto outside = clean({press(1, 0.9, 0.5), release(2, 1.2, 0.5)});
    ASSERT_EQ(outside.size(), 1u);
    EXPECT_EQ(outside[0].endLocation, (NormalizedPoint{1.2, 0.5}));
}

TEST(CleanUpActionsTest, DoubleAndTripleClicks)
{
    const auto twice =
        clean({press(1, 0.5, 0.5), release(1.05, 0.5, 0.5), press(1.3, 0.505, 0.5, 2), release(1.35, 0.505, 0.5)});
    ASSERT_EQ(kinds(twice), (std::vector<Kind>{Kind::doubleClick}));
    EXPECT_EQ(twice[0].start, 1);
    EXPECT_EQ(twice[0].location, (NormalizedPoint{0.5, 0.5}));

    const auto thrice = clean({press(1, 0.5, 0.5), release(1.05, 0.5, 0.5), press(1.3, 0.5, 0.5, 2),
                               release(1.35, 0.5, 0.5), press(1.6, 0.5, 0.5, 3), release(1.65, 0.5, 0.5)});
    EXPECT_EQ(kinds(thrice), (std::vector<Kind>{Kind::doubleClick, Kind::click}));

    // Too far away, or too late: a new click.
    EXPECT_EQ(kinds(clean({press(1, 0.5, 0.5), release(1.05, 0.5, 0.5), press(1.3, 0.52, 0.5, 2),
                           release(1.35, 0.52, 0.5)})),
              (std::vector<Kind>{Kind::click, Kind::click}));
    EXPECT_EQ(kinds(clean({press(1, 0.5, 0.5), release(1.05, 0.5, 0.5), press(1.8, 0.5, 0.5, 2),
                           release(1.85, 0.5, 0.5)})),
              (std::vector<Kind>{Kind::click, Kind::click}));
}

// A click keeps the modifier keys its press held; a plain click has none.
TEST(CleanUpActionsTest, ClicksKeepTheirModifiers)
{
    TimelineEvent ctrl = press(1, 0.5, 0.5);
    ctrl.modifiers = "⌃";
    const auto actions = clean({ctrl, release(1.05, 0.5, 0.5), press(2, 0.2, 0.2), release(2.05, 0.2, 0.2)});
    ASSERT_EQ(kinds(actions), (std::vector<Kind>{Kind::click, Kind::click}));
    EXPECT_EQ(actions[0].modifiers, "⌃");
    EXPECT_EQ(actions[1].modifiers, std::nullopt);
}

TEST(CleanUpActionsTest, RightClicksPressesOutsideAndCircles)
{
    TimelineEvent control = press(1, 0.5, 0.5);
    control.button = MouseButton::right;
    EXPECT_EQ(kinds(clean({control, release(1.1, 0.5, 0.5)})), (std::vector<Kind>{Kind::rightClick}));

    EXPECT_TRUE(clean({press(1, 1.05, 0.5), release(1.1, 1.05, 0.5)}).empty());

    TimelineEvent circling = release(2, 0.7, 0.7);
    circling.gesture = HoverGesture::circle;
    EXPECT_TRUE(clean({press(1, 0.5, 0.5), circling}).empty());
    TimelineEvent circlingPress = press(1, 0.5, 0.5);
    circlingPress.gesture = HoverGesture::circle;
    EXPECT_TRUE(clean({circlingPress, release(2, 0.7, 0.7)}).empty());
}

TEST(CleanUpActionsTest, TypingWithDeleteAndEnter)
{
    const auto hello = clean({typed(1, "h"), typed(1.2, "e"), typed(1.4, "l"), typed(1.6, "o"),
                              special(2.6, "Delete"), typed(3, "l"), typed(3.2, "o")});
    ASSERT_EQ(hello.size(), 1u);
    EXPECT_EQ(hello[0].text, "hello");
    EXPECT_EQ(hello[0].start, 1);
    EXPECT_EQ(hello[0].end, 3.2);

    const auto lateDelete = clean({typed(1, "a"), special(2.6, "Delete")});
    ASSERT_EQ(kinds(lateDelete), (std::vector<Kind>{Kind::typing, Kind::key}));
    EXPECT_EQ(lateDelete[1].text, "Delete");

    for (const char* name : {"Enter", "Return"}) {
        const auto submitted = clean({typed(1, "a"), typed(1.1, "b"), typed(1.2, "c"), special(1.7, name)});
        ASSERT_EQ(submitted.size(), 1u) << name;
        EXPECT_EQ(submitted[0].submitKey, "Enter");
        EXPECT_EQ(submitted[0].submitTime, 1.7);
    }
    const auto lateEnter = clean({typed(1, "abc"), special(3, "Enter")});
    ASSERT_EQ(kinds(lateEnter), (std::vector<Kind>{Kind::typing, Kind::key}));
    EXPECT_FALSE(lateEnter[0].submitKey);
    EXPECT_EQ(lateEnter[1].text, "Enter");

    EXPECT_TRUE(clean({typed(1, " "), typed(1.1, "\t"), typed(1.2, " ")}).empty());
}

TEST(CleanUpActionsTest, ArrowSelectionsAndRepeatedKeys)
{
    const auto select =
        clean({special(1, "↓"), special(1.4, "↓"), special(1.8, "↓"), special(3.5, "Enter")});
    ASSERT_EQ(select.size(), 1u);
    EXPECT_EQ(select[0].kind, Kind::select);
    EXPECT_EQ(select[0].repeatCount, 3);
    EXPECT_EQ(select[0].text, "↓");
    EXPECT_EQ(select[0].submitKey, "Enter");
    EXPECT_EQ(select[0].submitTime, 3.5);

    const auto upDown = clean({special(1, "↓"), special(2, "↑")});
    ASSERT_EQ(upDown.size(), 1u);
    EXPECT_EQ(upDown[0].repeatCount, 2);
    EXPECT_EQ(upDown[0].text, "↑");

    // With Option the arrow is no arrow for these rules.
    EXPECT_EQ(clean({special(1, "⌥↓"), special(1.4, "⌥↓"), special(2, "Enter")}).size(), 2u);

    const auto tabTwice = clean({special(1, "Tab"), special(1.5, "Tab")});
    ASSERT_EQ(tabTwice.size(), 1u);
    EXPECT_EQ(tabTwice[0].repeatCount, 2);
    EXPECT_EQ(clean({special(1, "Tab"), special(2, "Tab")}).size(), 2u);

    EXPECT_TRUE(clean({special(1, "Delete", true)}).empty());
    const auto heldArrow = clean({special(1, "↓"), special(1.1, "↓", true)});
    ASSERT_EQ(heldArrow.size(), 1u);
    EXPECT_EQ(heldArrow[0].repeatCount, 2);
    const auto heldLetter = clean({typed(1, "a"), test::keyEvent(1.1, KeyInfo::Kind::text, "a", true)});
    ASSERT_EQ(heldLetter.size(), 1u);
    EXPECT_EQ(heldLetter[0].text, "aa");
}

TEST(CleanUpActionsTest, Shortcuts)
{
    const auto actions = clean({test::keyEvent(1, KeyInfo::Kind::shortcut, "⌘S"),
                                test::keyEvent(1.1, KeyInfo::Kind::shortcut, "⌘S", true)});
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].kind, Kind::shortcut);
    EXPECT_EQ(actions[0].text, "⌘S");
    // A shortcut ends typing.
    EXPECT_EQ(kinds(clean({typed(1, "a"), test::keyEvent(1.2, KeyInfo::Kind::shortcut, "⌘B"), typed(1.4, "b")})),
              (std::vector<Kind>{Kind::typing, Kind::shortcut, Kind::typing}));
}

TEST(CleanUpActionsTest, ScrollBursts)
{
    auto ticks = [](int count, double gap, double dy) {
        std::vector<TimelineEvent> events;
        for (int i = 0; i < count; ++i)
            events.push_back(test::scrollTick(1 + gap * i, dy));
        return events;
    };
    EXPECT_TRUE(clean(ticks(3, 0.1, -5)).empty());
    const auto four = clean(ticks(4, 0.1, -5));
    ASSERT_EQ(four.size(), 1u);
    EXPECT_EQ(four[0].kind, Kind::scroll);
    EXPECT_EQ(four[0].scrollDY, -20);
    EXPECT_EQ(four[0].start, 1);
    EXPECT_DOUBLE_EQ(four[0].end, 1.3);

    // A pause of 0.8 s splits a burst: two bursts of 15 make nothing.
    auto split = ticks(3, 0.1, -5);
    for (int i = 0; i < 3; ++i)
        split.push_back(test::scrollTick(2.0 + 0.1 * i, -5));
    EXPECT_TRUE(clean(split).empty());

    EXPECT_TRUE(clean({test::scrollTick(1, 10), test::scrollTick(1.1, -10)}).empty());
    EXPECT_TRUE(clean({test::scrollTick(1, -30, 1.2, 0.5)}).empty()); // outside the display
}

TEST(CleanUpActionsTest, TheEndOfTheRecordingIsTrimmed)
{
    EXPECT_TRUE(clean({press(9.8, 0.5, 0.5), release(9.85, 0.5, 0.5)}, 10).empty());
    // A press before the cut-off whose release falls after it still clicks.
    const auto pending = clean({press(9.7, 0.5, 0.5), release(9.8, 0.5, 0.5)}, 10);
    ASSERT_EQ(kinds(pending), (std::vector<Kind>{Kind::click}));
    EXPECT_EQ(pending[0].start, 9.7);
    // A recording that ends with the button down.
    EXPECT_EQ(kinds(clean({press(3, 0.5, 0.5)}, 10)), (std::vector<Kind>{Kind::click}));
    // A zero-length recording keeps nothing.
    EXPECT_TRUE(clean({press(0, 0.5, 0.5), release(0, 0.5, 0.5)}, 0).empty());
    EXPECT_TRUE(clean({}, 10).empty());
}

TEST(CleanUpActionsTest, EventsOutOfOrderAreSortedFirst)
{
    const auto actions = clean({typed(1.2, "b"), release(0.55, 0.5, 0.5), typed(1, "a"), press(0.5, 0.5, 0.5)});
    ASSERT_EQ(kinds(actions), (std::vector<Kind>{Kind::click, Kind::typing}));
    EXPECT_EQ(actions[1].text, "ab");
}

TEST(CleanUpActionsTest, TypingTakesTheLatestElement)
{
    UIElementInfo field = test::element("AXTextField", "Name");
    const auto actions = clean({typed(1, "a"), typed(1.1, "b", field), typed(1.2, "c")});
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].element, field);
}

TEST(CleanUpActionsTest, PassesRunInOrderAndWriteTheirNotes)
{
    UIElementInfo next = test::element("AXButton", "Next");
    PipelineDebugLog log;
    const auto actions = clean({press(1, 0.5, 0.5, 1, next), release(1.05, 0.5, 0.5), press(2, 0.5, 0.5, 1, next),
                                release(2.05, 0.5, 0.5)},
                               100, &log);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].repeatCount, 2);
    EXPECT_EQ(log.rules(), (std::vector<std::string>{"merged repeated clicks on \"Next\" (×2)"}));
    // Without a log the result is the same.
    EXPECT_EQ(clean({press(1, 0.5, 0.5, 1, next), release(1.05, 0.5, 0.5), press(2, 0.5, 0.5, 1, next),
                     release(2.05, 0.5, 0.5)}),
              actions);
}

} // namespace
} // namespace quorva
