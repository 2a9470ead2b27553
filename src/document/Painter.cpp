#include "document/Painter.h"

#include "document/RenderFonts.h"
#include "document/RenderShadow.h"
#include "document/UserAnnotationDrawing.h"

#include <QPainter>

#include <cmath>

namespace quorva {

namespace {

QColor alpha(QColor c, double a)
{
    c.setAlphaF(static_cast<float>(a));
    return c;
}

QColor grey(double level, double a = 1)
{
    return QColor::fromRgbF(static_cast<float>(level), static_cast<float>(level), static_cast<float>(level),
                            static_cast<float>(a));
}

QPen pen(const QColor& color, double width)
{
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Qt measures dash lengths in pen widths.
QPen dashedPen(const QColor& color, double width, double on, double off, Qt::PenCapStyle cap)
{
    QPen p = pen(color, width);
    p.setCapStyle(cap);
    if (width > 0)
        p.setDashPattern({on / width, off / width});
    return p;
}

bool finitePoint(QPointF p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

} // namespace

Painter::Painter(QPainter& ctx, double unit, QColor accent, QRectF bounds)
    : ctx_(ctx), u_(unit), accent_(accent), bounds_(bounds)
{
}

QColor Painter::circleRed()
{
    return QColor::fromRgbF(0.9f, 0.18f, 0.16f, 1.0f);
}

void Painter::drawAutomaticAnnotation(const Annotation& a, const ScreenshotRenderer::Mapper& mapper,
                                      bool mousePath) const
{
    using Kind = Annotation::Kind;
    std::vector<QPointF> path;
    for (const NormalizedPoint& p : a.path)
        path.push_back(mapper.point(p));
    for (const QPointF& p : path)
        if (!finitePoint(p))
            return;
    const std::optional<QPointF> point = a.point ? std::optional(mapper.point(*a.point)) : std::nullopt;
    if (point && !finitePoint(*point))
        return;

    switch (a.kind) {
    case Kind::click:
    case Kind::doubleClick:
    case Kind::rightClick:
        if (!point)
            return;
        if (mousePath && path.size() >= 2)
            drawMousePath(path, true);
        drawClickRing(*point, a.kind == Kind::doubleClick, a.kind == Kind::rightClick);
        return;
    case Kind::drag: {
        if (!point)
            return;
        const QPointF start = *point;
        QPointF end = a.endPoint ? mapper.point(*a.endPoint) : start;
        if (!finitePoint(end))
            end = start;
        const std::vector<QPointF> points = path.size() >= 2 ? path : std::vector<QPointF>{start, end};
        drawMousePath(points, false);
        drawArrowHead(points[points.size() - 2], end);
        ring(start, 20 * u_, 2.6 * u_, 1.4 * u_, false);
        return;
    }
    case Kind::scroll:
        if (point)
            drawScrollIndicator(*point, a.scrollsDown.value_or(true));
        return;
    case Kind::hover:
        if (point)
            drawPointer(*point);
        return;
    case Kind::highlight:
        return;
    case Kind::circle:
        if (a.targetRect) {
            const QRectF r = mapper.rect(*a.targetRect);
            if (finitePoint(r.topLeft()) && finitePoint(r.bottomRight()))
                drawCircleHighlight(r);
        }
        return;
    }
}

void Painter::drawMousePath(const std::vector<QPointF>& points, bool dashed) const
{
    if (points.size() < 2)
        return;
    const QPainterPath path = ScreenshotRenderer::freehandPath(points);
    ctx_.save();
    ctx_.setBrush(Qt::NoBrush);
    ctx_.setPen(pen(alpha(Qt::white, 0.85), 6 * u_));
    ctx_.drawPath(path);
    ctx_.setPen(dashed ? dashedPen(alpha(accent_, 0.85), 3 * u_, 7 * u_, 6 * u_, Qt::RoundCap) : pen(alpha(accent_, 0.85), 3 * u_));
    ctx_.drawPath(path);
    ctx_.restore();
}

void Painter::drawArrowHead(QPointF from, QPointF to) const
{
    const double theta = std::atan2(to.y() - from.y(), to.x() - from.x());
    QPainterPath head;
    head.moveTo(to);
    head.lineTo(to - 16 * u_ * QPointF(std::cos(theta - 0.5), std::sin(theta - 0.5)));
    head.lineTo(to - 16 * u_ * QPointF(std::cos(theta + 0.5), std::sin(theta + 0.5)));
    head.closeSubpath();
    ctx_.save();
    ctx_.setPen(Qt::NoPen);
    ctx_.setBrush(accent_);
    ctx_.drawPath(head);
    ctx_.restore();
}

void Painter::ring(QPointF at, double radius, double whiteWidth, double accentWidth, bool dashed) const
{
    ctx_.save();
    ctx_.setBrush(Qt::NoBrush);
    ctx_.setPen(pen(alpha(Qt::white, 0.95), whiteWidth));
    ctx_.drawEllipse(at, radius, radius);
    ctx_.setPen(dashed ? dashedPen(accent_, accentWidth, 6 * u_, 4 * u_, Qt::FlatCap) : pen(accent_, accentWidth));
    ctx_.drawEllipse(at, radius, radius);
    ctx_.restore();
}

void Painter::drawClickRing(QPointF at, bool isDouble, bool dashed) const
{
    ring(at, 20 * u_, 2.6 * u_, 1.4 * u_, dashed);
    if (isDouble)
        ring(at, 28 * u_, 2 * u_, u_, false);
}

void Painter::drawScrollIndicator(QPointF at, bool down) const
{
    const QRectF capsule(at.x() - 15 * u_, at.y() - 33 * u_, 30 * u_, 66 * u_);
    QPainterPath shape;
    shape.addRoundedRect(capsule, 15 * u_, 15 * u_);
    ctx_.save();
    drawWithShadow(ctx_, Shadow{QColor(0, 0, 0, 77), 8 * u_, QPointF(0, 2 * u_)}, capsule, [&](QPainter& q) {
        q.setPen(Qt::NoPen);
        q.setBrush(accent_);
        q.drawPath(shape);
    });
    ctx_.setBrush(Qt::NoBrush);
    ctx_.setPen(pen(Qt::white, 2.5 * u_));
    ctx_.drawPath(shape);
    const double h = down ? 1 : -1;
    ctx_.setPen(pen(Qt::white, 3.5 * u_));
    for (const double m : {at.y() - 9 * u_ * h, at.y() + 7 * u_ * h}) {
        const QPointF chevron[] = {{at.x() - 8 * u_, m - 5 * u_ * h}, {at.x(), m + 3 * u_ * h},
                                   {at.x() + 8 * u_, m - 5 * u_ * h}};
        ctx_.drawPolyline(chevron, 3);
    }
    ctx_.restore();
}

void Painter::drawPointer(QPointF at) const
{
    const double s = 2.2 * u_;
    const QPointF shape[] = {{0, 0}, {0, 17}, {4, 13}, {7, 20}, {9.5, 19}, {6.5, 12}, {12, 12}};
    QPolygonF polygon;
    for (const QPointF& p : shape)
        polygon << at + p * s;
    ctx_.save();
    drawWithShadow(ctx_, Shadow{QColor(0, 0, 0, 89), 6 * u_, QPointF(0, 2 * u_)}, polygon.boundingRect(),
                   [&](QPainter& q) {
                       q.setPen(Qt::NoPen);
                       q.setBrush(accent_);
                       q.drawPolygon(polygon);
                   });
    QPen outline(Qt::white, 2.5 * u_);
    outline.setJoinStyle(Qt::RoundJoin);
    ctx_.setPen(outline);
    ctx_.setBrush(Qt::NoBrush);
    ctx_.drawPolygon(polygon);
    ctx_.restore();
}

void Painter::drawCircleHighlight(const QRectF& r) const
{
    const QRectF ellipse = r.adjusted(-3 * u_, -3 * u_, 3 * u_, 3 * u_);
    const double lw = (std::min(std::max(r.width(), r.height()) / (300 * u_), 3.0) + 4) * u_;
    ctx_.save();
    ctx_.setBrush(Qt::NoBrush);
    ctx_.setPen(pen(alpha(Qt::white, 0.9), 3 * u_ + lw));
    ctx_.drawEllipse(ellipse);
    ctx_.setPen(pen(circleRed(), lw));
    ctx_.drawEllipse(ellipse);
    ctx_.restore();
}

void Painter::drawHighlightBox(const QRectF& rect) const
{
    ctx_.save();
    ctx_.setBrush(alpha(accent_, 0.08));
    ctx_.setPen(pen(accent_, 3 * u_));
    ctx_.drawRoundedRect(rect, 7 * u_, 7 * u_);
    ctx_.restore();
}

void Painter::drawSpotlight(const std::optional<QRectF>& rect, const std::optional<QPointF>& point) const
{
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addRect(bounds_);
    if (rect) {
        path.addRoundedRect(rect->adjusted(-10 * u_, -10 * u_, 10 * u_, 10 * u_), 10 * u_, 10 * u_);
    } else if (point) {
        path.addEllipse(*point, 46 * u_, 46 * u_);
    } else {
        return;
    }
    ctx_.save();
    ctx_.setPen(Qt::NoPen);
    ctx_.setBrush(QColor::fromRgbF(0, 0, 0, 0.07f));
    ctx_.drawPath(path);
    ctx_.restore();
}

void Painter::drawCallout(const QString& text, const std::vector<std::string>& keys,
                          const std::optional<QRectF>& target) const
{
    const auto g = ScreenshotRenderer::calloutGeometry(text, keys, target, bounds_, u_);
    if (!g)
        return;
    double x = g->origin.x();
    ctx_.save();
    if (g->pillW > 0) {
        const QRectF pill(x, g->origin.y() + (g->rowH - 28 * u_) / 2, g->pillW, 28 * u_);
        const double radius = std::min(8 * u_, pill.height() / 2);
        drawWithShadow(ctx_, Shadow{QColor::fromRgbF(0, 0, 0, 0.28f), 10 * u_, QPointF(0, 3 * u_)}, pill,
                       [&](QPainter& q) {
                           q.setPen(Qt::NoPen);
                           q.setBrush(accent_);
                           q.drawRoundedRect(pill, radius, radius);
                       });
        const QRectF textArea = pill.adjusted(11 * u_, 0, -11 * u_, 0);
        renderfonts::drawCenteredLine(ctx_, text, renderfonts::font(12 * u_), Qt::white, textArea, textArea.width());
        x += g->pillW + (keys.empty() ? 0 : 12 * u_);
    }
    const QFont capFont = renderfonts::font(14 * u_, renderfonts::Weight::bold);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const double cw = g->capWidths[i];
        const QRectF cap(x, g->origin.y() + (g->rowH - 32 * u_) / 2, cw, 32 * u_);
        drawWithShadow(ctx_, Shadow{QColor::fromRgbF(0, 0, 0, 0.3f), 6 * u_, QPointF(0, 2 * u_)}, cap,
                       [&](QPainter& q) {
                           q.setPen(Qt::NoPen);
                           q.setBrush(Qt::white);
                           q.drawRoundedRect(cap, 7 * u_, 7 * u_);
                       });
        ctx_.setBrush(Qt::NoBrush);
        ctx_.setPen(pen(grey(0.72), 1.5 * u_));
        ctx_.drawRoundedRect(cap, 7 * u_, 7 * u_);
        ctx_.setPen(pen(grey(0.6), 2 * u_));
        ctx_.drawLine(QPointF(cap.left() + 6 * u_, cap.bottom() - 1.5 * u_),
                      QPointF(cap.right() - 6 * u_, cap.bottom() - 1.5 * u_));
        renderfonts::drawCenteredLine(ctx_, QString::fromStdString(keys[i]), capFont, grey(0.15), cap, cap.width());
        x += cw + 8 * u_;
    }
    ctx_.restore();
}

void Painter::drawStepNumber(int number, const std::optional<QRectF>& target) const
{
    const double r = 15 * u_;
    const QPointF c = ScreenshotRenderer::numberBadgeCenter(target, bounds_, u_);
    ctx_.save();
    drawWithShadow(ctx_, Shadow{QColor::fromRgbF(0, 0, 0, 0.3f), 6 * u_, QPointF(0, 2 * u_)},
                   QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), [&](QPainter& q) {
                       q.setPen(Qt::NoPen);
                       q.setBrush(accent_);
                       q.drawEllipse(c, r, r);
                   });
    ctx_.setBrush(Qt::NoBrush);
    ctx_.setPen(pen(Qt::white, 2.5 * u_));
    ctx_.drawEllipse(c, r, r);
    renderfonts::drawCenteredLine(ctx_, QString::number(number), renderfonts::font(16 * u_, renderfonts::Weight::bold),
                                  Qt::white, QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 2 * r);
    ctx_.restore();
}

} // namespace quorva
