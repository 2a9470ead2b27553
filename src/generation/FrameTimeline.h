#pragma once

#include <cstdint>
#include <vector>

namespace quorva {

// When each recorded frame was captured, with the two lookups generation
// makes: the frame on screen at a moment, and the frame that settled in a span.
struct FrameTimeline {
    std::vector<double> times; // seconds from the recording's start, ascending
    double duration = 0;       // when the last frame leaves the screen

    // The last frame whose time is at most `time`; 0 before the first frame
    // or without frames.
    std::int64_t frameIndex(double time) const;

    // The first frame starting after the one on screen at `from` and no later
    // than `to` that stays visible at least `minimumVisible` seconds within the
    // span; else the one visible longest (the later on a tie); else the frame
    // on screen at `from`.
    std::int64_t settledFrame(double from, double to, double minimumVisible) const;

    friend bool operator==(const FrameTimeline&, const FrameTimeline&) = default;
};

} // namespace quorva
