// Which gains of focus are one change told again.

#include "platform/FocusRepeats.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace quorva {
namespace {

struct Gain {
    const char* object;
    double arrival;
    bool repeat; // expected: the same change told again
};

struct RepeatCase {
    const char* name;
    std::vector<Gain> gains;
};

void PrintTo(const RepeatCase& c, std::ostream* out)
{
    *out << c.name;
}

class FocusRepeatsTable : public ::testing::TestWithParam<RepeatCase> {};

TEST_P(FocusRepeatsTable, OnlyTheSameChangeToldAgainIsARepeat)
{
    FocusRepeats repeats;
    int n = 0;
    for (const Gain& gain : GetParam().gains) {
        EXPECT_EQ(repeats.repeats(gain.object, gain.arrival), gain.repeat)
            << "gain " << n << " (" << gain.object << " at " << gain.arrival << ")";
        ++n;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FocusRepeatsTable,
    ::testing::Values(
        RepeatCase{"TheFirstGainIsTold", {{":1.5/a/1", 10.0, false}}},
        // GTK and Qt: the state change, then the older focus event, both stamped alike.
        RepeatCase{"StateChangeAndFocusEventOfOneChange", {{":1.5/a/1", 10.0, false}, {":1.5/a/1", 10.0, true}}},
        // GTK 4 sends its state change twice, a few milliseconds apart, each with its focus event.
        RepeatCase{"GtkFoursChangeSentTwice",
                   {{":1.5/a/1", 10.000, false}, {":1.5/a/1", 10.000, true}, {":1.5/a/1", 10.007, true},
                    {":1.5/a/1", 10.007, true}}},
        // The field left and come back to: a change of its own.
        RepeatCase{"TheSameObjectFocusedAgainLaterIsTold", {{":1.5/a/1", 10.0, false}, {":1.5/a/1", 10.6, false}}},
        RepeatCase{"AnotherObjectBetweenIsTold",
                   {{":1.5/a/1", 10.0, false}, {":1.5/a/2", 10.01, false}, {":1.5/a/1", 10.02, false}}},
        RepeatCase{"TheSamePathInAnotherApplicationIsTold", {{":1.5/a/1", 10.0, false}, {":1.6/a/1", 10.0, false}}},
        // Measured from the change first told: a stream of gains is told now and then.
        RepeatCase{"AStreamOfGainsIsToldNowAndThen",
                   {{":1.5/a/1", 10.0, false}, {":1.5/a/1", 10.08, true}, {":1.5/a/1", 10.16, false},
                    {":1.5/a/1", 10.2, true}}},
        // A stamp that came late for the signal before it: still the same change.
        RepeatCase{"AnArrivalJustBeforeTheOneToldIsTheSameChange",
                   {{":1.5/a/1", 10.05, false}, {":1.5/a/1", 10.0, true}}}));

} // namespace
} // namespace quorva
