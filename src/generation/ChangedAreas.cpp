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

std::optional<std::vector<std::uint8_t>> greyArea(const QImage& picture, const PixelRect& area, int columns, int rows)
{
    const QImage crop = picture.copy(area.x, area.y, area.width, area.height).convertToFormat(QImage::Format_ARGB32);
    if (crop.isNull() || crop.width() != area.width || crop.height() != area.height)
        return std::nullopt;
    return fingerprint::make(crop.constBits(), crop.width(), crop.height(), static_cast<int>(crop.bytesPerLine()),
                             columns, rows);
}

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
    auto first = greyArea(a, c.area, c.columns, c.rows);
    auto second = greyArea(b, c.area, c.columns, c.rows);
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
