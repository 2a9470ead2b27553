#include "generation/ShownAlike.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace quorva {
// (Named: sources are compiled together in batches.)
namespace alike {

constexpr int kMark = 48;       // grey levels from the background: above JPEG's own wobble
constexpr int kEdge = 48;       // grey step across two pixels that makes an edge
constexpr int kOutlineBand = 3; // pixels on each side of a field's border where its outline lies
constexpr double kOutlineKept = 0.5; // share of the outline's edges that must still be there
constexpr double kMarksMatching = 0.8; // share of a picture's marks that must lie on the content's

// The grey levels of a box of a picture, row by row.
std::vector<unsigned char> greyOf(const QImage& picture, const QRect& box)
{
    const QImage grey = picture.copy(box).convertToFormat(QImage::Format_Grayscale8);
    std::vector<unsigned char> out(static_cast<std::size_t>(box.width()) * static_cast<std::size_t>(box.height()));
    for (int y = 0; y < box.height(); ++y) {
        const uchar* row = grey.constScanLine(y);
        std::copy(row, row + box.width(), out.begin() + static_cast<std::ptrdiff_t>(y) * box.width());
    }
    return out;
}

// The marks of a box of a picture: pixels that stand out from the
// background round them (the commonest grey of the nine-by-nine pixels
// about each, read past the box's edges too), so that text counts as marks
// whether it is dark on light or light on a dark selection, and a plain
// area of another colour does not. Row by row, the box's pixels only.
std::vector<unsigned char> marksIn(const QImage& picture, const QRect& box)
{
    constexpr int kBands = 8; // of 32 grey levels each
    constexpr int kReach = 4;
    const QRect read = box.adjusted(-kReach, -kReach, kReach, kReach).intersected(picture.rect());
    const std::vector<unsigned char> grey = greyOf(picture, read);
    const int width = read.width();
    const int height = read.height();
    const std::size_t stride = static_cast<std::size_t>(width) + 1;
    // Per band, the count of its pixels above and left of each point.
    std::vector<int> counts(static_cast<std::size_t>(kBands) * stride * (static_cast<std::size_t>(height) + 1), 0);
    auto count = [&](int band, int x, int y) -> int& {
        return counts[(static_cast<std::size_t>(band) * (height + 1) + y) * stride + x];
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int own = grey[static_cast<std::size_t>(y) * width + x] / 32;
            for (int band = 0; band < kBands; ++band)
                count(band, x + 1, y + 1) = count(band, x, y + 1) + count(band, x + 1, y) - count(band, x, y)
                                            + (band == own ? 1 : 0);
        }
    std::vector<unsigned char> marks(static_cast<std::size_t>(box.width()) * box.height(), 0);
    for (int by = 0; by < box.height(); ++by)
        for (int bx = 0; bx < box.width(); ++bx) {
            const int x = box.x() + bx - read.x();
            const int y = box.y() + by - read.y();
            const int left = std::max(0, x - kReach);
            const int right = std::min(width, x + kReach + 1);
            const int top = std::max(0, y - kReach);
            const int bottom = std::min(height, y + kReach + 1);
            int commonest = 0;
            int most = -1;
            for (int band = 0; band < kBands; ++band) {
                const int n = count(band, right, bottom) - count(band, left, bottom) - count(band, right, top)
                              + count(band, left, top);
                if (n > most) {
                    most = n;
                    commonest = band;
                }
            }
            const int g = grey[static_cast<std::size_t>(y) * width + x];
            marks[static_cast<std::size_t>(by) * box.width() + bx] = std::abs(g - (commonest * 32 + 16)) > kMark ? 1 : 0;
        }
    return marks;
}

// Edge pixels of a box: a step of grey across the pixel, either way.
std::vector<unsigned char> edgesOf(const std::vector<unsigned char>& grey, int width, int height)
{
    std::vector<unsigned char> edges(grey.size(), 0);
    auto at = [&](int x, int y) { return int(grey[static_cast<std::size_t>(y) * width + x]); };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int dx = x > 0 && x + 1 < width ? std::abs(at(x + 1, y) - at(x - 1, y)) : 0;
            const int dy = y > 0 && y + 1 < height ? std::abs(at(x, y + 1) - at(x, y - 1)) : 0;
            edges[static_cast<std::size_t>(y) * width + x] = std::max(dx, dy) > kEdge ? 1 : 0;
        }
    return edges;
}

} // namespace alike

QRect pixelBox(const NormalizedRect& rect, int width, int height)
{
    const int left = static_cast<int>(std::floor(rect.x * width));
    const int top = static_cast<int>(std::floor(rect.y * height));
    const int right = static_cast<int>(std::ceil((rect.x + rect.width) * width));
    const int bottom = static_cast<int>(std::ceil((rect.y + rect.height) * height));
    const QRect box = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)).intersected(QRect(0, 0, width, height));
    return box.isValid() ? box : QRect();
}

bool outlineStillShown(const QImage& seen, const QImage& later, const NormalizedRect& box)
{
    if (seen.isNull() || later.isNull() || seen.size() != later.size())
        return true;
    const QRect field = pixelBox(box, seen.width(), seen.height());
    if (field.isEmpty())
        return true;
    const QRect around = field.adjusted(-alike::kOutlineBand, -alike::kOutlineBand, alike::kOutlineBand, alike::kOutlineBand)
                             .intersected(seen.rect());
    const QRect inside = field.adjusted(alike::kOutlineBand, alike::kOutlineBand, -alike::kOutlineBand, -alike::kOutlineBand);
    const int w = around.width();
    const int h = around.height();
    const auto before = alike::edgesOf(alike::greyOf(seen, around), w, h);
    const auto after = alike::edgesOf(alike::greyOf(later, around), w, h);
    int outline = 0;
    int kept = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (inside.isValid() && inside.contains(around.x() + x, around.y() + y))
                continue;
            if (!before[static_cast<std::size_t>(y) * w + x])
                continue;
            ++outline;
            bool found = false;
            for (int dy = -1; dy <= 1 && !found; ++dy)
                for (int dx = -1; dx <= 1 && !found; ++dx) {
                    const int nx = x + dx;
                    const int ny = y + dy;
                    found = nx >= 0 && ny >= 0 && nx < w && ny < h && after[static_cast<std::size_t>(ny) * w + nx];
                }
            if (found)
                ++kept;
        }
    // Without an outline of a quarter of the field's perimeter there is
    // nothing to tell a field from the page around it.
    if (outline < (field.width() + field.height()) / 2)
        return true;
    return kept >= alike::kOutlineKept * outline;
}

int rowsOutlineLooksAt(const NormalizedRect& box, int height)
{
    const int bottom = static_cast<int>(std::ceil((box.y + box.height) * height));
    return std::clamp(bottom + alike::kOutlineBand, 0, height);
}

ShownContent::ShownContent(const QImage& picture, const QRect& box)
    : box_(box.intersected(picture.rect())), width_(picture.width()), height_(picture.height())
{
    if (box_.isEmpty())
        return;
    const int w = box_.width();
    const int h = box_.height();
    const auto marks = alike::marksIn(picture, box_);
    near_.assign(marks.size(), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!marks[static_cast<std::size_t>(y) * w + x])
                continue;
            ++marks_;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx;
                    const int ny = y + dy;
                    if (nx >= 0 && ny >= 0 && nx < w && ny < h)
                        near_[static_cast<std::size_t>(ny) * w + nx] = 1;
                }
        }
}

bool ShownContent::shownIn(const QImage& picture) const
{
    if (marks_ == 0 || picture.width() != width_ || picture.height() != height_)
        return false;
    const auto marks = alike::marksIn(picture, box_);
    int count = 0;
    int matching = 0;
    for (std::size_t i = 0; i < marks.size(); ++i) {
        if (!marks[i])
            continue;
        ++count;
        matching += near_[i];
    }
    // A few stray pixels (a caret, JPEG's ringing) show nothing.
    const int fewest = std::max(3, std::min(marks_ / 10, box_.width() * box_.height() / 400));
    return count >= fewest && matching >= alike::kMarksMatching * count;
}

} // namespace quorva
