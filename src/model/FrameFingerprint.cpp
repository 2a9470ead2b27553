#include "model/FrameFingerprint.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorva::fingerprint {

namespace {

// The rows of a 16-bit column sum hold at most this many 8-bit values.
constexpr int kMostRowsIn16Bits = 65535 / 255;

// `columns[i] += row[i]` for `bytes` bytes.
void addRow(const std::uint8_t* row, std::uint16_t* columns, std::size_t bytes)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= bytes; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        auto* lo = reinterpret_cast<__m128i*>(columns + i);
        auto* hi = reinterpret_cast<__m128i*>(columns + i + 8);
        _mm_storeu_si128(lo, _mm_add_epi16(_mm_loadu_si128(lo), _mm_unpacklo_epi8(v, zero)));
        _mm_storeu_si128(hi, _mm_add_epi16(_mm_loadu_si128(hi), _mm_unpackhi_epi8(v, zero)));
    }
#endif
    for (; i < bytes; ++i)
        columns[i] = static_cast<std::uint16_t>(columns[i] + row[i]);
}

// The average of `count` values summing to `sum`, rounded to the nearest
// integer with halves away from zero: exactly what rounding the quotient
// (as the weighted path does) gives for whole blocks.
std::uint8_t roundedAverage(std::uint64_t sum, std::uint64_t count)
{
    return static_cast<std::uint8_t>(std::min<std::uint64_t>(255, (2 * sum + count) / (2 * count)));
}

// Scaling when every output pixel covers a whole block of source pixels
// (the source size a multiple of the output size: 1920 x 1080, 2560 x 1440,
// 3840 x 2160 and most other screens). Every weight is then 1, and integer
// block sums give the same bytes as the weighted path, in a fraction of the time.
void scaleWholeBlocks(const std::uint8_t* bgra, int pixelWidth, int pixelHeight, int bytesPerRow, int width,
                      int height, int channels, std::uint8_t* out)
{
    const int blockWidth = pixelWidth / width;
    const int blockHeight = pixelHeight / height;
    const std::size_t rowBytes = static_cast<std::size_t>(pixelWidth) * 4;
    const auto count = static_cast<std::uint64_t>(blockWidth) * static_cast<std::uint64_t>(blockHeight);
    std::vector<std::uint16_t> columns16(blockHeight <= kMostRowsIn16Bits ? rowBytes : 0);
    std::vector<std::uint32_t> columns32(blockHeight <= kMostRowsIn16Bits ? 0 : rowBytes);
    for (int oy = 0; oy < height; ++oy) {
        const std::uint8_t* first = bgra + static_cast<std::size_t>(oy) * blockHeight * bytesPerRow;
        if (!columns16.empty()) {
            std::fill(columns16.begin(), columns16.end(), 0);
            for (int r = 0; r < blockHeight; ++r)
                addRow(first + static_cast<std::size_t>(r) * bytesPerRow, columns16.data(), rowBytes);
        } else {
            std::fill(columns32.begin(), columns32.end(), 0);
            for (int r = 0; r < blockHeight; ++r) {
                const std::uint8_t* row = first + static_cast<std::size_t>(r) * bytesPerRow;
                for (std::size_t i = 0; i < rowBytes; ++i)
                    columns32[i] += row[i];
            }
        }
        std::uint8_t* o = out + static_cast<std::size_t>(oy) * width * 4;
        for (int ox = 0; ox < width; ++ox, o += 4) {
            const std::size_t start = static_cast<std::size_t>(ox) * blockWidth * 4;
            for (int c = 0; c < channels; ++c) {
                std::uint64_t sum = 0;
                for (int k = 0; k < blockWidth; ++k) {
                    const std::size_t at = start + static_cast<std::size_t>(k) * 4 + static_cast<std::size_t>(c);
                    sum += columns16.empty() ? columns32[at] : columns16[at];
                }
                o[c] = roundedAverage(sum, count);
            }
        }
    }
}

// Any other size: each output pixel averages the source rectangle it covers,
// weighting partly covered source pixels by their covered area. The
// arithmetic (and its order) is that of every earlier version, so that
// fingerprints of recordings on disk compare with new ones byte for byte.
void scaleWeighted(const std::uint8_t* bgra, int pixelWidth, int pixelHeight, int bytesPerRow, int width, int height,
                   int channels, std::uint8_t* out)
{
    const auto columns = spans(pixelWidth, width);
    const auto rows = spans(pixelHeight, height);
    double sums[4];
    for (int oy = 0; oy < height; ++oy) {
        const Span& rowSpan = rows[static_cast<std::size_t>(oy)];
        for (int ox = 0; ox < width; ++ox) {
            const Span& columnSpan = columns[static_cast<std::size_t>(ox)];
            std::fill(sums, sums + 4, 0.0);
            double total = 0;
            for (int y = rowSpan.start; y < rowSpan.end; ++y) {
                const double wy = rowSpan.weights[static_cast<std::size_t>(y - rowSpan.start)];
                const std::uint8_t* row = bgra + static_cast<std::size_t>(y) * bytesPerRow;
                for (int x = columnSpan.start; x < columnSpan.end; ++x) {
                    const double w = wy * columnSpan.weights[static_cast<std::size_t>(x - columnSpan.start)];
                    const std::uint8_t* p = row + static_cast<std::size_t>(x) * 4;
                    for (int c = 0; c < channels; ++c)
                        sums[c] += w * p[c];
                    total += w;
                }
            }
            std::uint8_t* o = out + (static_cast<std::size_t>(oy) * width + ox) * 4;
            for (int c = 0; c < channels; ++c)
                o[c] = total > 0 ? static_cast<std::uint8_t>(std::clamp(std::lround(sums[c] / total), 0L, 255L)) : 0;
        }
    }
}

void scale(const std::uint8_t* bgra, int pixelWidth, int pixelHeight, int bytesPerRow, int width, int height,
           int channels, std::uint8_t* out)
{
    if (pixelWidth % width == 0 && pixelHeight % height == 0)
        scaleWholeBlocks(bgra, pixelWidth, pixelHeight, bytesPerRow, width, height, channels, out);
    else
        scaleWeighted(bgra, pixelWidth, pixelHeight, bytesPerRow, width, height, channels, out);
}

} // namespace

std::vector<Span> spans(int pixels, int outputs)
{
    const double scale = static_cast<double>(pixels) / outputs;
    std::vector<Span> result(static_cast<std::size_t>(outputs));
    for (int o = 0; o < outputs; ++o) {
        const double from = o * scale;
        const double to = (o + 1) * scale;
        Span& span = result[static_cast<std::size_t>(o)];
        span.start = static_cast<int>(std::floor(from));
        span.end = std::min(pixels, static_cast<int>(std::ceil(to)));
        for (int p = span.start; p < span.end; ++p)
            span.weights.push_back(std::min<double>(p + 1, to) - std::max<double>(p, from));
    }
    return result;
}

int heightFor(std::int64_t captureWidth, std::int64_t captureHeight)
{
    const double exact = static_cast<double>(captureHeight) * kWidth
                         / static_cast<double>(std::max<std::int64_t>(captureWidth, 1));
    return std::max(1, static_cast<int>(std::round(exact)));
}

std::vector<std::uint8_t> scaleBgra(const std::uint8_t* bgra, int pixelWidth, int pixelHeight, int bytesPerRow,
                                    int width, int height)
{
    std::vector<std::uint8_t> out(static_cast<std::size_t>(std::max(0, width)) * std::max(0, height) * 4);
    if (!bgra || pixelWidth <= 0 || pixelHeight <= 0 || width <= 0 || height <= 0)
        return out;
    scale(bgra, pixelWidth, pixelHeight, bytesPerRow, width, height, 4, out.data());
    return out;
}

std::optional<std::vector<std::uint8_t>> make(const std::uint8_t* bgra, int pixelWidth, int pixelHeight,
                                              int bytesPerRow, int width, int height)
{
    if (!bgra || pixelWidth <= 0 || pixelHeight <= 0 || width <= 0 || height <= 0 || bytesPerRow < pixelWidth * 4)
        return std::nullopt;
    // The fourth byte (alpha, or padding in a screen grab) plays no part.
    std::vector<std::uint8_t> scaled(static_cast<std::size_t>(width) * height * 4);
    scale(bgra, pixelWidth, pixelHeight, bytesPerRow, width, height, 3, scaled.data());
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
