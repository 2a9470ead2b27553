#include "document/ImageScaling.h"

#include "document/RenderFonts.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quorva {

namespace {

// One output position's share of source positions: the source indices
// [first, first + weights.size()) with their weights (summing to 1).
struct Taps {
    int first = 0;
    std::vector<float> weights;
};

std::vector<Taps> tapsFor(int sourceStart, int sourceLength, int outputLength)
{
    std::vector<Taps> taps(static_cast<std::size_t>(outputLength));
    const double ratio = static_cast<double>(sourceLength) / outputLength;
    for (int i = 0; i < outputLength; ++i) {
        const double from = i * ratio;
        const double to = std::min<double>(sourceLength, (i + 1) * ratio);
        const int first = static_cast<int>(std::floor(from));
        const int last = std::min(sourceLength - 1, static_cast<int>(std::ceil(to)) - 1);
        Taps& t = taps[static_cast<std::size_t>(i)];
        t.first = sourceStart + first;
        for (int s = first; s <= last; ++s) {
            const double cover = std::min<double>(s + 1, to) - std::max<double>(s, from);
            t.weights.push_back(static_cast<float>(std::max(0.0, cover) / (to - from)));
        }
    }
    return taps;
}

} // namespace

QImage scaledByAreaAverage(const QImage& input, const QRect& requested, QSize size)
{
    const QRect area = requested.intersected(input.rect());
    if (area.isEmpty() || size.isEmpty())
        return QImage();
    const QImage source = input.format() == QImage::Format_ARGB32_Premultiplied
                              ? input
                              : input.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    size = size.boundedTo(area.size());
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.setDotsPerMeterX(renderfonts::kDotsPerMeter);
    out.setDotsPerMeterY(renderfonts::kDotsPerMeter);
    if (size == area.size()) {
        for (int y = 0; y < size.height(); ++y)
            std::copy_n(reinterpret_cast<const QRgb*>(source.constScanLine(area.top() + y)) + area.left(),
                        size.width(), reinterpret_cast<QRgb*>(out.scanLine(y)));
        return out;
    }

    const std::vector<Taps> columns = tapsFor(area.left(), area.width(), size.width());
    const std::vector<Taps> rows = tapsFor(area.top(), area.height(), size.height());
    const int W = size.width();
    // One source row averaged across, then added into the output row(s) it
    // falls in; each output row is written once its last source row is in.
    std::vector<float> across(static_cast<std::size_t>(W) * 4);
    std::vector<float> sum(static_cast<std::size_t>(W) * 4);
    for (int y = 0; y < size.height(); ++y) {
        std::fill(sum.begin(), sum.end(), 0.0f);
        const Taps& rowTaps = rows[static_cast<std::size_t>(y)];
        for (std::size_t k = 0; k < rowTaps.weights.size(); ++k) {
            const QRgb* in = reinterpret_cast<const QRgb*>(source.constScanLine(rowTaps.first + static_cast<int>(k)));
            for (int x = 0; x < W; ++x) {
                const Taps& t = columns[static_cast<std::size_t>(x)];
                float r = 0, g = 0, b = 0, a = 0;
                const QRgb* p = in + t.first;
                for (std::size_t j = 0; j < t.weights.size(); ++j) {
                    const float w = t.weights[j];
                    r += w * static_cast<float>(qRed(p[j]));
                    g += w * static_cast<float>(qGreen(p[j]));
                    b += w * static_cast<float>(qBlue(p[j]));
                    a += w * static_cast<float>(qAlpha(p[j]));
                }
                float* o = across.data() + 4 * x;
                o[0] = r;
                o[1] = g;
                o[2] = b;
                o[3] = a;
            }
            const float w = rowTaps.weights[k];
            for (std::size_t i = 0; i < sum.size(); ++i)
                sum[i] += w * across[i];
        }
        QRgb* o = reinterpret_cast<QRgb*>(out.scanLine(y));
        const auto level = [](float v) { return std::clamp(static_cast<int>(v + 0.5f), 0, 255); };
        for (int x = 0; x < W; ++x) {
            const float* s = sum.data() + 4 * x;
            const int a = level(s[3]);
            o[x] = qRgba(std::min(level(s[0]), a), std::min(level(s[1]), a), std::min(level(s[2]), a), a);
        }
    }
    return out;
}

void clearOutsideRoundedCorners(QImage& image, double radius)
{
    if (!(radius > 0) || image.isNull())
        return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int W = image.width();
    const int H = image.height();
    const double r = std::min({radius, W / 2.0, H / 2.0});
    const int n = static_cast<int>(std::ceil(r));
    // Coverage of the pixel (i, j) of the top-left corner square, mirrored
    // for the other corners.
    std::vector<int> coverage(static_cast<std::size_t>(n) * n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            int inside = 0;
            for (int b = 0; b < 4; ++b)
                for (int a = 0; a < 4; ++a) {
                    const double x = i + (a + 0.5) / 4;
                    const double y = j + (b + 0.5) / 4;
                    const double dx = x - r;
                    const double dy = y - r;
                    if (x >= r || y >= r || dx * dx + dy * dy <= r * r)
                        ++inside;
                }
            coverage[static_cast<std::size_t>(j) * n + i] = inside;
        }
    const auto scale = [](QRgb p, int inside) {
        if (inside == 16)
            return p;
        const auto c = [inside](int v) { return (v * inside + 8) / 16; };
        return qRgba(c(qRed(p)), c(qGreen(p)), c(qBlue(p)), c(qAlpha(p)));
    };
    for (int j = 0; j < n; ++j) {
        QRgb* top = reinterpret_cast<QRgb*>(image.scanLine(j));
        QRgb* bottom = reinterpret_cast<QRgb*>(image.scanLine(H - 1 - j));
        for (int i = 0; i < n; ++i) {
            const int inside = coverage[static_cast<std::size_t>(j) * n + i];
            const bool mirrorX = W - 1 - i != i;
            top[i] = scale(top[i], inside);
            if (mirrorX)
                top[W - 1 - i] = scale(top[W - 1 - i], inside);
            if (H - 1 - j != j) {
                bottom[i] = scale(bottom[i], inside);
                if (mirrorX)
                    bottom[W - 1 - i] = scale(bottom[W - 1 - i], inside);
            }
        }
    }
}

} // namespace quorva
