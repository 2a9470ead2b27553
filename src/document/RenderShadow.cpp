#include "document/RenderShadow.h"

#include "document/RenderFonts.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quorva {

namespace {

void blurRow(const float* in, float* out, int count, int radius)
{
    const float scale = 1.0f / static_cast<float>(2 * radius + 1);
    double sum = 0;
    for (int i = 0; i <= std::min(radius, count - 1); ++i)
        sum += in[i];
    for (int i = 0; i < count; ++i) {
        out[i] = static_cast<float>(sum) * scale;
        const int add = i + radius + 1;
        const int drop = i - radius;
        if (add < count)
            sum += in[add];
        if (drop >= 0)
            sum -= in[drop];
    }
}

// The same box along columns, walking rows so memory is read in order.
void blurColumns(const float* in, float* out, int width, int height, int radius, std::vector<double>& sums)
{
    const float scale = 1.0f / static_cast<float>(2 * radius + 1);
    const auto row = [&](const float* base, int y) { return base + static_cast<std::size_t>(y) * width; };
    std::fill(sums.begin(), sums.end(), 0.0);
    for (int y = 0; y <= std::min(radius, height - 1); ++y) {
        const float* r = row(in, y);
        for (int x = 0; x < width; ++x)
            sums[x] += r[x];
    }
    for (int y = 0; y < height; ++y) {
        float* o = const_cast<float*>(row(out, y));
        for (int x = 0; x < width; ++x)
            o[x] = static_cast<float>(sums[x]) * scale;
        if (y + radius + 1 < height) {
            const float* a = row(in, y + radius + 1);
            for (int x = 0; x < width; ++x)
                sums[x] += a[x];
        }
        if (y - radius >= 0) {
            const float* d = row(in, y - radius);
            for (int x = 0; x < width; ++x)
                sums[x] -= d[x];
        }
    }
}

} // namespace

void boxBlurAlpha(std::vector<float>& alpha, int width, int height, int radius)
{
    if (radius <= 0 || width <= 0 || height <= 0)
        return;
    std::vector<float> tmp(alpha.size());
    std::vector<double> sums(static_cast<std::size_t>(width));
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < height; ++y)
            blurRow(alpha.data() + static_cast<std::size_t>(y) * width, tmp.data() + static_cast<std::size_t>(y) * width,
                    width, radius);
        blurColumns(tmp.data(), alpha.data(), width, height, radius, sums);
    }
}

void drawWithShadow(QPainter& painter, const Shadow& shadow, const QRectF& area,
                    const std::function<void(QPainter&)>& draw)
{
    const int radius = static_cast<int>(std::lround(std::max(0.0, shadow.blur) / 2));
    if (shadow.color.alpha() == 0 || !area.isValid() || !std::isfinite(area.width()) || !std::isfinite(area.height())) {
        draw(painter);
        return;
    }
    const QTransform world = painter.transform();
    QRect device = world.mapRect(area).toAlignedRect().adjusted(-3 * radius - 2, -3 * radius - 2, 3 * radius + 2,
                                                                3 * radius + 2);
    // Marks far outside the picture need no layer larger than the picture.
    if (const QPaintDevice* target = painter.device()) {
        const QRect bounds(0, 0, target->width(), target->height());
        const QRect reach = bounds.adjusted(-3 * radius - 2 - static_cast<int>(std::abs(shadow.offset.x())),
                                            -3 * radius - 2 - static_cast<int>(std::abs(shadow.offset.y())),
                                            3 * radius + 2 + static_cast<int>(std::abs(shadow.offset.x())),
                                            3 * radius + 2 + static_cast<int>(std::abs(shadow.offset.y())));
        device = device.intersected(reach);
    }
    if (device.isEmpty() || static_cast<qint64>(device.width()) * device.height() > 64LL * 1024 * 1024) {
        draw(painter);
        return;
    }

    QImage layer = renderfonts::makeCanvas(device.width(), device.height());
    {
        QPainter lp(&layer);
        lp.setRenderHints(painter.renderHints());
        lp.setTransform(world * QTransform::fromTranslate(-device.x(), -device.y()));
        draw(lp);
    }

    // Wide blurs are worked out on a grid of `step`-pixel cells (each the
    // average of its pixels) and drawn back up smoothly: the result is the
    // same soft shadow at a fraction of the cost, and just as repeatable.
    const int step = std::max(1, radius / 8);
    const int blurRadius = static_cast<int>(std::lround(static_cast<double>(radius) / step));
    const int w = (layer.width() + step - 1) / step;
    const int h = (layer.height() + step - 1) / step;
    std::vector<float> alpha(static_cast<std::size_t>(w) * h, 0.0f);
    for (int y = 0; y < layer.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(layer.constScanLine(y));
        float* cells = alpha.data() + static_cast<std::size_t>(y / step) * w;
        for (int x = 0; x < layer.width(); ++x)
            cells[x / step] += static_cast<float>(qAlpha(row[x]));
    }
    const float perCell = 1.0f / (255.0f * static_cast<float>(step * step));
    for (float& a : alpha)
        a *= perCell;
    boxBlurAlpha(alpha, w, h, blurRadius);

    QImage shade = renderfonts::makeCanvas(w, h);
    const float sa = static_cast<float>(shadow.color.alphaF());
    const float sr = static_cast<float>(shadow.color.redF());
    const float sg = static_cast<float>(shadow.color.greenF());
    const float sb = static_cast<float>(shadow.color.blueF());
    for (int y = 0; y < h; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(shade.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const float a = std::clamp(alpha[static_cast<std::size_t>(y) * w + x] * sa, 0.0f, 1.0f);
            const auto byte = [](float v) { return static_cast<int>(v * 255.0f + 0.5f); };
            row[x] = qRgba(byte(sr * a), byte(sg * a), byte(sb * a), byte(a));
        }
    }

    painter.save();
    painter.resetTransform();
    if (step == 1) {
        painter.drawImage(QPointF(device.x() + shadow.offset.x(), device.y() + shadow.offset.y()), shade);
    } else {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(QRectF(device.x() + shadow.offset.x(), device.y() + shadow.offset.y(),
                                 static_cast<double>(w) * step, static_cast<double>(h) * step),
                          shade);
    }
    painter.drawImage(QPointF(device.x(), device.y()), layer);
    painter.restore();
}

} // namespace quorva
