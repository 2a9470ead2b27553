// Which changes of a control count between two moments.

#include "platform/ControlChanges.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace quorva {
namespace {

struct BetweenCase {
    const char* name;
    const char* asked;
    double from;
    double to;
    bool changed;
};

void PrintTo(const BetweenCase& c, std::ostream* out)
{
    *out << c.name;
}

class ControlChangesBetween : public ::testing::TestWithParam<BetweenCase> {};

TEST_P(ControlChangesBetween, OnlyTheControlsOwnChangesInTheSpanCount)
{
    ControlChanges changes;
    changes.note(":1.5/a/box", 10.0);
    changes.note(":1.5/a/slider", 12.0);
    changes.note(":1.5/a/box", 20.0);
    const BetweenCase& c = GetParam();
    EXPECT_EQ(changes.changedBetween(c.asked, c.from, c.to), c.changed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ControlChangesBetween,
    ::testing::Values(BetweenCase{"AChangeInsideTheSpan", ":1.5/a/box", 9.5, 11.0, true},
                      BetweenCase{"TheSpansEndsCount", ":1.5/a/box", 10.0, 10.0, true},
                      BetweenCase{"NoChangeInTheSpan", ":1.5/a/box", 10.5, 19.5, false},
                      BetweenCase{"AnotherControlsChangeDoesNotCount", ":1.5/a/box", 11.0, 13.0, false},
                      BetweenCase{"TheSamePathOfAnotherApplicationDoesNotCount", ":1.6/a/box", 9.0, 21.0, false},
                      BetweenCase{"ALaterChangeOfTheSameControl", ":1.5/a/box", 19.0, 21.0, true}));

TEST(ControlChanges, AFloodOfChangesKeepsTheLatest)
{
    ControlChanges changes;
    changes.note(":1.5/a/box", 1.0);
    for (int i = 0; i < 10000; ++i)
        changes.note(":1.5/a/clock", 2.0 + i * 0.001);
    changes.note(":1.5/a/box", 30.0);
    EXPECT_FALSE(changes.changedBetween(":1.5/a/box", 0.0, 1.5)) << "the oldest went to bound the memory";
    EXPECT_TRUE(changes.changedBetween(":1.5/a/box", 29.0, 31.0));
    EXPECT_TRUE(changes.changedBetween(":1.5/a/clock", 11.9, 12.0));
}

// What a switch or check box was told turned to: the last on or off told in
// the span; a value's change tells none.
TEST(ControlChangesTurned, TheLastOnOrOffToldInTheSpan)
{
    ControlChanges changes;
    changes.note(":1.5/a/switch", 10.0, true);
    changes.note(":1.5/a/switch", 10.2, false);
    changes.note(":1.5/a/slider", 11.0);
    changes.note(":1.5/a/switch", 20.0, true);
    EXPECT_EQ(changes.turnedBetween(":1.5/a/switch", 9.0, 10.1), true);
    EXPECT_EQ(changes.turnedBetween(":1.5/a/switch", 9.0, 11.0), false);
    EXPECT_EQ(changes.turnedBetween(":1.5/a/switch", 19.0, 21.0), true);
    EXPECT_EQ(changes.turnedBetween(":1.5/a/switch", 12.0, 19.0), std::nullopt);
    EXPECT_EQ(changes.turnedBetween(":1.5/a/slider", 9.0, 21.0), std::nullopt);
    EXPECT_TRUE(changes.changedBetween(":1.5/a/slider", 9.0, 21.0));
}

} // namespace
} // namespace quorva
