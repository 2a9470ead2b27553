#pragma once

#include "platform/ScreenContent.h"

#include <numbers>
#include <optional>
#include <vector>

namespace quorva {

// A pointer position in global points.
struct PointerPoint {
    double x = 0;
    double y = 0;

    friend bool operator==(const PointerPoint&, const PointerPoint&) = default;
};

// The smallest rectangle holding every point; none for no points.
std::optional<ScreenRect> boundingBox(const std::vector<PointerPoint>& points);

// The bounding box of a drag path that circles something: at least 8 points,
// a box whose longer side is at least `minimumSize` and whose shorter side is
// at least a quarter of the longer, a path at least 2.5 times the longer
// side, and at least `minimumTurn` radians of turning. None otherwise.
std::optional<ScreenRect> circleBounds(const std::vector<PointerPoint>& points, double minimumSize = 18.0,
                                       double minimumTurn = 3 * std::numbers::pi / 2);

} // namespace quorva
