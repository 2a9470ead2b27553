#include "document/RenderGeometry.h"

#include "document/RenderFonts.h"

#include <algorithm>
#include <cmath>

namespace quorva::ScreenshotRenderer {

namespace {

bool finite(const NormalizedRect& r)
{
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

bool finite(const QRectF& r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

} // namespace

QPointF Mapper::point(const NormalizedPoint& p) const
{
    return {(p.x * full.width() - crop.left()) * scale + origin.x(),
            (p.y * full.height() - crop.top()) * scale + origin.y()};
}

QRectF Mapper::rect(const NormalizedRect& r) const
{
    const QPointF a = point({r.x, r.y});
    const QPointF b = point({r.x + r.width, r.y + r.height});
    return QRectF(a, QSizeF(b.x() - a.x(), b.y() - a.y()));
}

double roundHalfAway(double value)
{
    return std::round(value);
}

QRectF cropRect(const Step& step, QSizeF full)
{
    const QRectF whole(0, 0, full.width(), full.height());
    const std::optional<NormalizedRect> visible = step.visibleRect();
    if (!visible || !finite(*visible))
        return whole;
    const NormalizedRect c = visible->clampedToUnit();
    if (!finite(c))
        return whole;
    const double left = std::floor(c.x * full.width());
    const double top = std::floor(c.y * full.height());
    const double right = std::ceil((c.x + c.width) * full.width());
    const double bottom = std::ceil((c.y + c.height) * full.height());
    const QRectF widened = QRectF(QPointF(left, top), QPointF(right, bottom)).intersected(whole);
    if (widened.width() > 64 && widened.height() > 64)
        return widened;
    return whole;
}

double outputScale(const QRectF& crop, int maxPixelWidth, bool fullResolution)
{
    if (fullResolution || maxPixelWidth <= 0 || crop.width() <= maxPixelWidth)
        return 1;
    return static_cast<double>(maxPixelWidth) / crop.width();
}

QSize outputSize(const QRectF& crop, double scale)
{
    return QSize(std::max(1, static_cast<int>(roundHalfAway(crop.width() * scale))),
                 std::max(1, static_cast<int>(roundHalfAway(crop.height() * scale))));
}

double unitFor(double width, double height)
{
    return std::max(0.75, std::max(width, height) / 800.0);
}

RenderLayout RenderLayout::make(const Step& step, QSizeF full)
{
    RenderLayout layout;
    layout.full = full;
    layout.crop = cropRect(step, full);
    layout.scale = 1;
    const double w = roundHalfAway(layout.crop.width());
    const double h = roundHalfAway(layout.crop.height());
    layout.imageRect = QRectF(0, 0, w, h);
    layout.canvasSize = QSizeF(w, h);
    layout.unit = unitFor(w, h);
    return layout;
}

Mapper RenderLayout::mapper(double viewScale) const
{
    return Mapper{full, crop, scale * viewScale, imageRect.topLeft() * viewScale};
}

std::optional<QRectF> highlightRect(const Step& step, const Mapper& mapper, double unit)
{
    if (step.annotations.empty())
        return std::nullopt;
    const Annotation& first = step.annotations.front();
    if (first.targetRect) {
        const QRectF r = mapper.rect(*first.targetRect).adjusted(-6 * unit, -4 * unit, 6 * unit, 4 * unit);
        return finite(r) ? std::optional<QRectF>(r) : std::nullopt;
    }
    if (first.point) {
        const QPointF p = mapper.point(*first.point);
        const QRectF r(p.x() - 18 * unit, p.y() - 18 * unit, 36 * unit, 36 * unit);
        return finite(r) ? std::optional<QRectF>(r) : std::nullopt;
    }
    return std::nullopt;
}

QRectF textBounds(const UserAnnotation& text, QPointF anchor, double scale)
{
    const double fs = text.size.value_or(UserAnnotation::defaultTextSize) * scale;
    const QFont font = renderfonts::font(fs);
    const QString measured =
        text.text && !text.text->empty() ? QString::fromStdString(*text.text) : QStringLiteral(" ");
    const bool boxed = !text.plain.value_or(false);
    const double h = boxed ? 1.9 * fs : 1.35 * fs;
    const double p = boxed ? 10 * fs / 12 : 2 * fs / 12;
    return QRectF(anchor.x(), anchor.y() - h / 2, renderfonts::textWidth(measured, font) + 2 * p, h);
}

std::optional<CalloutGeometry> calloutGeometry(const QString& text, const std::vector<std::string>& keys,
                                               const std::optional<QRectF>& target, const QRectF& bounds,
                                               double u)
{
    CalloutGeometry g;
    if (!text.isEmpty())
        g.pillW = std::min(renderfonts::textWidth(text, renderfonts::font(12 * u)) + 2 * 11 * u, 0.8 * bounds.width());
    const QFont capFont = renderfonts::font(14 * u, renderfonts::Weight::bold);
    double m = 0;
    for (const std::string& key : keys) {
        const double cw = std::max(32 * u, renderfonts::textWidth(QString::fromStdString(key), capFont) + 18 * u);
        g.capWidths.push_back(cw);
        m += cw;
    }
    if (!keys.empty())
        m += 8 * u * static_cast<double>(keys.size() - 1);
    if (g.pillW > 0)
        m += g.pillW + (keys.empty() ? 0 : 12 * u);
    g.rowH = std::max(text.isEmpty() ? 0.0 : 28 * u, keys.empty() ? 0.0 : 32 * u);
    if (m <= 0)
        return std::nullopt;

    const double gap = 14 * u;
    double x = 0;
    double y = 0;
    if (!target) {
        x = bounds.center().x() - m / 2;
        y = bounds.bottom() - g.rowH - 24 * u;
    } else {
        const QRectF& t = *target;
        bool placed = false;
        if (t.width() < 0.45 * bounds.width()) {
            x = t.right() + gap;
            y = t.center().y() - g.rowH / 2;
            placed = x + m <= bounds.right() - 8;
            if (!placed) {
                x = t.left() - gap - m;
                placed = x >= bounds.left() + 8;
            }
        }
        if (!placed) {
            x = t.center().x() - m / 2;
            y = t.bottom() + gap;
            if (!(y + g.rowH <= bounds.bottom() - 8))
                y = t.top() - gap - g.rowH;
        }
    }
    x = std::max(x, bounds.left() + 8);
    x = std::min(x, bounds.right() - m - 8);
    y = std::max(y, bounds.top() + 8);
    y = std::min(y, bounds.bottom() - g.rowH - 8);
    g.origin = QPointF(x, y);
    if (g.pillW > 0)
        g.pillRect = QRectF(x, y + (g.rowH - 28 * u) / 2, g.pillW, 28 * u);
    return g;
}

std::optional<QRectF> calloutFrame(const Step& step, const RenderLayout& layout)
{
    if (!step.showAnnotations || step.editableHighlights || !step.showCallout || step.callout.empty())
        return std::nullopt;
    const Mapper mapper{layout.full, layout.crop, layout.scale, layout.imageRect.topLeft()};
    const std::optional<QRectF> target = highlightRect(step, mapper, layout.unit);
    const auto g = calloutGeometry(QString::fromStdString(step.callout), step.keys, target, layout.imageRect, layout.unit);
    if (!g)
        return std::nullopt;
    return g->pillRect;
}

namespace {

// Whether a disc of radius `r` at `c` covers any of `rect`.
bool discCovers(QPointF c, double r, const QRectF& rect)
{
    const double x = std::clamp(c.x(), rect.left(), rect.right());
    const double y = std::clamp(c.y(), rect.top(), rect.bottom());
    const double dx = c.x() - x;
    const double dy = c.y() - y;
    return dx * dx + dy * dy < r * r;
}

} // namespace

QPointF numberBadgeCenter(const std::optional<QRectF>& target, const QRectF& bounds, double u)
{
    const double r = 15 * u;
    const auto kept = [&](QPointF c) {
        c.setX(std::min(std::max(c.x(), bounds.left() + r + 4), bounds.right() - r - 4));
        c.setY(std::min(std::max(c.y(), bounds.top() + r + 4), bounds.bottom() - r - 4));
        return c;
    };
    if (!target)
        return kept(QPointF(bounds.left() + 28 * u, bounds.top() + 28 * u));
    // Off a corner of the target, so that the disc covers none of what the
    // target shows (a menu item's text starts at its left edge): the top-left
    // corner first, then the other corners where the picture's edge leaves
    // no room there; the top-left corner when none has room.
    const double d = 0.75 * r;
    const QPointF corners[] = {{target->left() - d, target->top() - d},
                               {target->right() + d, target->top() - d},
                               {target->left() - d, target->bottom() + d},
                               {target->right() + d, target->bottom() + d}};
    for (const QPointF& corner : corners)
        if (const QPointF c = kept(corner); !discCovers(c, r, *target))
            return c;
    return kept(corners[0]);
}

} // namespace quorva::ScreenshotRenderer
