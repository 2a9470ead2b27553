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
        if (best < 0 || visible >= bestVisible) {
            best = i;
            bestVisible = visible;
        }
    }
    return best < 0 ? start : best;
}

} // namespace quorva
