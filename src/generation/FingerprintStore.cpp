#include "generation/FingerprintStore.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace quorva {

std::int64_t FingerprintStore::frameCount() const
{
    const std::int64_t size = width * height;
    if (size <= 0)
        return 0;
    return static_cast<std::int64_t>(bytes.size()) / size;
}

FrameDifference FingerprintStore::difference(std::int64_t first, std::int64_t second,
                                             const std::optional<NormalizedRect>& region) const
{
    if (first == second || first < 0 || second < 0 || width <= 0 || height <= 0)
        return {};
    const std::int64_t frames = frameCount();
    if (first >= frames || second >= frames)
        return {};

    std::int64_t col0 = 0, col1 = width, row0 = 0, row1 = height;
    if (region) {
        const NormalizedRect r = region->clampedToUnit();
        const auto w = static_cast<double>(width);
        const auto h = static_cast<double>(height);
        col0 = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(r.x * w)));
        col1 = std::min<std::int64_t>(width, static_cast<std::int64_t>(std::ceil((r.x + r.width) * w)));
        row0 = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(r.y * h)));
        row1 = std::min<std::int64_t>(height, static_cast<std::int64_t>(std::ceil((r.y + r.height) * h)));
    }
    if (col1 <= col0 || row1 <= row0)
        return {};

    const std::size_t frameSize = static_cast<std::size_t>(width * height);
    const std::uint8_t* a = bytes.data() + static_cast<std::size_t>(first) * frameSize;
    const std::uint8_t* b = bytes.data() + static_cast<std::size_t>(second) * frameSize;

    std::int64_t changed = 0;
    std::uint64_t sum = 0;
    std::int64_t minCol = width, maxCol = -1, minRow = height, maxRow = -1;
    for (std::int64_t row = row0; row < row1; ++row) {
        const std::size_t offset = static_cast<std::size_t>(row * width);
        for (std::int64_t col = col0; col < col1; ++col) {
            const int d = std::abs(int(a[offset + col]) - int(b[offset + col]));
            sum += static_cast<std::uint64_t>(d);
            if (d >= kChangedGreyLevels) {
                ++changed;
                minCol = std::min(minCol, col);
                maxCol = std::max(maxCol, col);
                minRow = std::min(minRow, row);
                maxRow = std::max(maxRow, row);
            }
        }
    }

    const auto area = static_cast<double>((col1 - col0) * (row1 - row0));
    FrameDifference result;
    result.changedPixels = changed;
    result.changedFraction = static_cast<double>(changed) / area;
    result.meanDifference = static_cast<double>(sum) / area;
    if (changed > 0) {
        const auto w = static_cast<double>(width);
        const auto h = static_cast<double>(height);
        result.changedBounds = NormalizedRect{static_cast<double>(minCol) / w, static_cast<double>(minRow) / h,
                                              static_cast<double>(maxCol - minCol + 1) / w,
                                              static_cast<double>(maxRow - minRow + 1) / h};
    }
    return result;
}

} // namespace quorva
