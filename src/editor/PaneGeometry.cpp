#include "editor/PaneGeometry.h"

#include <algorithm>
#include <cmath>

namespace quorva::panegeometry {

double lensDiameter(std::string_view code)
{
    if (code == "S")
        return 110;
    if (code == "L")
        return 200;
    return 150;
}

QSizeF stagePictureSize(const Step& step, QSizeF pixelSize, double padding, QSizeF area)
{
    double w = std::max(pixelSize.width(), 1.0);
    double h = std::max(pixelSize.height(), 1.0);
    if (step.zoom && *step.zoom > 1) {
        w /= *step.zoom;
        h /= *step.zoom;
    } else if (step.cropEnabled && step.crop && step.crop->width > 0 && step.crop->height > 0) {
        w *= step.crop->width;
        h *= step.crop->height;
    }
    const double aspect = w / h;
    const double availableWidth = std::max(area.width() - 2 * padding, 100.0);
    const double availableHeight = std::max(area.height() - 2 * padding, 80.0);
    const double width = std::min(availableHeight * aspect, availableWidth);
    return {width, width / aspect};
}

QPointF frameToView(const Step& step, QPointF frame)
{
    const auto visible = step.visibleRect();
    if (!visible || visible->width <= 0 || visible->height <= 0)
        return frame;
    return {(frame.x() - visible->x) / visible->width, (frame.y() - visible->y) / visible->height};
}

QPointF viewToFrame(const Step& step, QPointF view)
{
    const auto visible = step.visibleRect();
    if (!visible)
        return view;
    return {view.x() * visible->width + visible->x, view.y() * visible->height + visible->y};
}

QPointF lensFrameCenter(const Step& step)
{
    if (step.lensCenter)
        return {step.lensCenter->x, step.lensCenter->y};
    if (!step.annotations.empty() && step.annotations.front().targetRect) {
        const auto& r = *step.annotations.front().targetRect;
        return {r.x + r.width / 2, r.y + r.height / 2};
    }
    return {0.5, 0.5};
}

std::optional<QPointF> lensViewCenter(const Step& step)
{
    const QPointF v = frameToView(step, lensFrameCenter(step));
    // A centre put on an edge of a zoomed view comes back from frame space a
    // rounding step outside it (1.0000000000000002): still on the edge.
    constexpr double kRounding = 1e-9;
    const auto inside = [](double c) { return std::isfinite(c) && c >= -kRounding && c <= 1 + kRounding; };
    if (!inside(v.x()) || !inside(v.y()))
        return std::nullopt;
    return QPointF(std::clamp(v.x(), 0.0, 1.0), std::clamp(v.y(), 0.0, 1.0));
}

double lensSize(const Lens& lens, QSizeF picture, double resize)
{
    const double base = lens.customFraction > 0 ? lens.customFraction * picture.width() : lens.diameter;
    const double upper = std::max(0.95 * std::min(picture.width(), picture.height()), 56.0);
    return std::min(upper, std::max(base + resize, 56.0));
}

QPointF lensPosition(QPointF center, QSizeF picture, QPointF offset)
{
    return {std::clamp(center.x() * picture.width() + offset.x(), 0.0, std::max(picture.width(), 0.0)),
            std::clamp(center.y() * picture.height() + offset.y(), 0.0, std::max(picture.height(), 0.0))};
}

QPointF lensMoveEnd(QPointF center, QSizeF picture, QPointF translation)
{
    const QPointF at = lensPosition(center, picture, translation);
    return {at.x() / std::max(picture.width(), 1.0), at.y() / std::max(picture.height(), 1.0)};
}

double lensResizeEnd(const Lens& lens, QSizeF picture, QPointF translation)
{
    return lensSize(lens, picture, translation.x() + translation.y()) / std::max(picture.width(), 1.0);
}

QPointF navigatorGrab(QPointF start, const QRectF& frame)
{
    return frame.contains(start) ? start - frame.center() : QPointF();
}

QPointF navigatorCenter(QPointF location, QPointF grab, QSizeF map)
{
    return {(location.x() - grab.x()) / std::max(map.width(), 1.0),
            (location.y() - grab.y()) / std::max(map.height(), 1.0)};
}

QRectF navigatorFrame(const NormalizedRect& rect, QSizeF map)
{
    return {rect.x * map.width(), rect.y * map.height(), rect.width * map.width(), rect.height * map.height()};
}

} // namespace quorva::panegeometry
