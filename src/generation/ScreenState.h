#pragma once

#include "generation/FingerprintStore.h"
#include "generation/FrameTimeline.h"

#include <cstdint>
#include <vector>

namespace quorva {

// A run of consecutive frames that all look like the run's first frame.
struct ScreenState {
    std::int64_t first = 0;
    std::int64_t last = 0;
    double start = 0;              // time of the first frame
    double end = 0;                // next state's start, or the duration; never before start
    std::int64_t representative = 0; // the frame on screen longest (the later on a tie)

    friend bool operator==(const ScreenState&, const ScreenState&) = default;
};

// Cuts the frames into screen states: a state ends when at least `threshold`
// of the fingerprint's pixels differ from its first frame.
std::vector<ScreenState> screenStates(const FingerprintStore& fingerprints, const FrameTimeline& timeline,
                                      double threshold);

} // namespace quorva

template <>
struct std::hash<quorva::ScreenState> {
    std::size_t operator()(const quorva::ScreenState& state) const noexcept;
};
