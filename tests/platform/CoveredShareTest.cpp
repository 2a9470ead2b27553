// How much of a window others cover, which decides whether the record
// picker can take its picture without a compositor.

#include "platform/X11RecordPickerSource.h"

#include <gtest/gtest.h>

namespace quorva {
namespace {

TEST(CoveredShare, CountsWhatTheWindowsAboveCover)
{
    const ScreenRect window{100, 100, 400, 300};
    struct Case {
        const char* what;
        std::vector<ScreenRect> above;
        double share;
    };
    const Case cases[] = {
        {"nothing above", {}, 0},
        {"a window elsewhere", {{600, 100, 300, 300}}, 0},
        {"a window over all of it", {{0, 0, 1920, 1080}}, 1},
        {"its left half", {{0, 0, 300, 1080}}, 0.5},
        {"two windows over the same quarter count once", {{100, 100, 200, 150}, {100, 100, 200, 150}}, 0.25},
        {"two quarters", {{100, 100, 200, 150}, {300, 250, 200, 150}}, 0.5},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(coveredShare(window, c.above), c.share, 1e-9) << c.what;
    EXPECT_EQ(coveredShare({0, 0, 0, 0}, {{0, 0, 10, 10}}), 0) << "a window without a size";
}

TEST(CoveredShare, AQuarterCoveredStillGetsItsPicture)
{
    const ScreenRect window{0, 0, 800, 600};
    EXPECT_LE(coveredShare(window, {{0, 0, 400, 300}}), kMostCoveredForAPicture);
    EXPECT_GT(coveredShare(window, {{0, 0, 400, 310}}), kMostCoveredForAPicture);
}

} // namespace
} // namespace quorva
