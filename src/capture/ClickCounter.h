#pragma once

#include "model/NormalizedPoint.h"
#include "model/TimelineEvent.h"

#include <cstdint>
#include <optional>

namespace quorva {

// Counts the presses of a multiple click ourselves, since X reports none: a
// press of the same button less than `interval` seconds after the previous
// one and less than `distance` (of the display, Euclidean) away continues the
// series. The timings are those generation uses to recognise a double click.
class ClickCounter {
public:
    static constexpr double kInterval = 0.8;
    static constexpr double kDistance = 0.01;

    // `interval`: the desktop's double-click interval in seconds, when known.
    explicit ClickCounter(double interval = kInterval) : interval_(interval > 0 ? interval : kInterval) {}

    // The click count of a press (1 for a single press, 2 for the second...).
    std::int64_t press(MouseButton button, double time, NormalizedPoint location);

private:
    std::optional<MouseButton> button_;
    double time_ = 0;
    NormalizedPoint location_;
    std::int64_t count_ = 0;
    double interval_ = kInterval;
};

} // namespace quorva
