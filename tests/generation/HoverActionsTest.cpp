#include "generation/HoverActions.h"

#include "GenerationFixtures.h"

#include <gtest/gtest.h>

namespace quorva {
namespace {

using K = UserAction::Kind;

UIElementInfo button(std::string title = "Price", NormalizedRect frame = {0.4, 0.4, 0.1, 0.05})
{
    UIElementInfo e = test::element("AXButton", std::move(title));
    e.frame = frame;
    e.windowTitle = "Shop";
    return e;
}

TimelineEvent rest(double time, double x, double y, std::optional<UIElementInfo> on, bool pointing = true)
{
    TimelineEvent e = test::pointerEvent(TimelineEvent::Kind::hover, time, x, y);
    e.gesture = HoverGesture::rest;
    e.pointingCursor = pointing;
    e.element = std::move(on);
    return e;
}

TimelineEvent circle(double time, NormalizedRect area, std::optional<double> began = std::nullopt)
{
    TimelineEvent e = test::pointerEvent(TimelineEvent::Kind::hover, time, area.center().x, area.center().y);
    e.gesture = HoverGesture::circle;
    e.area = area;
    e.gestureStart = began;
    return e;
}

std::vector<TranscriptWord> say(std::initializer_list<std::pair<const char*, double>> words)
{
    std::vector<TranscriptWord> out;
    for (const auto& [text, start] : words)
        out.push_back({text, start, start + 0.3});
    return out;
}

UserAction clickAt(double time, double x, double y, std::optional<UIElementInfo> on = std::nullopt)
{
    UserAction a = test::action(K::click, time, time + 0.05, std::move(on));
    a.location = {x, y};
    return a;
}

const HoverSettings& settings() { return HoverSettings::standard(); }

TEST(HoverActionsTest, RestOverButtonNamedHover)
{
    const auto found = addHoverActions({rest(10, 0.42, 0.41, button())}, {},
                                       say({{"hover", 9.0}, {"over", 9.3}, {"this", 9.6}}), settings());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].kind, K::point);
    EXPECT_EQ(found[0].text, "hover");
    EXPECT_DOUBLE_EQ(found[0].location.x, 0.45); // the button's centre
    EXPECT_DOUBLE_EQ(found[0].location.y, 0.425);
    EXPECT_EQ(found[0].start, 10);
    EXPECT_EQ(found[0].end, 10);
    EXPECT_EQ(found[0].gesture, HoverGesture::rest);
    EXPECT_EQ(found[0].area, std::nullopt);
}

TEST(HoverActionsTest, WordWindowEdges)
{
    // "hover" ending exactly 2 s before counts; one ending earlier does not.
    EXPECT_EQ(addHoverActions({rest(10, 0.42, 0.41, button())}, {}, {{"Hovered,", 7.5, 8.0}}, settings()).size(), 1u);
    EXPECT_TRUE(addHoverActions({rest(10, 0.42, 0.41, button())}, {}, {{"hover", 7.5, 7.99}}, settings()).empty());
    EXPECT_EQ(addHoverActions({rest(10, 0.42, 0.41, button())}, {}, {{"hover", 12.5, 12.8}}, settings()).size(), 1u);
    EXPECT_TRUE(addHoverActions({rest(10, 0.42, 0.41, button())}, {}, {{"hover", 12.51, 12.8}}, settings()).empty());
}

TEST(HoverActionsTest, ClickHereWithAndWithoutAFollowingClick)
{
    const auto words = say({{"click", 9.5}, {"here", 9.8}});
    const auto alone = addHoverActions({rest(10, 0.42, 0.41, button())}, {}, words, settings());
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(alone[0].text, "click");
    // A click on the button two seconds later is the step itself.
    EXPECT_TRUE(addHoverActions({rest(10, 0.42, 0.41, button())}, {clickAt(12, 0.45, 0.42, button())}, words,
                                settings())
                    .empty());
    // A click elsewhere within 4 s still cancels the spoken cue.
    EXPECT_TRUE(addHoverActions({rest(10, 0.42, 0.41, button())}, {clickAt(13, 0.9, 0.9)}, words, settings()).empty());
    // One after 4 s does not.
    EXPECT_EQ(addHoverActions({rest(10, 0.42, 0.41, button())}, {clickAt(14.5, 0.9, 0.9)}, words, settings()).size(),
              1u);
}

TEST(HoverActionsTest, RestNeedsACue)
{
    EXPECT_TRUE(addHoverActions({rest(10, 0.42, 0.41, button())}, {}, {}, settings()).empty());
    EXPECT_TRUE(addHoverActions({rest(10, 0.42, 0.41, button())}, {}, say({{"and", 9.5}, {"then", 9.8}}), settings())
                    .empty());
}

TEST(HoverActionsTest, CandidatesNeedPointingOrAClickableRole)
{
    const auto words = say({{"hover", 9.8}});
    UIElementInfo text = test::element("AXStaticText", "Price");
    text.frame = NormalizedRect{0.4, 0.4, 0.1, 0.05};
    EXPECT_TRUE(addHoverActions({rest(10, 0.42, 0.41, text, false)}, {}, words, settings()).empty());
    EXPECT_EQ(addHoverActions({rest(10, 0.42, 0.41, text, true)}, {}, words, settings()).size(), 1u);
    EXPECT_EQ(addHoverActions({rest(10, 0.42, 0.41, button(), false)}, {}, words, settings()).size(), 1u);
    EXPECT_TRUE(addHoverActions({rest(10, 1.2, 0.41, button())}, {}, words, settings()).empty()); // off the display
}

TEST(HoverActionsTest, RestRightAfterTypingIsSkipped)
{
    const std::vector<UserAction> typing{test::action(K::typing, 8, 9.9, std::nullopt, "abc")};
    const auto words = say({{"hover", 9.8}});
    EXPECT_TRUE(addHoverActions({rest(10, 0.42, 0.41, button())}, typing, words, settings()).empty());
    EXPECT_TRUE(addHoverActions({rest(10.05, 0.42, 0.41, button())}, typing, words, settings()).empty());
    EXPECT_EQ(addHoverActions({rest(10.15, 0.42, 0.41, button())}, typing, words, settings()).size(), 1u);
}

TEST(HoverActionsTest, LargeElementUsesLabelsAndDistance)
{
    UIElementInfo page = test::element("AXLink", "Article");
    page.frame = NormalizedRect{0, 0, 1, 0.5}; // area 0.5: not a usable frame
    const auto words = say({{"click", 9.8}});
    // The hover keeps its own place.
    const auto kept = addHoverActions({rest(10, 0.3, 0.3, page)}, {clickAt(16, 0.8, 0.8)}, words, settings());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].location, (NormalizedPoint{0.3, 0.3}));
    // A later click on the same label, or on (nearly) the same place, means the click is the step.
    EXPECT_TRUE(addHoverActions({rest(10, 0.3, 0.3, page)}, {clickAt(16, 0.8, 0.8, page)}, words, settings()).empty());
    EXPECT_TRUE(addHoverActions({rest(10, 0.3, 0.3, page)}, {clickAt(16, 0.31, 0.31)}, words, settings()).empty());
}

TEST(HoverActionsTest, CircleWithoutNarration)
{
    const NormalizedRect chart{0.2, 0.2, 0.3, 0.2};
    const auto found = addHoverActions({circle(12, chart, 10.0)}, {}, {}, settings());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].text, "circle");
    EXPECT_EQ(found[0].area, chart);
    EXPECT_EQ(found[0].start, 10.0);
    EXPECT_EQ(found[0].end, 12.0);
    EXPECT_EQ(found[0].location, chart.center());

    const auto named = addHoverActions({circle(12, chart, 10.0)}, {}, say({{"tooltip", 11.5}}), settings());
    ASSERT_EQ(named.size(), 1u);
    EXPECT_EQ(named[0].text, "hover");
}

TEST(HoverActionsTest, CircleStartsAfterAnEarlierAction)
{
    const NormalizedRect chart{0.2, 0.2, 0.3, 0.2};
    const std::vector<UserAction> key{test::action(K::key, 10.2, 10.5, std::nullopt, "↓")};
    const auto found = addHoverActions({circle(12, chart, 10.0)}, key, {}, settings());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_DOUBLE_EQ(found[0].start, 10.501);
}

TEST(HoverActionsTest, TwoCirclesOnOneLegendJoin)
{
    const NormalizedRect first{0.2, 0.2, 0.2, 0.2};
    const NormalizedRect second{0.25, 0.22, 0.2, 0.2};
    const auto joined = addHoverActions({circle(10, first, 9), circle(13, second, 12)}, {}, {}, settings());
    ASSERT_EQ(joined.size(), 1u);
    ASSERT_TRUE(joined[0].area);
    EXPECT_DOUBLE_EQ(joined[0].area->x, 0.2);
    EXPECT_DOUBLE_EQ(joined[0].area->y, 0.2);
    EXPECT_DOUBLE_EQ(joined[0].area->width, 0.25);
    EXPECT_DOUBLE_EQ(joined[0].area->height, 0.22);
    EXPECT_EQ(joined[0].end, 13);

    const auto apart = addHoverActions({circle(10, first, 9), circle(13, second, 12)}, {clickAt(11, 0.9, 0.9)}, {},
                                       settings());
    EXPECT_EQ(apart.size(), 2u);
}

TEST(HoverActionsTest, SecondRestOnTheSameButton)
{
    const auto words = say({{"hover", 9.8}, {"hover", 14.8}, {"hover", 20.8}});
    const auto dropped = addHoverActions({rest(10, 0.42, 0.41, button()), rest(15, 0.43, 0.41, button())}, {}, words,
                                         settings());
    EXPECT_EQ(dropped.size(), 1u);
    const auto separate = addHoverActions({rest(10, 0.42, 0.41, button()), rest(21, 0.43, 0.41, button())}, {}, words,
                                          settings());
    EXPECT_EQ(separate.size(), 2u);
}

TEST(HoverActionsTest, SameHoverTargetRules)
{
    UserAction a = test::action(K::point, 1);
    UserAction b = test::action(K::point, 2);
    a.location = {0.5, 0.5};
    b.location = {0.515, 0.5};
    EXPECT_TRUE(sameHoverTarget(a, b)); // close enough
    b.location = {0.53, 0.5};
    EXPECT_FALSE(sameHoverTarget(a, b));
    a.element = button("Price");
    b.element = button("Price", {0.1, 0.1, 0.1, 0.1});
    EXPECT_FALSE(sameHoverTarget(a, b)); // both framed: frames decide
    b.element->frame.reset();
    EXPECT_TRUE(sameHoverTarget(a, b)); // labels decide
    a.area = NormalizedRect{0.5, 0.5, 0.1, 0.1};
    b.element.reset();
    b.location = {0.615, 0.5};
    EXPECT_TRUE(sameHoverTarget(a, b)); // inside the area grown by 0.02
    b.location = {0.63, 0.5};
    EXPECT_FALSE(sameHoverTarget(a, b));
    b.area = NormalizedRect{0.58, 0.5, 0.1, 0.1}; // overlap 0.02 x 0.1 = 20 %, centre outside
    EXPECT_FALSE(sameHoverTarget(a, b));
    b.area = NormalizedRect{0.54, 0.5, 0.1, 0.1}; // overlap 60 %
    EXPECT_TRUE(sameHoverTarget(a, b));
}

TEST(HoverActionsTest, DifferentWindowsStaySeparate)
{
    UIElementInfo other = button();
    other.windowTitle = "Cart";
    const auto words = say({{"hover", 9.8}, {"hover", 11.8}});
    const auto found = addHoverActions({rest(10, 0.42, 0.41, button()), rest(12, 0.42, 0.41, other)}, {}, words,
                                       settings());
    EXPECT_EQ(found.size(), 2u);
}

} // namespace
} // namespace quorva
