#include "capture/CircleGesture.h"

#include <algorithm>
#include <cmath>

namespace quorva {

std::optional<ScreenRect> boundingBox(const std::vector<PointerPoint>& points)
{
    if (points.empty())
        return std::nullopt;
    double minX = points.front().x, maxX = minX, minY = points.front().y, maxY = minY;
    for (const auto& p : points) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return ScreenRect{minX, minY, maxX - minX, maxY - minY};
}

std::optional<ScreenRect> circleBounds(const std::vector<PointerPoint>& points, double minimumSize, double minimumTurn)
{
    if (points.size() < 8)
        return std::nullopt;
    const auto box = boundingBox(points);
    const double longer = std::max(box->width, box->height);
    if (longer < minimumSize)
        return std::nullopt;

    double length = 0;
    double turn = 0;
    std::optional<double> heading;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const double dx = points[i].x - points[i - 1].x;
        const double dy = points[i].y - points[i - 1].y;
        const double segment = std::hypot(dx, dy);
        length += segment;
        if (segment < 2.0)
            continue;
        const double next = std::atan2(dy, dx);
        if (heading) {
            double change = next - *heading;
            while (change > std::numbers::pi)
                change -= 2 * std::numbers::pi;
            while (change < -std::numbers::pi)
                change += 2 * std::numbers::pi;
            turn += change;
        }
        heading = next;
    }
    if (length < 2.5 * longer || std::abs(turn) < minimumTurn || std::min(box->width, box->height) < 0.25 * longer)
        return std::nullopt;
    return box;
}

} // namespace quorva
