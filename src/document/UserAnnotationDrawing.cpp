#include "document/UserAnnotationDrawing.h"

#include "document/RenderFonts.h"
#include "document/RenderShadow.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quorva {

QColor toQColor(const RgbColor& c)
{
    return QColor::fromRgbF(static_cast<float>(std::clamp(c.red, 0.0, 1.0)),
                            static_cast<float>(std::clamp(c.green, 0.0, 1.0)),
                            static_cast<float>(std::clamp(c.blue, 0.0, 1.0)),
                            static_cast<float>(std::clamp(c.alpha, 0.0, 1.0)));
}

namespace ScreenshotRenderer {

namespace {

QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}

QPen roundPen(const QColor& color, double width)
{
    QPen pen(color, std::max(0.0, width), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    return pen;
}

QRectF spanned(QPointF a, QPointF b)
{
    return QRectF(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::abs(a.x() - b.x()), std::abs(a.y() - b.y()));
}

QRectF grown(const QRectF& r, double by)
{
    return r.adjusted(-by, -by, by, by);
}

} // namespace

const QColor& hideFillColor()
{
    static const QColor color = QColor::fromRgbF(0.16f, 0.16f, 0.18f, 1.0f);
    return color;
}

QPainterPath freehandPath(const std::vector<QPointF>& points)
{
    QPainterPath path;
    if (points.empty())
        return path;
    path.moveTo(points.front());
    if (points.size() == 2) {
        path.lineTo(points[1]);
        return path;
    }
    for (std::size_t i = 1; i + 1 < points.size(); ++i) {
        const QPointF mid = (points[i] + points[i + 1]) / 2;
        path.quadTo(points[i], mid);
    }
    if (points.size() > 1)
        path.lineTo(points.back());
    return path;
}

ArrowHead arrowHeadPath(QPointF tail, QPointF tip, double length)
{
    const double theta = std::atan2(tip.y() - tail.y(), tip.x() - tail.x());
    QPainterPath head;
    head.moveTo(tip);
    head.lineTo(tip - length * QPointF(std::cos(theta - 0.45), std::sin(theta - 0.45)));
    head.lineTo(tip - length * QPointF(std::cos(theta + 0.45), std::sin(theta + 0.45)));
    head.closeSubpath();
    return {head, tip - 0.8 * length * QPointF(std::cos(theta), std::sin(theta))};
}

std::optional<QPainterPath> markerTailPath(QPointF c, double r, QPointF tip)
{
    const double d = std::hypot(tip.x() - c.x(), tip.y() - c.y());
    if (!(d > 2 + r))
        return std::nullopt;
    const double theta = std::atan2(tip.y() - c.y(), tip.x() - c.x());
    const QPointF control = c + (r + 0.22 * (d - r)) * QPointF(std::cos(theta), std::sin(theta));
    QPainterPath path;
    path.moveTo(c);
    path.lineTo(c + r * QPointF(std::cos(theta + 0.62), std::sin(theta + 0.62)));
    path.quadTo(control, tip);
    path.quadTo(control, c + r * QPointF(std::cos(theta - 0.62), std::sin(theta - 0.62)));
    path.closeSubpath();
    return path;
}

std::optional<QPainterPath> textTailPath(const QRectF& box, QPointF tip)
{
    const QPointF c = box.center();
    const QPointF v = tip - c;
    const double d = std::hypot(v.x(), v.y());
    if (!(d > 1) || grown(box, 2).contains(tip))
        return std::nullopt;
    const double h = 0.28 * std::min(box.width(), box.height());
    const QPointF n = QPointF(-v.y(), v.x()) * (h / d);
    QPainterPath path;
    path.moveTo(c + n);
    path.lineTo(tip);
    path.lineTo(c - n);
    path.closeSubpath();
    return path;
}

void drawUserAnnotation(QPainter& p, const UserAnnotation& a, int number, double u, const Mapper& mapper)
{
    if (a.points.empty())
        return;
    std::vector<QPointF> pts;
    pts.reserve(a.points.size());
    for (const NormalizedPoint& np : a.points)
        pts.push_back(mapper.point(np));
    for (const QPointF& q : pts)
        if (!std::isfinite(q.x()) || !std::isfinite(q.y()))
            return;

    const QColor color = toQColor(a.cgColor());
    const double w = a.lineWidth * u;
    const Shadow shadow{QColor(0, 0, 0, 64), 3 * u, QPointF(0, u)};
    using Kind = UserAnnotation::Kind;

    p.save();
    switch (a.kind) {
    case Kind::freehand: {
        if (pts.size() < 2)
            break;
        const QPainterPath path = freehandPath(pts);
        const double lw = 1.3 * w;
        drawWithShadow(p, shadow, grown(path.boundingRect(), lw), [&](QPainter& q) {
            q.setPen(roundPen(color, lw));
            q.setBrush(Qt::NoBrush);
            q.drawPath(path);
        });
        break;
    }
    case Kind::line: {
        if (pts.size() < 2)
            break;
        drawWithShadow(p, shadow, grown(spanned(pts[0], pts[1]), w), [&](QPainter& q) {
            q.setPen(roundPen(color, w));
            q.drawLine(pts[0], pts[1]);
        });
        break;
    }
    case Kind::arrow: {
        if (pts.size() < 2)
            break;
        const double length = std::max(12 * u, 4 * w);
        const ArrowHead head = arrowHeadPath(pts[0], pts[1], length);
        drawWithShadow(p, shadow, grown(spanned(pts[0], pts[1]), length + w), [&](QPainter& q) {
            q.setPen(roundPen(color, w));
            q.drawLine(pts[0], head.shaftEnd);
            q.setPen(Qt::NoPen);
            q.setBrush(color);
            q.drawPath(head.head);
        });
        break;
    }
    case Kind::circle:
    case Kind::square:
    case Kind::box: {
        if (pts.size() < 2)
            break;
        const QRectF r = spanned(pts[0], pts[1]);
        QPainterPath shape;
        if (a.kind == Kind::circle)
            shape.addEllipse(r);
        else
            shape.addRoundedRect(r, std::min(6 * u, r.width() / 2), std::min(6 * u, r.height() / 2));
        const UserAnnotation::Fill fill = a.fill.value_or(UserAnnotation::Fill::outline);
        if (fill == UserAnnotation::Fill::tinted) {
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(color, 0.14));
            p.drawPath(shape);
        }
        drawWithShadow(p, shadow, grown(r, w), [&](QPainter& q) {
            if (fill == UserAnnotation::Fill::solid) {
                q.setPen(Qt::NoPen);
                q.setBrush(color);
            } else {
                q.setPen(roundPen(color, w));
                q.setBrush(Qt::NoBrush);
            }
            q.drawPath(shape);
        });
        break;
    }
    case Kind::stepMarker: {
        const double size = a.size.value_or(UserAnnotation::defaultCounterSize);
        const double r = size * u;
        if (!(r > 0))
            break;
        const QPointF c = pts[0];
        QPainterPath shape;
        shape.addEllipse(c, r, r);
        if (a.tail) {
            const QPointF tip = mapper.point(*a.tail);
            if (std::isfinite(tip.x()) && std::isfinite(tip.y()))
                if (const auto wedge = markerTailPath(c, r, tip))
                    shape = shape.united(*wedge);
        }
        drawWithShadow(p, shadow, grown(shape.boundingRect(), 2), [&](QPainter& q) {
            q.setPen(Qt::NoPen);
            q.setBrush(color);
            q.drawPath(shape);
        });
        p.setPen(roundPen(Qt::white, 2.5 * u * (size / 15)));
        p.setBrush(Qt::NoBrush);
        p.drawPath(shape);
        const QFont font = renderfonts::font(size * 16.0 / 15.0 * u, renderfonts::Weight::bold);
        renderfonts::drawCenteredLine(p, QString::number(number), font, toQColor(a.contrastingTextColor()),
                                      QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 2 * r);
        break;
    }
    case Kind::text: {
        if (!a.text || a.text->empty())
            break;
        const double fs = a.size.value_or(UserAnnotation::defaultTextSize) * u;
        const QFont font = renderfonts::font(fs);
        const QRectF box = textBounds(a, pts[0], u);
        const QString text = QString::fromStdString(*a.text);
        if (a.plain.value_or(false)) {
            const Shadow glow{QColor(255, 255, 255, 230), 4 * u, QPointF(0, 0)};
            drawWithShadow(p, glow, grown(box, 2), [&](QPainter& q) {
                renderfonts::drawCenteredLine(q, text, font, color, box, box.width());
            });
        } else {
            QPainterPath shape;
            shape.addRoundedRect(box, std::min(8 * u, box.height() / 2), std::min(8 * u, box.height() / 2));
            if (a.tail) {
                const QPointF tip = mapper.point(*a.tail);
                if (std::isfinite(tip.x()) && std::isfinite(tip.y()))
                    if (const auto tail = textTailPath(box, tip))
                        shape = shape.united(*tail);
            }
            drawWithShadow(p, shadow, shape.boundingRect(), [&](QPainter& q) {
                q.setPen(Qt::NoPen);
                q.setBrush(color);
                q.drawPath(shape);
            });
            renderfonts::drawCenteredLine(p, text, font, toQColor(a.contrastingTextColor()), box, box.width());
        }
        break;
    }
    case Kind::redact: {
        if (pts.size() < 2)
            break;
        const QRectF r = spanned(pts[0], pts[1]);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(hideFillColor(), 0.55));
        p.drawRect(r);
        QPen dash(withAlpha(Qt::white, 0.9), 1);
        dash.setDashPattern({4, 3});
        p.setPen(dash);
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
        break;
    }
    }
    p.restore();
}

void drawUserAnnotations(QPainter& painter, const std::vector<UserAnnotation>& annotations, int number, double unit,
                         const Mapper& mapper)
{
    for (const UserAnnotation& a : annotations)
        if (a.kind != UserAnnotation::Kind::redact)
            drawUserAnnotation(painter, a, number, unit, mapper);
}

} // namespace ScreenshotRenderer
} // namespace quorva
