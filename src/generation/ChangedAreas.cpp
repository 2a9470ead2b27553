#include "generation/ChangedAreas.h"

#include "model/FrameFingerprint.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace quorva {

namespace {

constexpr int kAreaChangedGreyLevels = 25;
constexpr double kLargestWidth = 900;

static_assert(std::endian::native == std::endian::little,
              "QImage::Format_ARGB32 is read as blue, green, red, alpha bytes");

// The two pictures' areas scaled down and greyed the way frames are everywhere.
struct Comparison {
    PixelRect area;
    double scale = 1;
    int columns = 0;
    int rows = 0;
    std::vector<std::uint8_t> first;
    std::vector<std::uint8_t> second;

    int difference(int column, int row) const
    {
        const std::size_t i = static_cast<std::size_t>(row) * columns + column;
        return std::abs(int(first[i]) - int(second[i]));
    }
};

std::optional<Comparison> prepare(const QImage& a, const QImage& b, const NormalizedRect& rect)
{
    if (a.isNull() || b.isNull() || a.width() != b.width() || a.height() != b.height())
        return std::nullopt;
    Comparison c;
    c.area = pixelRectFor(rect, 0.01, a.width(), a.height());
    if (c.area.width < 8 || c.area.height < 8)
        return std::nullopt;
    c.scale = std::min(kLargestWidth / c.area.width, 1.0);
    c.columns = std::max(1, static_cast<int>(c.area.width * c.scale));
    c.rows = std::max(1, static_cast<int>(c.area.height * c.scale));
    auto first = scaledGreyArea(a, c.area, c.columns, c.rows);
    auto second = scaledGreyArea(b, c.area, c.columns, c.rows);
    if (!first || !second)
        return std::nullopt;
    c.first = std::move(*first);
    c.second = std::move(*second);
    return c;
}

NormalizedRect backToPicture(const Comparison& c, int firstColumn, int firstRow, int lastColumn, int lastRow,
                             int pictureWidth, int pictureHeight)
{
    const double w = pictureWidth;
    const double h = pictureHeight;
    return {(c.area.x + firstColumn / c.scale) / w, (c.area.y + firstRow / c.scale) / h,
            ((lastColumn + 1 - firstColumn) / c.scale) / w, ((lastRow + 1 - firstRow) / c.scale) / h};
}

} // namespace

// Greyed first and scaled one direction at a time: a step's comparison of
// two whole screens takes a few milliseconds.
std::optional<std::vector<std::uint8_t>> scaledGreyArea(const QImage& picture, const PixelRect& area, int columns,
                                                        int rows)
{
    if (area.x < 0 || area.y < 0 || area.x + area.width > picture.width() || area.y + area.height > picture.height()
        || columns <= 0 || rows <= 0)
        return std::nullopt;
    const bool packed = picture.format() == QImage::Format_RGB888;
    const bool wide = picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32;
    const QImage converted = packed || wide ? QImage() : picture.convertToFormat(QImage::Format_RGB32);
    const QImage& source = packed || wide ? picture : converted;
    if (source.isNull())
        return std::nullopt;
    const auto across = fingerprint::spans(area.width, columns);
    const auto down = fingerprint::spans(area.height, rows);
    std::vector<std::uint8_t> grey(static_cast<std::size_t>(area.width));
    // Each source row scaled across, then rows scaled down as they come.
    std::vector<float> scaledRow(static_cast<std::size_t>(columns));
    std::vector<float> sums(static_cast<std::size_t>(rows) * columns, 0.0f);
    std::vector<float> weightDown(static_cast<std::size_t>(rows), 0.0f);
    // The output rows a source row counts in (at most two, a span being longer than a pixel).
    std::vector<std::vector<std::pair<int, float>>> rowsOf(static_cast<std::size_t>(area.height));
    for (int r = 0; r < rows; ++r) {
        const auto& span = down[static_cast<std::size_t>(r)];
        for (std::size_t k = 0; k < span.weights.size(); ++k)
            rowsOf[static_cast<std::size_t>(span.start) + k].emplace_back(r, static_cast<float>(span.weights[k]));
    }
    for (int y = 0; y < area.height; ++y) {
        const uchar* line = source.constScanLine(area.y + y);
        if (packed) {
            const uchar* p = line + static_cast<std::size_t>(area.x) * 3;
            for (int x = 0; x < area.width; ++x, p += 3)
                grey[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>((29u * p[2] + 150u * p[1] + 77u * p[0]) >> 8);
        } else {
            const uchar* p = line + static_cast<std::size_t>(area.x) * 4; // blue, green, red, alpha
            for (int x = 0; x < area.width; ++x, p += 4)
                grey[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>((29u * p[0] + 150u * p[1] + 77u * p[2]) >> 8);
        }
        for (int c = 0; c < columns; ++c) {
            const auto& span = across[static_cast<std::size_t>(c)];
            float sum = 0;
            for (std::size_t k = 0; k < span.weights.size(); ++k)
                sum += static_cast<float>(span.weights[k]) * grey[static_cast<std::size_t>(span.start) + k];
            scaledRow[static_cast<std::size_t>(c)] = sum;
        }
        for (const auto& [r, weight] : rowsOf[static_cast<std::size_t>(y)]) {
            float* out = sums.data() + static_cast<std::size_t>(r) * columns;
            for (int c = 0; c < columns; ++c)
                out[c] += weight * scaledRow[static_cast<std::size_t>(c)];
            weightDown[static_cast<std::size_t>(r)] += weight;
        }
    }
    std::vector<float> weightAcross(static_cast<std::size_t>(columns), 0.0f);
    for (int c = 0; c < columns; ++c)
        for (const double w : across[static_cast<std::size_t>(c)].weights)
            weightAcross[static_cast<std::size_t>(c)] += static_cast<float>(w);
    std::vector<std::uint8_t> out(sums.size());
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const std::size_t i = static_cast<std::size_t>(r) * columns + c;
            const float total = weightDown[static_cast<std::size_t>(r)] * weightAcross[static_cast<std::size_t>(c)];
            out[i] = total > 0 ? static_cast<std::uint8_t>(std::clamp(sums[i] / total + 0.5f, 0.0f, 255.0f)) : 0;
        }
    return out;
}

PixelRect pixelRectFor(const NormalizedRect& rect, double margin, int pictureWidth, int pictureHeight)
{
    const NormalizedRect clipped =
        NormalizedRect{rect.x - margin, rect.y - margin, rect.width + 2 * margin, rect.height + 2 * margin}
            .clampedToUnit();
    // Snapping outwards, forgiving the last bits of rounding error so that an
    // edge computed as 512.0000000001 stays on pixel 512.
    constexpr double tolerance = 1e-7;
    const double x0 = std::floor(clipped.x * pictureWidth + tolerance);
    const double y0 = std::floor(clipped.y * pictureHeight + tolerance);
    const double x1 = std::ceil((clipped.x + clipped.width) * pictureWidth - tolerance);
    const double y1 = std::ceil((clipped.y + clipped.height) * pictureHeight - tolerance);
    if (clipped.width <= 0 || clipped.height <= 0)
        return {static_cast<int>(x0), static_cast<int>(y0), 0, 0};
    return {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
}

std::optional<NormalizedRect> changedArea(const QImage& a, const QImage& b, const NormalizedRect& rect)
{
    const auto c = prepare(a, b, rect);
    if (!c)
        return std::nullopt;
    int changed = 0;
    int minColumn = std::numeric_limits<int>::max(), maxColumn = -1;
    int minRow = std::numeric_limits<int>::max(), maxRow = -1;
    for (int row = 0; row < c->rows; ++row) {
        for (int column = 0; column < c->columns; ++column) {
            if (c->difference(column, row) < kAreaChangedGreyLevels)
                continue;
            ++changed;
            minColumn = std::min(minColumn, column);
            maxColumn = std::max(maxColumn, column);
            minRow = std::min(minRow, row);
            maxRow = std::max(maxRow, row);
        }
    }
    if (changed <= 5)
        return std::nullopt;
    return backToPicture(*c, minColumn, minRow, maxColumn, maxRow, a.width(), a.height());
}

std::vector<NormalizedRect> changedBands(const QImage& a, const QImage& b, const NormalizedRect& rect)
{
    std::vector<NormalizedRect> bands;
    const auto c = prepare(a, b, rect);
    if (!c)
        return bands;

    struct RowStats {
        int count = 0;
        int firstColumn = std::numeric_limits<int>::max();
        int lastColumn = -1;
    };
    std::vector<RowStats> stats(static_cast<std::size_t>(c->rows));
    for (int row = 0; row < c->rows; ++row) {
        RowStats& s = stats[static_cast<std::size_t>(row)];
        for (int column = 0; column < c->columns; ++column) {
            if (c->difference(column, row) < kAreaChangedGreyLevels)
                continue;
            ++s.count;
            s.firstColumn = std::min(s.firstColumn, column);
            s.lastColumn = std::max(s.lastColumn, column);
        }
    }
    auto active = [&](int row) { return stats[static_cast<std::size_t>(row)].count >= 2; };

    bool open = false;
    int firstRow = 0, lastRow = 0, firstColumn = 0, lastColumn = 0;
    auto join = [&](int row) {
        lastRow = row;
        firstColumn = std::min(firstColumn, stats[static_cast<std::size_t>(row)].firstColumn);
        lastColumn = std::max(lastColumn, stats[static_cast<std::size_t>(row)].lastColumn);
    };
    auto end = [&] {
        if (open && lastRow > firstRow)
            bands.push_back(backToPicture(*c, firstColumn, firstRow, lastColumn, lastRow, a.width(), a.height()));
        open = false;
    };

    int row = 0;
    while (row < c->rows) {
        if (!open) {
            if (active(row)) {
                open = true;
                firstRow = lastRow = row;
                firstColumn = stats[static_cast<std::size_t>(row)].firstColumn;
                lastColumn = stats[static_cast<std::size_t>(row)].lastColumn;
            }
            ++row;
            continue;
        }
        if (active(row)) {
            join(row);
            ++row;
            continue;
        }
        // A quiet row inside a band: bridge it when one of the next two rows is active.
        std::optional<int> bridge;
        for (int ahead = row + 1; ahead <= row + 2 && ahead < c->rows; ++ahead) {
            if (active(ahead)) {
                bridge = ahead;
                break;
            }
        }
        if (bridge) {
            join(*bridge);
            row = *bridge + 1;
            continue;
        }
        end();
        row += 3;
    }
    end();
    return bands;
}

} // namespace quorva
