#include "generation/FrameTimeline.h"

#include <algorithm>

namespace quorva {

std::int64_t FrameTimeline::frameIndex(double time) const
{
    // First frame later than `time`; the one before it is on screen.
    const auto after = std::upper_bound(times.begin(), times.end(), time);
    if (after == times.begin())
        return 0;
    return static_cast<std::int64_t>(after - times.begin()) - 1;
}

namespace {

// A screen that never rests (a spinner, a progress bar) gives a frame at every
// capture tick, each shown as long as the next, give or take the timer's few
// milliseconds. Visible times this close are the same, and the later frame
// wins: it shows what the action did, the first ones may show the screen
// before the application reacted.
constexpr double kSameVisibleTime = 0.02;

} // namespace

std::int64_t FrameTimeline::settledFrame(double from, double to, double minimumVisible) const
{
    const std::int64_t start = frameIndex(from);
    const auto count = static_cast<std::int64_t>(times.size());
    std::int64_t best = -1;
    double bestVisible = 0;
    for (std::int64_t i = start + 1; i < count && times[i] <= to; ++i) {
        const double next = i + 1 < count ? times[i + 1] : duration;
        const double visible = std::max(0.0, std::min(to, next) - times[i]);
        if (visible >= minimumVisible)
            return i;
        if (best < 0 || visible >= bestVisible - kSameVisibleTime) {
            best = i;
            bestVisible = std::max(bestVisible, visible);
        }
    }
    return best < 0 ? start : best;
}

} // namespace quorva
