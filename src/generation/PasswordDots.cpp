#include "generation/PasswordDots.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace quorva {

namespace {

constexpr std::size_t kMostLeftBesideDots = 2;

struct Blob {
    int left, top, right, bottom, pixels;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

// Whether a blob is a filled round dot: about as wide as high, and solid
// inside: every pixel of the inner part of its ellipse is ink. Round letters
// fail here however bold they are: "o", "e", "a" have a hole, "n", "u",
// "c", "s" an opening.
bool isSolidDot(const Blob& blob, const std::vector<std::uint8_t>& labels, int stride, int label)
{
    const int bw = blob.width();
    const int bh = blob.height();
    const double fill = double(blob.pixels) / (bw * bh);
    const double aspect = double(bw) / bh;
    if (bw < 3 || bh < 3 || fill < 0.6 || aspect < 0.7 || aspect > 1.4)
        return false;
    const double cx = blob.left + bw / 2.0;
    const double cy = blob.top + bh / 2.0;
    const double rx = bw / 2.0;
    const double ry = bh / 2.0;
    for (int y = blob.top; y <= blob.bottom; ++y)
        for (int x = blob.left; x <= blob.right; ++x) {
            const double dx = (x + 0.5 - cx) / rx;
            const double dy = (y + 0.5 - cy) / ry;
            if (dx * dx + dy * dy <= 0.5 && labels[static_cast<std::size_t>(y * stride + x)] != label)
                return false;
        }
    return true;
}

// The dark (or, on dark backgrounds, light) blobs inside a box of the
// picture: the solid round dots among them, and the other marks (specks of
// anti-aliasing left out). Boxes in pixels of the picture.
struct Blobs {
    std::vector<Blob> dots;
    std::vector<Blob> others;
};

std::optional<Blobs> blobsIn(const QImage& grey, const QRect& box)
{
    if (box.width() < 4 || box.height() < 3)
        return std::nullopt;
    const int w = box.width();
    const int h = box.height();
    const auto at = [&](int x, int y) { return int(grey.constScanLine(box.y() + y)[box.x() + x]); };

    std::vector<int> ring;
    for (int x = 0; x < w; ++x) {
        ring.push_back(at(x, 0));
        ring.push_back(at(x, h - 1));
    }
    for (int y = 0; y < h; ++y) {
        ring.push_back(at(0, y));
        ring.push_back(at(w - 1, y));
    }
    std::nth_element(ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(ring.size() / 2), ring.end());
    const int background = ring[ring.size() / 2];
    int contrast = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            contrast = std::max(contrast, std::abs(at(x, y) - background));
    if (contrast < 60)
        return std::nullopt;

    std::vector<std::uint8_t> ink(static_cast<std::size_t>(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ink[static_cast<std::size_t>(y * w + x)] = std::abs(at(x, y) - background) * 2 > contrast;

    // Each ink pixel labelled with its blob (1 for the blob being traced,
    // 2 once traced), so that a blob's inside can be checked against its own ink.
    Blobs out;
    std::vector<std::pair<int, int>> stack;
    std::vector<std::uint8_t> labels(static_cast<std::size_t>(w * h), 0);
    std::vector<std::pair<int, int>> members;
    for (int y0 = 0; y0 < h; ++y0)
        for (int x0 = 0; x0 < w; ++x0) {
            if (!ink[static_cast<std::size_t>(y0 * w + x0)])
                continue;
            Blob blob{x0, y0, x0, y0, 0};
            ink[static_cast<std::size_t>(y0 * w + x0)] = 0;
            stack.assign(1, {x0, y0});
            members.clear();
            while (!stack.empty()) {
                const auto [x, y] = stack.back();
                stack.pop_back();
                members.emplace_back(x, y);
                ++blob.pixels;
                blob.left = std::min(blob.left, x);
                blob.right = std::max(blob.right, x);
                blob.top = std::min(blob.top, y);
                blob.bottom = std::max(blob.bottom, y);
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx;
                        const int ny = y + dy;
                        if (nx < 0 || ny < 0 || nx >= w || ny >= h || !ink[static_cast<std::size_t>(ny * w + nx)])
                            continue;
                        ink[static_cast<std::size_t>(ny * w + nx)] = 0;
                        stack.emplace_back(nx, ny);
                    }
            }
            for (const auto& [x, y] : members)
                labels[static_cast<std::size_t>(y * w + x)] = 1;
            const bool dot = isSolidDot(blob, labels, w, 1);
            for (const auto& [x, y] : members)
                labels[static_cast<std::size_t>(y * w + x)] = 2;
            const Blob placed{blob.left + box.x(), blob.top + box.y(), blob.right + box.x(), blob.bottom + box.y(),
                              blob.pixels};
            if (dot)
                out.dots.push_back(placed);
            else if (blob.pixels > 2)
                out.others.push_back(placed); // specks of anti-aliasing are no marks
        }
    return out;
}

// Whether dots (left to right) are one row of password bullets: at least
// four, of one size, on one level, at even spaces.
bool evenRow(const std::vector<const Blob*>& row)
{
    if (row.size() < 4)
        return false;
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    std::vector<double> heights, widths, centres, gaps;
    for (std::size_t i = 0; i < row.size(); ++i) {
        heights.push_back(row[i]->height());
        widths.push_back(row[i]->width());
        centres.push_back((row[i]->top + row[i]->bottom) / 2.0);
        if (i > 0)
            gaps.push_back(row[i]->left - row[i - 1]->right - 1);
    }
    const double typical = median(heights);
    const double typicalWidth = median(widths);
    const double level = median(centres);
    const double gap = median(gaps);
    if (gap < 1 || gap > 2 * typical + 2)
        return false; // touching marks, or a row of far-apart circles
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (std::abs(row[i]->height() - typical) > 0.35 * typical + 1
            || std::abs(row[i]->width() - typicalWidth) > 0.35 * typicalWidth + 1
            || std::abs(centres[i] - level) > std::max(1.0, 0.25 * typical))
            return false;
        if (i > 0 && std::abs(gaps[i - 1] - gap) > std::max(2.0, 0.5 * gap))
            return false;
    }
    return true;
}

QRect dotsLineArea(const QImage& grey, const QRectF& lineBox)
{
    return lineBox.toAlignedRect().adjusted(-2, -2, 2, 2).intersected(grey.rect());
}

// The recognition engine reads password bullets as letters ("eeee",
// "0000"), so a line is also checked by shape: its blobs are found, and
// when at least four of them are solid round dots of one size, side by side
// on one level at even spaces, and at most two other marks stand beside
// them, the line is a masked password of that many bullets. Bold text is no
// row of dots: its round letters have holes or openings, and dots of
// letters (the "i" of a heading) come with the letters' stems beside them.
std::optional<std::size_t> bulletCount(const QImage& grey, const QRectF& lineBox)
{
    const auto blobs = blobsIn(grey, dotsLineArea(grey, lineBox));
    if (!blobs || blobs->dots.size() < 4 || blobs->others.size() > kMostLeftBesideDots)
        return std::nullopt;
    std::vector<const Blob*> row;
    for (const Blob& dot : blobs->dots)
        row.push_back(&dot);
    std::sort(row.begin(), row.end(), [](const Blob* a, const Blob* b) { return a->left < b->left; });
    if (!evenRow(row))
        return std::nullopt;
    return row.size();
}

std::string bullets(std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += "•";
    return text;
}

bool onlyBullets(const std::string& text)
{
    static const std::string bullet = "•";
    if (text.empty() || text.size() % bullet.size() != 0)
        return false;
    for (std::size_t at = 0; at < text.size(); at += bullet.size())
        if (text.compare(at, bullet.size(), bullet) != 0)
            return false;
    return true;
}

} // namespace

std::vector<QRect> textSizedMarks(const QImage& grey, const QRect& window, int tallest)
{
    constexpr int kStep = 32;
    const int w = window.width();
    const int h = window.height();
    std::vector<std::uint8_t> edge(static_cast<std::size_t>(w) * h, 0);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = grey.constScanLine(window.top() + y) + window.left();
        const std::uint8_t* below = y + 1 < h ? grey.constScanLine(window.top() + y + 1) + window.left() : nullptr;
        std::uint8_t* out = edge.data() + static_cast<std::size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            const bool across = x + 1 < w && std::abs(row[x] - row[x + 1]) >= kStep;
            const bool down = below && std::abs(row[x] - below[x]) >= kStep;
            out[x] = across || down;
        }
    }
    std::vector<QRect> marks;
    std::vector<int> stack;
    for (int start = 0; start < w * h; ++start) {
        if (!edge[static_cast<std::size_t>(start)])
            continue;
        edge[static_cast<std::size_t>(start)] = 0;
        stack.assign(1, start);
        int left = start % w, right = left, top = start / w, bottom = top, pixels = 0;
        while (!stack.empty()) {
            const int at = stack.back();
            stack.pop_back();
            const int x = at % w;
            const int y = at / w;
            ++pixels;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx;
                    const int ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h)
                        continue;
                    const auto n = static_cast<std::size_t>(ny) * w + nx;
                    if (edge[n]) {
                        edge[n] = 0;
                        stack.push_back(static_cast<int>(n));
                    }
                }
        }
        const int markHeight = bottom - top + 1;
        if (markHeight >= 3 && markHeight <= tallest && pixels >= 4)
            marks.emplace_back(QPoint(window.left() + left, window.top() + top),
                               QPoint(window.left() + right, window.top() + bottom));
    }
    return marks;
}

void addUnreadBulletRows(std::vector<RecognizedLine>& lines, const QImage& grey, const QRect& area)
{
    std::vector<QRectF> read;
    for (const auto& line : lines) {
        const double by = std::max(3.0, line.box.height() / 3);
        read.push_back(line.box.adjusted(-by, -by, by, by));
    }
    std::vector<QRect> left;
    for (const QRect& mark : textSizedMarks(grey, area.intersected(grey.rect()))) {
        const QRectF box(mark);
        if (std::none_of(read.begin(), read.end(), [&](const QRectF& r) { return r.contains(box); }))
            left.push_back(mark);
    }
    // Rows of marks left over (each mark joins the row of a mark beside it).
    std::sort(left.begin(), left.end(), [](const QRect& a, const QRect& b) { return a.left() < b.left(); });
    std::vector<QRect> rows;
    std::vector<int> counts;
    for (const QRect& mark : left) {
        bool placed = false;
        for (std::size_t i = 0; i < rows.size() && !placed; ++i) {
            const QRect& row = rows[i];
            const int gap = mark.left() - row.right();
            const int centre = mark.center().y();
            if (gap <= 3 * row.height() && centre >= row.top() && centre <= row.bottom()) {
                rows[i] = row.united(mark);
                ++counts[i];
                placed = true;
            }
        }
        if (!placed) {
            rows.push_back(mark);
            counts.push_back(1);
        }
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto count = counts[i] >= 4 ? bulletCount(grey, QRectF(rows[i])) : std::nullopt;
        if (!count)
            continue;
        RecognizedLine line;
        line.text = bullets(*count);
        line.box = QRectF(rows[i]);
        lines.push_back(std::move(line));
    }
}

void writeBulletRows(std::vector<RecognizedLine>& lines, const QImage& grey)
{
    for (auto& line : lines) {
        if (const auto count = bulletCount(grey, line.box)) {
            line.text = bullets(*count);
            line.glyphs.clear();
        }
    }
}

void addBulletRowsInsideLines(std::vector<RecognizedLine>& lines, const QImage& grey)
{
    std::vector<RecognizedLine> found;
    for (const auto& line : lines) {
        if (onlyBullets(line.text))
            continue;
        const auto blobs = blobsIn(grey, dotsLineArea(grey, line.box));
        if (!blobs || blobs->dots.size() < 4)
            continue;
        std::vector<const Blob*> dots;
        for (const Blob& dot : blobs->dots)
            dots.push_back(&dot);
        std::sort(dots.begin(), dots.end(), [](const Blob* a, const Blob* b) { return a->left < b->left; });
        // Runs of dots with no other mark standing between two of them.
        const auto markBetween = [&](const Blob& a, const Blob& b) {
            return std::any_of(blobs->others.begin(), blobs->others.end(), [&](const Blob& o) {
                return o.left > a.right && o.right < b.left && o.bottom >= a.top && o.top <= a.bottom;
            });
        };
        std::vector<const Blob*> run;
        const auto close = [&] {
            if (evenRow(run)) {
                // As high as the line the dots were read in.
                RecognizedLine row;
                row.text = bullets(run.size());
                row.box = QRectF(QPointF(run.front()->left, line.box.top()),
                                 QPointF(run.back()->right + 1, line.box.bottom()));
                found.push_back(std::move(row));
            }
            run.clear();
        };
        for (const Blob* dot : dots) {
            if (!run.empty()
                && (dot->left - run.back()->right - 1 > 2 * run.back()->height() + 2 || markBetween(*run.back(), *dot)))
                close();
            run.push_back(dot);
        }
        close();
    }
    for (auto& row : found)
        lines.push_back(std::move(row));
}

} // namespace quorva
