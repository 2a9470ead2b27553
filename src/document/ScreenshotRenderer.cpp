#include "document/ScreenshotRenderer.h"

#include "document/ImageScaling.h"
#include "document/Painter.h"
#include "document/RenderFonts.h"
#include "document/RenderThread.h"
#include "document/UserAnnotationDrawing.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quorva {

const RenderStyle& RenderStyle::standard()
{
    static const RenderStyle style{toQColor(skyColor()), true, true};
    return style;
}

namespace ScreenshotRenderer {

namespace {

// Stored positions are fractions of the picture; anything beyond this is
// certainly off the picture and only risks overflowing pixel arithmetic.
constexpr double kFarLimit = 100;

bool sanePoint(NormalizedPoint& p)
{
    if (!std::isfinite(p.x) || !std::isfinite(p.y))
        return false;
    p.x = std::clamp(p.x, -kFarLimit, kFarLimit);
    p.y = std::clamp(p.y, -kFarLimit, kFarLimit);
    return true;
}

bool saneRect(NormalizedRect& r)
{
    if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.width) || !std::isfinite(r.height))
        return false;
    r.x = std::clamp(r.x, -kFarLimit, kFarLimit);
    r.y = std::clamp(r.y, -kFarLimit, kFarLimit);
    r.width = std::clamp(r.width, -kFarLimit, kFarLimit);
    r.height = std::clamp(r.height, -kFarLimit, kFarLimit);
    return true;
}

template <class T>
bool saneOptional(std::optional<T>& value, bool (*check)(T&))
{
    if (value && !check(*value))
        value.reset();
    return true;
}

double saneNumber(double value, double low, double high, double fallback)
{
    return std::isfinite(value) ? std::clamp(value, low, high) : fallback;
}

QRect widenedSourceArea(const NormalizedRect& normalized, const QSize& full)
{
    const NormalizedRect c = normalized.clampedToUnit();
    const double left = std::floor(c.x * full.width());
    const double top = std::floor(c.y * full.height());
    const double right = std::ceil((c.x + c.width) * full.width());
    const double bottom = std::ceil((c.y + c.height) * full.height());
    const QRect area(QPoint(static_cast<int>(left), static_cast<int>(top)),
                     QPoint(static_cast<int>(right) - 1, static_cast<int>(bottom) - 1));
    return area.intersected(QRect(QPoint(0, 0), full));
}

} // namespace

Step exportedStep(const Step& step, bool highlights)
{
    Step working = step;
    working.showRedactions = true;
    if (!highlights) {
        working.showAnnotations = false;
        working.showCallout = false;
        working.showMousePath = false;
        std::erase_if(working.userAnnotations,
                      [](const UserAnnotation& a) { return a.kind != UserAnnotation::Kind::redact; });
    }
    return working;
}

Step sanitizedForRendering(const Step& input)
{
    Step step = input;
    if (step.zoom && !std::isfinite(*step.zoom))
        step.zoom.reset();
    if (step.zoom)
        step.zoom = std::min(*step.zoom, Step::maxZoom);
    if (step.zoomCenter) {
        if (!std::isfinite(step.zoomCenter->x) || !std::isfinite(step.zoomCenter->y))
            step.zoomCenter.reset();
        else
            step.zoomCenter = NormalizedPoint{std::clamp(step.zoomCenter->x, 0.0, 1.0),
                                              std::clamp(step.zoomCenter->y, 0.0, 1.0)};
    }
    saneOptional<NormalizedRect>(step.crop, saneRect);

    std::vector<Annotation> highlights;
    for (Annotation a : step.annotations) {
        bool ok = true;
        if (a.point && !sanePoint(*a.point))
            ok = false;
        if (a.endPoint && !sanePoint(*a.endPoint))
            a.endPoint.reset();
        if (a.targetRect && !saneRect(*a.targetRect))
            a.targetRect.reset();
        std::erase_if(a.path, [](NormalizedPoint& p) { return !sanePoint(p); });
        if (ok)
            highlights.push_back(std::move(a));
    }
    step.annotations = std::move(highlights);

    std::vector<UserAnnotation> drawings;
    for (UserAnnotation a : step.userAnnotations) {
        bool ok = true;
        for (NormalizedPoint& p : a.points)
            ok = ok && sanePoint(p);
        if (!ok && a.kind == UserAnnotation::Kind::redact) {
            // A hidden area must never vanish because its stored corners are
            // unreadable: cover the whole picture instead.
            a.points = {{0, 0}, {1, 1}};
            ok = true;
        }
        if (!ok)
            continue;
        if (a.tail && !sanePoint(*a.tail))
            a.tail.reset();
        a.lineWidth = saneNumber(a.lineWidth, 0, 100, 3);
        if (a.size)
            a.size = saneNumber(*a.size, 1, 500, a.kind == UserAnnotation::Kind::text ? 12 : 15);
        drawings.push_back(std::move(a));
    }
    step.userAnnotations = std::move(drawings);
    return step;
}

QImage boxAverage(const QImage& source, const QRect& area, int cols, int rows)
{
    const QImage src = source.format() == QImage::Format_ARGB32_Premultiplied
                           ? source
                           : source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage small = renderfonts::makeCanvas(cols, rows);
    for (int j = 0; j < rows; ++j) {
        const int y0 = area.top() + static_cast<int>(static_cast<long long>(j) * area.height() / rows);
        const int y1 = std::max(y0 + 1, area.top() + static_cast<int>(static_cast<long long>(j + 1) * area.height() / rows));
        QRgb* out = reinterpret_cast<QRgb*>(small.scanLine(j));
        for (int i = 0; i < cols; ++i) {
            const int x0 = area.left() + static_cast<int>(static_cast<long long>(i) * area.width() / cols);
            const int x1 = std::max(x0 + 1, area.left() + static_cast<int>(static_cast<long long>(i + 1) * area.width() / cols));
            std::uint64_t r = 0, g = 0, b = 0, a = 0, n = 0;
            for (int y = y0; y < y1 && y < src.height(); ++y) {
                const QRgb* row = reinterpret_cast<const QRgb*>(src.constScanLine(y));
                for (int x = x0; x < x1 && x < src.width(); ++x) {
                    r += qRed(row[x]);
                    g += qGreen(row[x]);
                    b += qBlue(row[x]);
                    a += qAlpha(row[x]);
                    ++n;
                }
            }
            if (n == 0)
                n = 1;
            out[i] = qRgba(static_cast<int>((r + n / 2) / n), static_cast<int>((g + n / 2) / n),
                           static_cast<int>((b + n / 2) / n), static_cast<int>((a + n / 2) / n));
        }
    }
    return small;
}

void drawHideAreas(const std::vector<UserAnnotation>& annotations, const QImage& source, const Mapper& mapper,
                   QPainter& painter, double u)
{
    for (const UserAnnotation& a : annotations) {
        if (a.kind != UserAnnotation::Kind::redact || a.points.size() < 2)
            continue;
        const NormalizedPoint p0 = a.points[0];
        const NormalizedPoint p1 = a.points[1];
        const NormalizedRect n{std::min(p0.x, p1.x), std::min(p0.y, p1.y), std::abs(p0.x - p1.x),
                               std::abs(p0.y - p1.y)};
        if (!(n.width * n.height > 0))
            continue;
        const QRectF R = mapper.rect(n);
        if (!(R.width() >= 1) || !(R.height() >= 1))
            continue;
        const double c = std::min({3 * u, R.width() / 4, R.height() / 4});

        painter.save();
        QPainterPath clip;
        clip.addRoundedRect(R, c, c);
        painter.setClipPath(clip, Qt::IntersectClip);

        bool covered = false;
        // Sign-in details hidden automatically are always filled flat: text
        // in a known font can be read back from its pixelated blocks.
        const bool solid = a.fill.value_or(UserAnnotation::Fill::outline) == UserAnnotation::Fill::solid ||
                           a.autoHidden.has_value();
        if (!solid) {
            const QRect S = widenedSourceArea(n, source.size());
            // Measured before widening too: an area under two source pixels
            // has nothing to average and is filled flat.
            const NormalizedRect clamped = n.clampedToUnit();
            const bool bigEnough = clamped.width * source.width() >= 2 && clamped.height * source.height() >= 2;
            if (bigEnough && S.width() >= 2 && S.height() >= 2) {
                const double cell = std::min(std::max(12 * u, R.height() / 2), 40 * u);
                const int cols = std::max(1, static_cast<int>(std::ceil(R.width() / cell)));
                const int rows = std::max(1, static_cast<int>(std::ceil(R.height() / cell)));
                const QImage small = boxAverage(source, S, cols, rows);
                painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
                painter.drawImage(R, small);
                painter.fillRect(R, QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.18f));
                covered = true;
            }
        }
        if (!covered)
            painter.fillRect(R, hideFillColor());
        painter.restore();
    }
}

namespace {

std::optional<QImage> renderHere(const Step& input, int number, const QImage& source, const RenderStyle& style,
                                 int maxPixelWidth, bool fullResolution)
{
    const Step step = sanitizedForRendering(input);
    const QSizeF full(source.width(), source.height());
    const QRectF crop = cropRect(step, full);
    const double scale = outputScale(crop, maxPixelWidth, fullResolution);
    const QSize size = outputSize(crop, scale);
    const int W = size.width();
    const int H = size.height();
    const double u = unitFor(W, H);

    // The picture itself, cut and averaged down to the output size (a copy
    // at full size), is the canvas everything else is drawn on.
    QImage out = scaledByAreaAverage(source, crop.toAlignedRect(), size);
    if (out.size() != size)
        return std::nullopt;
    QPainter p(&out);
    if (!p.isActive())
        return std::nullopt;
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);

    const double r = std::max(0.008 * W, 6.0);
    const QRectF bounds(0, 0, W, H);
    // The marks are drawn without a clip; the rounded corners are cut once
    // when everything is in place, which gives the same picture as clipping
    // every mark (a clip of any shape but a rectangle slows every fill).
    p.save();

    const Mapper mapper{full, crop, scale, QPointF(0, 0)};
    if (step.showRedactions)
        drawHideAreas(step.userAnnotations, source, mapper, p, u);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (step.showAnnotations) {
        const Painter painter(p, u, style.accent, bounds);
        if (step.editableHighlights) {
            for (const Annotation& a : step.annotations) {
                switch (a.kind) {
                case Annotation::Kind::scroll:
                case Annotation::Kind::hover:
                    painter.drawAutomaticAnnotation(a, mapper, false);
                    break;
                case Annotation::Kind::click:
                case Annotation::Kind::doubleClick:
                case Annotation::Kind::rightClick:
                    if (step.showMousePath && a.path.size() >= 2) {
                        std::vector<QPointF> points;
                        for (const NormalizedPoint& np : a.path)
                            points.push_back(mapper.point(np));
                        painter.drawMousePath(points, true);
                    }
                    break;
                default:
                    break;
                }
            }
            if (step.showCallout && !step.keys.empty())
                painter.drawCallout(QString(), step.keys, highlightRect(step, mapper, u));
        } else {
            std::optional<QRectF> R;
            std::optional<QPointF> P;
            if (!step.annotations.empty()) {
                const Annotation& first = step.annotations.front();
                if (first.targetRect)
                    R = mapper.rect(*first.targetRect).adjusted(-6 * u, -4 * u, 6 * u, 4 * u);
                if (first.point)
                    P = mapper.point(*first.point);
                using Kind = Annotation::Kind;
                const bool clickKind =
                    first.kind == Kind::click || first.kind == Kind::doubleClick || first.kind == Kind::rightClick;
                if (clickKind && P) {
                    if (style.spotlight)
                        painter.drawSpotlight(std::nullopt, P);
                } else if (first.kind != Kind::circle) {
                    if (style.spotlight && (R || P))
                        painter.drawSpotlight(R, R ? std::nullopt : P);
                    if (R)
                        painter.drawHighlightBox(*R);
                }
            }
            for (const Annotation& a : step.annotations)
                painter.drawAutomaticAnnotation(a, mapper, step.showMousePath);
            std::optional<QRectF> target = R;
            if (!target && P)
                target = QRectF(P->x() - 18 * u, P->y() - 18 * u, 36 * u, 36 * u);
            if (step.showCallout && (!step.callout.empty() || !step.keys.empty()))
                painter.drawCallout(QString::fromStdString(step.callout), step.keys, target);
            painter.drawStepNumber(number, target);
        }
    }

    std::vector<UserAnnotation> drawings;
    for (const UserAnnotation& a : step.userAnnotations)
        if (step.showAnnotations || !a.fromAuto.value_or(false))
            drawings.push_back(a);
    drawUserAnnotations(p, drawings, number, u, mapper);
    p.restore();
    p.end();

    if (style.roundedCorners) {
        clearOutsideRoundedCorners(out, r);
        p.begin(&out);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.12f), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), r, r);
        p.end();
    }
    return out;
}

} // namespace

std::optional<QImage> render(const Step& input, int number, const QImage& source, const RenderStyle& style,
                             int maxPixelWidth, bool fullResolution)
{
    if (source.isNull() || source.width() < 1 || source.height() < 1)
        return std::nullopt;
    std::optional<QImage> result;
    runOnRenderThread([&] { result = renderHere(input, number, source, style, maxPixelWidth, fullResolution); });
    return result;
}

} // namespace ScreenshotRenderer
} // namespace quorva
