#include "generation/ScreenState.h"

#include "model/Hasher.h"

#include <algorithm>

namespace quorva {

namespace {

ScreenState closeState(const FrameTimeline& timeline, std::int64_t first, std::int64_t last, double spanEnd)
{
    const auto& times = timeline.times;
    const auto count = static_cast<std::int64_t>(times.size());
    ScreenState state;
    state.first = first;
    state.last = last;
    state.start = times[first];
    state.end = std::max(times[first], spanEnd);
    double longest = -1;
    for (std::int64_t k = first; k <= last; ++k) {
        const double next = k + 1 < count ? times[k + 1] : timeline.duration;
        const double onScreen = std::max(0.0, std::min(spanEnd, next) - times[k]);
        if (onScreen >= longest) {
            longest = onScreen;
            state.representative = k;
        }
    }
    return state;
}

} // namespace

std::vector<ScreenState> screenStates(const FingerprintStore& fingerprints, const FrameTimeline& timeline,
                                      double threshold)
{
    const std::int64_t n = std::min(static_cast<std::int64_t>(timeline.times.size()), fingerprints.frameCount());
    std::vector<ScreenState> states;
    if (n <= 0)
        return states;
    std::int64_t first = 0;
    for (std::int64_t i = 1; i < n; ++i) {
        if (fingerprints.difference(first, i).changedFraction >= threshold) {
            states.push_back(closeState(timeline, first, i - 1, timeline.times[i]));
            first = i;
        }
    }
    states.push_back(closeState(timeline, first, n - 1, timeline.duration));
    return states;
}

} // namespace quorva

std::size_t std::hash<quorva::ScreenState>::operator()(const quorva::ScreenState& state) const noexcept
{
    quorva::Hasher hasher;
    hasher.combine(state.first);
    hasher.combine(state.last);
    hasher.combine(state.start);
    hasher.combine(state.end);
    hasher.combine(state.representative);
    return static_cast<std::size_t>(hasher.finalize());
}
