#include "export/VideoFrameRenderer.h"

#include "document/Painter.h"
#include "document/ScreenshotRenderer.h"
#include "document/UserAnnotationDrawing.h"
#include "platform/ImageLoader.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorva {

namespace {

double fade(double a, double b, double t)
{
    return std::min({1.0, (t - a) / 0.15, (b - t) / 0.3});
}

bool isClickLike(Annotation::Kind kind)
{
    using K = Annotation::Kind;
    return kind == K::click || kind == K::doubleClick || kind == K::rightClick || kind == K::drag ||
           kind == K::circle;
}

} // namespace

VideoFrameRenderer::VideoFrameRenderer(VideoPlan plan)
    : plan_(std::move(plan)),
      unit_(std::max(0.75, std::max(plan_.width, plan_.height) / 800.0)),
      accent_(QColor::fromRgb(78, 172, 232))
{
    cachedRect_ = fittedRect(plan_.source);
    // A step names its frames by frame-record index; the frame list is in
    // time order, so every index is mapped through the records once here.
    const std::size_t count = plan_.steps.size();
    for (std::size_t k = 0; k < count; ++k) {
        const Step& s = plan_.steps[k].step;
        const std::size_t position = plan_.position(s.frameIndex);
        const std::size_t before = std::min(position, plan_.position(s.beforeFrameIndex.value_or(s.frameIndex)));
        stepPosition_.push_back(position);
        stepDrawingsFrom_.push_back(before);
        stepFirst_.push_back(k == 0 ? 0 : before);
    }
    for (std::size_t k = 0; k < count; ++k)
        stepEnd_.push_back(k + 1 < count ? std::optional<std::size_t>(std::max(stepFirst_[k + 1], stepPosition_[k] + 1))
                                         : std::nullopt);
}

QRectF VideoFrameRenderer::fittedRect(QSizeF picture) const
{
    const double W = plan_.width, H = plan_.height;
    if (!(picture.width() > 0) || !(picture.height() > 0))
        return QRectF(0, 0, W, H);
    const double f = std::min(W / picture.width(), H / picture.height());
    const double w = std::max(1.0, std::round(picture.width() * f));
    const double h = std::max(1.0, std::round(picture.height() * f));
    return QRectF(std::round((W - w) / 2), std::round((H - h) / 2), w, h);
}

std::size_t VideoFrameRenderer::frameIndex(double t) const
{
    const auto& frames = plan_.frames;
    if (frames.size() < 2 || t < frames.front().time)
        return 0;
    auto it = std::upper_bound(frames.begin(), frames.end(), t,
                               [](double value, const VideoPlan::Frame& f) { return value < f.time; });
    return std::size_t(it - frames.begin()) - 1;
}

std::optional<NormalizedPoint> VideoFrameRenderer::pointerPosition(double t) const
{
    const auto& samples = plan_.pointer;
    if (samples.empty() || t < samples.front().time)
        return std::nullopt;
    auto it = std::upper_bound(samples.begin(), samples.end(), t,
                               [](double value, const VideoPlan::PointerSample& s) { return value < s.time; });
    const std::size_t i = std::size_t(it - samples.begin()) - 1;
    const auto& s = samples[i];
    if (i + 1 < samples.size()) {
        const auto& n = samples[i + 1];
        const double g = n.time - s.time;
        if (g > 0 && g < 0.3) {
            const double k = (t - s.time) / g;
            return NormalizedPoint{s.point.x + k * (n.point.x - s.point.x), s.point.y + k * (n.point.y - s.point.y)};
        }
    }
    return s.point;
}

ScreenshotRenderer::Mapper VideoFrameRenderer::mapper() const
{
    ScreenshotRenderer::Mapper m;
    m.full = cachedRect_.size();
    m.crop = QRectF(QPointF(0, 0), cachedRect_.size());
    m.scale = 1;
    m.origin = cachedRect_.topLeft();
    return m;
}

std::optional<std::pair<QImage, QRectF>> VideoFrameRenderer::loadFitted(const std::filesystem::path& url)
{
    if (url.empty())
        return std::nullopt;
    ++loads_;
    // Decoded straight at the fitted size where the format allows
    // (JPEG frames scale while decoding), then fitted exactly.
    std::optional<QImage> picture;
    QRectF rect;
    if (const auto size = readImageSize(url)) {
        rect = fittedRect(QSizeF(*size));
        picture = loadThumbnail(url, int(std::max(rect.width(), rect.height())));
    }
    if (!picture) {
        picture = loadImage(url);
        if (picture)
            rect = fittedRect(QSizeF(picture->size()));
    }
    if (!picture)
        return std::nullopt;
    QImage fitted = picture->size() == rect.size().toSize()
                        ? std::move(*picture)
                        : picture->scaled(rect.size().toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (fitted.isNull())
        return std::nullopt;
    if (fitted.format() != QImage::Format_RGB32 && fitted.format() != QImage::Format_ARGB32_Premultiplied)
        fitted = fitted.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return std::pair{std::move(fitted), rect};
}

void VideoFrameRenderer::readHiddenContent()
{
    hiddenContentRead_ = true;
    carried_.assign(plan_.steps.size(), {});
    for (std::size_t k = 0; k < plan_.steps.size(); ++k) {
        const Step& step = plan_.steps[k].step;
        // An uploaded picture's hidden areas lie on that picture, not on the recording.
        if (!step.showRedactions || step.imageFile || plan_.frames.empty())
            continue;
        std::vector<const UserAnnotation*> hides;
        for (const UserAnnotation& a : step.userAnnotations)
            if (a.kind == UserAnnotation::Kind::redact && a.points.size() >= 2)
                hides.push_back(&a);
        if (hides.empty())
            continue;
        const auto picture = loadFitted(plan_.frames[stepPosition_[k]].url);
        if (!picture)
            continue;
        const QImage& image = picture->first;
        for (const UserAnnotation* a : hides) {
            const NormalizedPoint p0 = a->points[0];
            const NormalizedPoint p1 = a->points[1];
            const NormalizedRect n{std::min(p0.x, p1.x), std::min(p0.y, p1.y), std::abs(p0.x - p1.x),
                                   std::abs(p0.y - p1.y)};
            ShownContent content(image, pixelBox(n, image.width(), image.height()));
            if (!content.isEmpty())
                hiddenContent_.push_back({k, *a, std::move(content)});
        }
    }
}

void VideoFrameRenderer::findCarriedHides()
{
    if (!hiddenContentRead_)
        readHiddenContent();
    for (auto& drawings : carried_)
        drawings.clear();
    if (!cachedImage_)
        return;
    for (const HiddenContent& hidden : hiddenContent_)
        if (hidden.content.shownIn(*cachedImage_))
            carried_[hidden.step].push_back(hidden.drawing);
}

void VideoFrameRenderer::draw(QPainter& ctx, double t)
{
    const std::size_t i = frameIndex(t);
    if (std::int64_t(i) != cachedIndex_) {
        cachedIndex_ = std::int64_t(i);
        if (auto picture = loadFitted(plan_.frames[i].url)) {
            cachedImage_ = std::move(picture->first);
            cachedRect_ = picture->second;
        }
        findCarriedHides();
    }
    ctx.save();
    ctx.fillRect(QRectF(0, 0, plan_.width, plan_.height), Qt::black);
    ctx.setRenderHint(QPainter::Antialiasing, true);
    const ScreenshotRenderer::Mapper map = mapper();
    if (cachedImage_) {
        ctx.drawImage(cachedRect_.topLeft(), *cachedImage_);
        // Hidden areas: every numbered step whose picture span holds this
        // frame, and the nearest steps before and after it, so in-between
        // frames (which the masking never looked at) stay covered wherever
        // either neighbour hid something.
        std::optional<std::size_t> before, after;
        for (std::size_t k = 0; k < plan_.steps.size(); ++k) {
            const std::size_t first = stepFirst_[k];
            if (first <= i)
                before = k;
            else if (!after)
                after = k;
        }
        for (std::size_t k = 0; k < plan_.steps.size(); ++k) {
            const Step& step = plan_.steps[k].step;
            if (!step.showRedactions)
                continue;
            const std::size_t first = stepFirst_[k];
            const auto& end = stepEnd_[k];
            const bool inSpan = i >= first && (!end || i < *end);
            if (inSpan || (before && *before == k) || (after && *after == k))
                ScreenshotRenderer::drawHideAreas(step.userAnnotations, *cachedImage_, map, ctx, unit_);
            else if (!carried_[k].empty())
                ScreenshotRenderer::drawHideAreas(carried_[k], *cachedImage_, map, ctx, unit_);
        }
    }
    ctx.setRenderHint(QPainter::SmoothPixmapTransform, true);

    if (plan_.includeHighlights) {
        const QRectF bounds(0, 0, plan_.width, plan_.height);
        const Painter painter(ctx, unit_, accent_, bounds);
        for (std::size_t k = 0; k < plan_.steps.size(); ++k) {
            const Step& S = plan_.steps[k].step;
            const int N = plan_.steps[k].number;
            if (!S.showAnnotations)
                continue;
            const double T = S.time;
            const double next = k + 1 < plan_.steps.size() ? plan_.steps[k + 1].step.time
                                                           : std::numeric_limits<double>::infinity();
            const Annotation* first = S.annotations.empty() ? nullptr : &S.annotations.front();
            double ha, hb, la, lb;
            if (first && first->kind == Annotation::Kind::circle) {
                ha = la = T;
                hb = lb = std::min(T + 3, next);
            } else {
                ha = T;
                hb = std::min(T + 1.2, next);
                la = T - 0.7;
                lb = std::min(T + 1.6, next - 0.05);
            }
            if (!S.editableHighlights && t >= ha && t <= hb) {
                const double opacity = fade(ha, hb, t);
                if (opacity > 0.01) {
                    ctx.save();
                    ctx.setOpacity(opacity);
                    for (const Annotation& a : S.annotations)
                        if (isClickLike(a.kind))
                            painter.drawAutomaticAnnotation(a, map, false);
                    ctx.restore();
                }
            }
            if (S.showCallout && t >= la && t <= lb) {
                const std::string text = S.editableHighlights ? std::string() : S.callout;
                const double opacity = fade(la, lb, t);
                if ((!text.empty() || !S.keys.empty()) && opacity > 0.01) {
                    std::optional<QRectF> target;
                    if (first) {
                        if (first->targetRect)
                            target = map.rect(*first->targetRect).adjusted(-6 * unit_, -4 * unit_, 6 * unit_,
                                                                           4 * unit_);
                        else if (first->point) {
                            const QPointF c = map.point(*first->point);
                            target = QRectF(c.x() - 18 * unit_, c.y() - 18 * unit_, 36 * unit_, 36 * unit_);
                        }
                    }
                    ctx.save();
                    ctx.setOpacity(opacity);
                    painter.drawCallout(QString::fromStdString(text), S.keys, target);
                    if (!S.editableHighlights)
                        painter.drawStepNumber(N, target);
                    ctx.restore();
                }
            }
            if (!S.userAnnotations.empty() && t >= T - 0.7 && t <= std::min(T + 3, next)) {
                if (i >= stepDrawingsFrom_[k] && i <= stepPosition_[k])
                    ScreenshotRenderer::drawUserAnnotations(ctx, S.userAnnotations, N, unit_, map);
            }
        }
    }

    if (const auto p = pointerPosition(t))
        drawPointer(ctx, map.point(*p), unit_);
    ctx.restore();
}

QImage VideoFrameRenderer::render(double t)
{
    QImage image(plan_.width, plan_.height, QImage::Format_RGB32);
    QPainter painter(&image);
    draw(painter, t);
    painter.end();
    return image;
}

void VideoFrameRenderer::drawPointer(QPainter& ctx, QPointF tip, double unit)
{
    static const QPointF shape[] = {{0, 0}, {0, 17}, {4.2, 13}, {7, 19.5}, {9.6, 18.4}, {6.9, 12.1}, {12.2, 12.1}};
    const double k = 1.15 * unit;
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (std::size_t j = 0; j < std::size(shape); ++j) {
        const QPointF p = tip + shape[j] * k;
        if (j == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    path.closeSubpath();
    ctx.save();
    ctx.setRenderHint(QPainter::Antialiasing, true);
    // A soft shadow: the outline offset one unit down at low opacity.
    ctx.setPen(Qt::NoPen);
    ctx.setBrush(QColor(0, 0, 0, int(0.35 * 255)));
    ctx.drawPath(path.translated(0, unit));
    ctx.setBrush(Qt::black);
    ctx.drawPath(path);
    QPen pen(Qt::white, 1.4 * unit);
    pen.setJoinStyle(Qt::RoundJoin);
    ctx.setBrush(Qt::NoBrush);
    ctx.setPen(pen);
    ctx.drawPath(path);
    ctx.restore();
}

} // namespace quorva
