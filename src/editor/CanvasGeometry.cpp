#include "editor/CanvasGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quorva::canvas {

namespace {

double vectorLength(QPointF v)
{
    return std::hypot(v.x(), v.y());
}

} // namespace

double SizeRange::clamp(double value) const
{
    if (!std::isfinite(value))
        return min;
    return std::clamp(value, min, max);
}

RenderLayout editorLayout(const Step& step, QSizeF sourceSize)
{
    return RenderLayout::make(step, sourceSize);
}

CanvasSpace CanvasSpace::make(const Step& step, QSizeF sourceSize, double viewWidth)
{
    CanvasSpace space;
    space.layout = editorLayout(step, sourceSize);
    space.viewScale = viewWidth / std::max(1.0, space.layout.canvasSize.width());
    return space;
}

QPointF CanvasSpace::viewPoint(const NormalizedPoint& p) const
{
    const double s = viewScale;
    return {layout.scale * s * (p.x * layout.full.width() - layout.crop.left()) + layout.imageRect.left() * s,
            layout.scale * s * (p.y * layout.full.height() - layout.crop.top()) + layout.imageRect.top() * s};
}

NormalizedPoint CanvasSpace::normalizedPoint(QPointF view) const
{
    const double s = viewScale > 0 ? viewScale : 1;
    const double scale = layout.scale > 0 ? layout.scale : 1;
    return {(layout.crop.left() + (view.x() / s - layout.imageRect.left()) / scale) / std::max(1.0, layout.full.width()),
            (layout.crop.top() + (view.y() / s - layout.imageRect.top()) / scale) / std::max(1.0, layout.full.height())};
}

QRectF viewBounds(const UserAnnotation& drawing, const CanvasSpace& space)
{
    if (drawing.points.empty())
        return {};
    const QPointF first = space.viewPoint(drawing.points.front());
    switch (drawing.kind) {
    case UserAnnotation::Kind::text:
        return ScreenshotRenderer::textBounds(drawing, first, space.markUnit());
    case UserAnnotation::Kind::stepMarker: {
        const double r = drawing.size.value_or(UserAnnotation::defaultCounterSize) * space.markUnit();
        return {first.x() - r, first.y() - r, 2 * r, 2 * r};
    }
    default: break;
    }
    double minX = first.x(), maxX = first.x(), minY = first.y(), maxY = first.y();
    for (const auto& point : drawing.points) {
        const QPointF v = space.viewPoint(point);
        minX = std::min(minX, v.x());
        maxX = std::max(maxX, v.x());
        minY = std::min(minY, v.y());
        maxY = std::max(maxY, v.y());
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

double distanceToSegment(QPointF p, QPointF a, QPointF b)
{
    const QPointF ab = b - a;
    const double l = QPointF::dotProduct(ab, ab);
    QPointF nearest = a;
    if (l > 0) {
        const double t = std::clamp(QPointF::dotProduct(p - a, ab) / l, 0.0, 1.0);
        nearest = a + t * ab;
    }
    return vectorLength(p - nearest);
}

bool hitTestDrawing(const UserAnnotation& drawing, const CanvasSpace& space, QPointF p)
{
    if (drawing.tail && !drawing.points.empty()
        && distanceToSegment(p, space.viewPoint(drawing.points.front()), space.viewPoint(*drawing.tail))
               < kStrokeTolerance)
        return true;
    using Kind = UserAnnotation::Kind;
    switch (drawing.kind) {
    case Kind::freehand:
        for (std::size_t i = 1; i < drawing.points.size(); ++i)
            if (distanceToSegment(p, space.viewPoint(drawing.points[i - 1]), space.viewPoint(drawing.points[i]))
                < kStrokeTolerance)
                return true;
        return false;
    case Kind::line:
    case Kind::arrow:
        return drawing.points.size() >= 2
               && distanceToSegment(p, space.viewPoint(drawing.points[0]), space.viewPoint(drawing.points[1]))
                      < kStrokeTolerance;
    case Kind::stepMarker:
    case Kind::text:
    case Kind::redact:
        if (drawing.points.empty())
            return false;
        return viewBounds(drawing, space)
            .adjusted(-kBoundsTolerance, -kBoundsTolerance, kBoundsTolerance, kBoundsTolerance)
            .contains(p);
    case Kind::box:
    case Kind::circle:
    case Kind::square: {
        if (drawing.points.empty())
            return false;
        const QRectF b = viewBounds(drawing, space);
        if (!b.adjusted(-kShapeOutside, -kShapeOutside, kShapeOutside, kShapeOutside).contains(p))
            return false;
        const auto fill = drawing.effectiveFill();
        if (fill == UserAnnotation::Fill::tinted || fill == UserAnnotation::Fill::solid)
            return true;
        if (b.width() < kSmallShape || b.height() < kSmallShape)
            return true;
        const QRectF inner = b.adjusted(kShapeInside, kShapeInside, -kShapeInside, -kShapeInside);
        return !inner.contains(p);
    }
    }
    return false;
}

std::optional<std::size_t> topmostHit(const std::vector<UserAnnotation>& drawings, const CanvasSpace& space,
                                      QPointF p)
{
    for (std::size_t i = drawings.size(); i-- > 0;)
        if (hitTestDrawing(drawings[i], space, p))
            return i;
    return std::nullopt;
}

std::vector<PlacedHandle> handles(const UserAnnotation& drawing, const CanvasSpace& space)
{
    using Kind = UserAnnotation::Kind;
    std::vector<PlacedHandle> list;
    switch (drawing.kind) {
    case Kind::line:
    case Kind::arrow:
        for (int i = 0; i < 2 && i < int(drawing.points.size()); ++i)
            list.push_back({Handle::point(i), space.viewPoint(drawing.points[std::size_t(i)])});
        break;
    case Kind::stepMarker:
    case Kind::text:
        if (drawing.points.empty())
            break;
        list.push_back({Handle::size(), viewBounds(drawing, space).bottomRight() + QPointF(kHandleOffset, kHandleOffset)});
        if (drawing.tail)
            list.push_back({Handle::tail(), space.viewPoint(*drawing.tail)});
        break;
    case Kind::box:
    case Kind::circle:
    case Kind::square:
    case Kind::redact: {
        if (drawing.points.empty())
            break;
        const QRectF b = viewBounds(drawing, space);
        const auto at = [&](int h, int v) {
            const double x = h < 0 ? b.left() : h > 0 ? b.right() : b.center().x();
            const double y = v < 0 ? b.top() : v > 0 ? b.bottom() : b.center().y();
            return PlacedHandle{Handle::edge(h, v), QPointF(x, y)};
        };
        for (auto [h, v] : {std::pair{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}})
            list.push_back(at(h, v));
        break;
    }
    case Kind::freehand: break;
    }
    return list;
}

std::optional<PlacedHandle> handleAt(const UserAnnotation& drawing, const CanvasSpace& space, QPointF p)
{
    for (const auto& placed : handles(drawing, space))
        if (vectorLength(placed.position - p) < kHandleReach)
            return placed;
    return std::nullopt;
}

QPointF snapDrawingPoint(UserAnnotation::Kind kind, QPointF start, QPointF current, bool shift, bool drawing)
{
    const QPointF d = current - start;
    using Kind = UserAnnotation::Kind;
    if (kind == Kind::line || kind == Kind::arrow) {
        if (!shift)
            return current;
        const double step = std::numbers::pi / 4;
        const double t = ScreenshotRenderer::roundHalfAway(std::atan2(d.y(), d.x()) / step) * step;
        const double r = vectorLength(d);
        return start + QPointF(r * std::cos(t), r * std::sin(t));
    }
    if ((kind == Kind::circle || kind == Kind::square) && drawing) {
        const double side = std::max(std::abs(d.x()), std::abs(d.y()));
        return start + QPointF(d.x() < 0 ? -side : side, d.y() < 0 ? -side : side);
    }
    return current;
}

UserAnnotation resizeDrawing(const UserAnnotation& original, const PlacedHandle& grabbed, QPointF pressedAt,
                             QPointF pointer, const CanvasSpace& space, bool shift)
{
    UserAnnotation result = original;
    // Where the handle itself now is: moved as far as the pointer moved.
    const QPointF q = grabbed.position + (pointer - pressedAt);
    const Handle& handle = grabbed.handle;
    switch (handle.kind) {
    case Handle::Kind::point: {
        if (original.points.size() != 2 || (handle.a != 0 && handle.a != 1))
            break;
        const std::size_t i = std::size_t(handle.a);
        const QPointF other = space.viewPoint(original.points[1 - i]);
        result.points[i] = space.normalizedPoint(snapDrawingPoint(original.kind, other, q, shift, false));
        break;
    }
    case Handle::Kind::edge: {
        if (original.points.size() != 2)
            break;
        const QPointF p0 = space.viewPoint(original.points[0]);
        const QPointF p1 = space.viewPoint(original.points[1]);
        double minX = std::min(p0.x(), p1.x()), maxX = std::max(p0.x(), p1.x());
        double minY = std::min(p0.y(), p1.y()), maxY = std::max(p0.y(), p1.y());
        if (handle.a < 0)
            minX = std::min(maxX - kMinimumSide, q.x());
        if (handle.a > 0)
            maxX = std::max(q.x(), minX + kMinimumSide);
        if (handle.b < 0)
            minY = std::min(maxY - kMinimumSide, q.y());
        if (handle.b > 0)
            maxY = std::max(q.y(), minY + kMinimumSide);
        result.points = {space.normalizedPoint({minX, minY}), space.normalizedPoint({maxX, maxY})};
        break;
    }
    case Handle::Kind::tail:
        result.tail = space.normalizedPoint(q);
        break;
    case Handle::Kind::size: {
        if (original.points.empty())
            break;
        const QPointF c = space.viewPoint(original.points.front());
        if (original.kind == UserAnnotation::Kind::stepMarker) {
            const double base = vectorLength(grabbed.position - c);
            const double unit = std::max(0.01, space.markUnit());
            const double size = base > 0.01 ? original.effectiveSize() * vectorLength(q - c) / base
                                            : vectorLength(q - c) / (std::numbers::sqrt2 * unit);
            result.size = kCounterSizeRange.clamp(ScreenshotRenderer::roundHalfAway(size));
        } else if (original.kind == UserAnnotation::Kind::text) {
            const QRectF b = ScreenshotRenderer::textBounds(original, c, space.markUnit());
            const double base = grabbed.position.y() - b.top();
            double r = base > 1 ? (q.y() - b.top()) / base : (q.y() - b.top()) / std::max(1.0, b.height());
            r = std::max(r, 0.3);
            result.size = kTextSizeRange.clamp(ScreenshotRenderer::roundHalfAway(r * original.effectiveSize()));
        }
        break;
    }
    }
    return result;
}

UserAnnotation movedDrawing(const UserAnnotation& original, QPointF delta, const CanvasSpace& space)
{
    UserAnnotation result = original;
    for (auto& point : result.points)
        point = space.normalizedPoint(space.viewPoint(point) + delta);
    if (result.tail)
        result.tail = space.normalizedPoint(space.viewPoint(*result.tail) + delta);
    return result;
}

bool labelHit(const Step& step, const CanvasSpace& space, QPointF p)
{
    const auto frame = ScreenshotRenderer::calloutFrame(step, space.layout);
    if (!frame || space.viewScale <= 0)
        return false;
    const QPointF layoutPoint = p / space.viewScale;
    return frame->adjusted(-kLabelTolerance, -kLabelTolerance, kLabelTolerance, kLabelTolerance).contains(layoutPoint);
}

std::optional<EditorFrame> textEditorFrame(const UserAnnotation& text, const CanvasSpace& space)
{
    if (text.points.empty())
        return std::nullopt;
    const double m = space.markUnit();
    const QPointF anchor = space.viewPoint(text.points.front());
    const double f = std::max(11.0, text.size.value_or(UserAnnotation::defaultTextSize) * m);
    const double w = std::max(160.0, ScreenshotRenderer::textBounds(text, anchor, m).width() + 60);
    const double h = std::max(24.0, 1.9 * f);
    return EditorFrame{QRectF(anchor.x(), anchor.y() - h / 2, w, h), f, 7};
}

EditorFrame labelEditorFrame(const QRectF& pill, const CanvasSpace& space)
{
    const double m = space.markUnit();
    const QRectF r(pill.topLeft() * space.viewScale, pill.size() * space.viewScale);
    const double w = std::max(180.0, r.width() + 60);
    const double h = std::max(26.0, r.height());
    return EditorFrame{QRectF(r.left(), r.center().y() - h / 2, w, h), std::max(11.0, 12 * m), 8 * m};
}

QPointF deleteButtonCenter(const QRectF& bounds, double viewWidth)
{
    double x = bounds.right() + 16;
    if (x > viewWidth - 12)
        x = viewWidth - 12;
    double y = bounds.top() - 16;
    if (y <= 12)
        y = 12;
    return {x, y};
}

} // namespace quorva::canvas
