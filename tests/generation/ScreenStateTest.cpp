#include "generation/ScreenState.h"

#include "GenerationFixtures.h"

#include <gtest/gtest.h>

namespace quorva {
namespace {

// 1000 pixels a frame, so the threshold 0.004 is exactly 4 changed pixels.
FingerprintStore store(std::int64_t frames)
{
    return test::uniformStore(100, 10, frames, 50);
}

TEST(ScreenStatesTest, OneFrameGivesOneState)
{
    EXPECT_EQ(screenStates(store(1), test::timeline({0.5}, 3), 0.004),
              (std::vector<ScreenState>{{0, 0, 0.5, 3, 0}}));
    EXPECT_TRUE(screenStates(store(0), test::timeline({}, 3), 0.004).empty());
}

TEST(ScreenStatesTest, IdenticalFramesPickTheLongestShownAsRepresentative)
{
    // Gaps 1, 2, 2, 1: frames 1 and 2 tie, the later wins.
    const auto states = screenStates(store(4), test::timeline({0, 1, 3, 5}, 6), 0.004);
    EXPECT_EQ(states, (std::vector<ScreenState>{{0, 3, 0, 6, 2}}));
}

TEST(ScreenStatesTest, TheThresholdItselfStartsANewState)
{
    auto s = store(3);
    test::paintPixels(s, 1, 3, 200); // just below the threshold
    test::paintPixels(s, 2, 4, 200); // exactly the threshold
    const auto states = screenStates(s, test::timeline({0, 1, 2}, 4), 0.004);
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0], (ScreenState{0, 1, 0, 2, 1}));
    EXPECT_EQ(states[1], (ScreenState{2, 2, 2, 4, 2}));
}

TEST(ScreenStatesTest, FramesAreComparedWithTheStatesFirstFrame)
{
    // Frame 1 differs from frame 0 by half the threshold, frame 2 by all of
    // it, though frame 2 differs from frame 1 by only 2 pixels.
    auto s = store(3);
    test::paintPixels(s, 1, 2, 200);
    test::paintPixels(s, 2, 4, 200);
    const auto states = screenStates(s, test::timeline({0, 1, 2}, 3), 0.004);
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0].first, 0);
    EXPECT_EQ(states[0].last, 1);
    EXPECT_EQ(states[1].first, 2);
}

TEST(ScreenStatesTest, OnlyFramesWithBothTimeAndFingerprintCount)
{
    EXPECT_EQ(screenStates(store(2), test::timeline({0, 1, 2, 3}, 4), 0.004),
              (std::vector<ScreenState>{{0, 1, 0, 4, 1}}));
    EXPECT_EQ(screenStates(store(5), test::timeline({0, 1}, 4), 0.004),
              (std::vector<ScreenState>{{0, 1, 0, 4, 1}}));
}

TEST(ScreenStatesTest, ALastStateAfterTheDurationEndsAtItsStart)
{
    auto s = store(2);
    test::paintPixels(s, 1, 100, 200);
    const auto states = screenStates(s, test::timeline({0, 5}, 4), 0.004);
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[1].start, 5);
    EXPECT_EQ(states[1].end, 5);
    EXPECT_EQ(std::hash<ScreenState>{}(states[1]), std::hash<ScreenState>{}(ScreenState{1, 1, 5, 5, 1}));
}

} // namespace
} // namespace quorva
