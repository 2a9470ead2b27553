#include "model/FrameFingerprint.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace quorva::fingerprint {

int heightFor(std::int64_t captureWidth, std::int64_t captureHeight)
{
    const double exact = static_cast<double>(captureHeight) * kWidth
                         / static_cast<double>(std::max<std::int64_t>(captureWidth, 1));
    return std::max(1, static_cast<int>(std::round(exact)));
}

std::vector<std::uint8_t> scaleBgra(const std::uint8_t* bgra, int pixelWidth, int pixelHeight, int bytesPerRow,
                                    int width, int height)
{
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height * 4);
    // Each output pixel averages the source rectangle it covers, weighting
    // partly covered source pixels by their covered area (fixed point, so the
    // result is the same on every machine).
    const double sx = static_cast<double>(pixelWidth) / width;
    const double sy = static_cast<double>(pixelHeight) / height;
    std::vector<double> sums(4);
    for (int oy = 0; oy < height; ++oy) {
        const double y0 = oy * sy;
        const double y1 = (oy + 1) * sy;
        const int rowStart = static_cast<int>(std::floor(y0));
        const int rowEnd = std::min(pixelHeight, static_cast<int>(std::ceil(y1)));
        for (int ox = 0; ox < width; ++ox) {
            const double x0 = ox * sx;
            const double x1 = (ox + 1) * sx;
            const int colStart = static_cast<int>(std::floor(x0));
            const int colEnd = std::min(pixelWidth, static_cast<int>(std::ceil(x1)));
            std::fill(sums.begin(), sums.end(), 0.0);
            double total = 0;
            for (int y = rowStart; y < rowEnd; ++y) {
                const double wy = std::min<double>(y + 1, y1) - std::max<double>(y, y0);
                const std::uint8_t* row = bgra + static_cast<std::size_t>(y) * bytesPerRow;
                for (int x = colStart; x < colEnd; ++x) {
                    const double w = wy * (std::min<double>(x + 1, x1) - std::max<double>(x, x0));
                    const std::uint8_t* p = row + static_cast<std::size_t>(x) * 4;
                    for (int c = 0; c < 4; ++c)
                        sums[c] += w * p[c];
                    total += w;
                }
            }
            std::uint8_t* o = out.data() + (static_cast<std::size_t>(oy) * width + ox) * 4;
            for (int c = 0; c < 4; ++c)
                o[c] = total > 0 ? static_cast<std::uint8_t>(std::clamp(std::lround(sums[c] / total), 0L, 255L)) : 0;
        }
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> make(const std::uint8_t* bgra, int pixelWidth, int pixelHeight,
                                              int bytesPerRow, int width, int height)
{
    if (!bgra || pixelWidth <= 0 || pixelHeight <= 0 || width <= 0 || height <= 0 || bytesPerRow < pixelWidth * 4)
        return std::nullopt;
    const auto scaled = scaleBgra(bgra, pixelWidth, pixelHeight, bytesPerRow, width, height);
    std::vector<std::uint8_t> grey(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < grey.size(); ++i) {
        const unsigned blue = scaled[i * 4];
        const unsigned green = scaled[i * 4 + 1];
        const unsigned red = scaled[i * 4 + 2];
        grey[i] = static_cast<std::uint8_t>((29 * blue + 150 * green + 77 * red) >> 8);
    }
    return grey;
}

bool differ(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int threshold)
{
    if (a.size() != b.size())
        return true;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i])) > threshold)
            return true;
    return false;
}

} // namespace quorva::fingerprint
