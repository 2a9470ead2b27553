// Which arrival time a focus signal handled late gets.

#include "platform/FocusSignalStamps.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace quorva {
namespace {

struct StampedSignal {
    const char* sender;
    const char* path;
    double time;
};

struct ArrivalCase {
    const char* name;
    std::vector<StampedSignal> stamped;
    StampedSignal handled; // the signal being handled, and when
    double expected;
    double latestAfter; // the latest stamp left once it was handled (-1: none)
};

void PrintTo(const ArrivalCase& c, std::ostream* out)
{
    *out << c.name;
}

class FocusSignalArrival : public ::testing::TestWithParam<ArrivalCase> {};

TEST_P(FocusSignalArrival, HandledSignalTakesTheStampOfItsArrival)
{
    const ArrivalCase& c = GetParam();
    FocusSignalStamps stamps;
    for (const auto& s : c.stamped)
        stamps.note(s.sender, s.path, s.time);
    EXPECT_DOUBLE_EQ(stamps.arrival(c.handled.sender, c.handled.path, c.handled.time), c.expected);
    EXPECT_DOUBLE_EQ(stamps.latest(), c.latestAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FocusSignalArrival,
    ::testing::Values(
        ArrivalCase{"StampOfTheSameObjectIsUsed", {{":1.5", "/a/1", 10.0}}, {":1.5", "/a/1", 11.5}, 10.0, -1},
        ArrivalCase{"NoStampKeepsTheHandlingTime", {}, {":1.5", "/a/1", 11.5}, 11.5, -1},
        ArrivalCase{"AnotherObjectsStampIsNotUsed", {{":1.5", "/a/2", 10.0}}, {":1.5", "/a/1", 11.5}, 11.5, 10.0},
        ArrivalCase{"AnotherApplicationsStampIsNotUsed", {{":1.6", "/a/1", 10.0}}, {":1.5", "/a/1", 11.5}, 11.5, 10.0},
        ArrivalCase{"StampAfterTheHandlingBelongsToALaterSignal", {{":1.5", "/a/1", 12.0}}, {":1.5", "/a/1", 11.5},
                    11.5, 12.0},
        ArrivalCase{"StampTooOldToBelongToItIsDropped", {{":1.5", "/a/1", 4.0}}, {":1.5", "/a/1", 41.5}, 41.5, -1},
        // A loaded machine held the accessibility thread up for seconds.
        ArrivalCase{"SignalHandledSecondsLateKeepsItsStamp", {{":1.5", "/a/1", 10.0}}, {":1.5", "/a/1", 18.0}, 10.0, -1},
        // Signals are handled in the order they came: one stamped before
        // the signal in hand was never handled.
        ArrivalCase{"StampsBeforeTheOneUsedGo",
                    {{":1.5", "/a/2", 9.0}, {":1.6", "/b/1", 9.5}, {":1.5", "/a/1", 10.0}, {":1.5", "/a/2", 10.5}},
                    {":1.5", "/a/1", 11.5},
                    10.0,
                    10.5},
        ArrivalCase{"TheEarliestOfTwoIsUsedTheOtherKept",
                    {{":1.5", "/a/1", 10.0}, {":1.5", "/a/1", 10.5}},
                    {":1.5", "/a/1", 11.5},
                    10.0,
                    10.5}),
    [](const ::testing::TestParamInfo<ArrivalCase>& info) { return std::string(info.param.name); });

// Each stamp is used once: the second of two signals about the same object
// gets the second arrival.
TEST(FocusSignalStamps, EachStampIsUsedOnce)
{
    FocusSignalStamps stamps;
    stamps.note(":1.5", "/a/1", 10.0);
    stamps.note(":1.5", "/a/1", 10.2);
    EXPECT_DOUBLE_EQ(stamps.arrival(":1.5", "/a/1", 11.0), 10.0);
    EXPECT_DOUBLE_EQ(stamps.arrival(":1.5", "/a/1", 11.0), 10.2);
    EXPECT_DOUBLE_EQ(stamps.arrival(":1.5", "/a/1", 11.0), 11.0);
}

// A stamp left behind by a signal that was never handled is not taken by
// a later signal of the same object: the stamps used in between cleared it.
TEST(FocusSignalStamps, AStampLeftBehindIsNotTakenByALaterSignalOfItsObject)
{
    FocusSignalStamps stamps;
    stamps.note(":1.5", "/a/1", 10.0); // never handled
    stamps.note(":1.5", "/a/2", 12.0);
    EXPECT_DOUBLE_EQ(stamps.arrival(":1.5", "/a/2", 12.1), 12.0);
    stamps.note(":1.5", "/a/1", 20.0);
    EXPECT_DOUBLE_EQ(stamps.arrival(":1.5", "/a/1", 20.1), 20.0);
}

// A signal handled before the watch stamped it (its thread ran late on a
// busy machine) takes its stamp when it comes: the stamp does not stay
// behind as a signal still waiting, while one of another object does.
TEST(FocusSignalStamps, StampOfASignalHandledBeforeItCameIsUsedUpWhenItComes)
{
    FocusSignalStamps stamps;
    EXPECT_DOUBLE_EQ(stamps.arrival(":1.5", "/a/1", 11.0), 11.0);
    stamps.note(":1.5", "/a/2", 11.1);
    stamps.note(":1.5", "/a/1", 11.2);
    EXPECT_EQ(stamps.earliestSince(10.0), std::optional<double>(11.1));
    EXPECT_DOUBLE_EQ(stamps.arrival(":1.5", "/a/2", 11.3), 11.1);
    EXPECT_EQ(stamps.earliestSince(10.0), std::nullopt) << "no signal is left waiting";
    stamps.note(":1.5", "/a/1", 11.4); // the next signal of the same object waits again
    EXPECT_EQ(stamps.earliestSince(10.0), std::optional<double>(11.4));
    EXPECT_EQ(stamps.earliestSince(11.5), std::nullopt) << "only stamps since the time asked about count";
}

} // namespace
} // namespace quorva
