#include "generation/VisibleChange.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace quorva {

std::optional<VisibleChange> visibleChange(const QImage& before, const QImage& after)
{
    if (before.isNull() || after.isNull() || before.size() != after.size())
        return std::nullopt;
    const int w = before.width();
    const int h = before.height();
    if (w <= 0 || h <= 0)
        return std::nullopt;
    const QImage a = before.format() == QImage::Format_Grayscale8 ? before
                                                                   : before.convertToFormat(QImage::Format_Grayscale8);
    const QImage b = after.format() == QImage::Format_Grayscale8 ? after
                                                                  : after.convertToFormat(QImage::Format_Grayscale8);

    // The changed pixels, by index; most frames compared here differ in few.
    std::vector<std::uint8_t> changed(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
    std::vector<int> seeds;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* ra = a.constScanLine(y);
        const std::uint8_t* rb = b.constScanLine(y);
        for (int x = 0; x < w; ++x)
            if (std::abs(int(ra[x]) - int(rb[x])) >= visible::kChangedGreyLevels) {
                const int at = y * w + x;
                changed[static_cast<std::size_t>(at)] = 1;
                seeds.push_back(at);
            }
    }
    if (static_cast<int>(seeds.size()) < visible::kFewestPixels)
        return std::nullopt;

    std::int64_t counted = 0;
    int left = w, top = h, right = -1, bottom = -1;
    std::vector<int> stack;
    for (int seed : seeds) {
        if (!changed[static_cast<std::size_t>(seed)])
            continue;
        changed[static_cast<std::size_t>(seed)] = 0;
        stack.assign(1, seed);
        int mLeft = seed % w, mRight = mLeft, mTop = seed / w, mBottom = mTop, pixels = 0;
        while (!stack.empty()) {
            const int at = stack.back();
            stack.pop_back();
            const int x = at % w;
            const int y = at / w;
            ++pixels;
            mLeft = std::min(mLeft, x);
            mRight = std::max(mRight, x);
            mTop = std::min(mTop, y);
            mBottom = std::max(mBottom, y);
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx;
                    const int ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h)
                        continue;
                    const auto n = static_cast<std::size_t>(ny) * static_cast<std::size_t>(w) + static_cast<std::size_t>(nx);
                    if (changed[n]) {
                        changed[n] = 0;
                        stack.push_back(static_cast<int>(n));
                    }
                }
        }
        const int markWidth = mRight - mLeft + 1;
        const int markHeight = mBottom - mTop + 1;
        if (pixels < visible::kSmallestMark)
            continue; // a speck of compression noise
        if (markWidth <= visible::kCursorWidth && markHeight >= 2 * markWidth)
            continue; // a text cursor blinking
        counted += pixels;
        left = std::min(left, mLeft);
        top = std::min(top, mTop);
        right = std::max(right, mRight);
        bottom = std::max(bottom, mBottom);
    }
    if (counted < visible::kFewestPixels)
        return std::nullopt;
    VisibleChange change;
    change.pixels = counted;
    change.bounds = NormalizedRect{double(left) / w, double(top) / h, double(right - left + 1) / w,
                                   double(bottom - top + 1) / h};
    return change;
}

} // namespace quorva
