#include "generation/FrameText.h"

#include "generation/PasswordDots.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace quorva {

namespace {

// Pictures are compared in cells of this many pixels a side.
constexpr int kCell = 8;
// Regions that cover more than this share of the frame are read as one whole.
constexpr double kMostRegionShare = 0.45;
// How far round a region its marks of text are looked for.
constexpr int kMarkWindowX = 256;
constexpr int kMarkWindowY = 64;
// What reading costs: a share for each mark of text read, one for each
// region read (tesseract's own work for any picture), and for a whole
// frame as if it were full of text.
constexpr std::int64_t kCostPerMark = 16;
constexpr std::int64_t kCostPerRegion = 64;
constexpr std::int64_t kPixelsPerMark = 200;
// Regions smaller than this (pixels) are not looked for in other reads.
constexpr std::int64_t kSmallestAlike = 40000;
// A region holds text when it holds a mark 3 to this many pixels high
// (headings included; scroll bars and panels are taller).
constexpr int kTallestText = 200;

QImage greyPictureOf(const QImage& picture)
{
    return picture.format() == QImage::Format_Grayscale8 ? picture
                                                         : picture.convertToFormat(QImage::Format_Grayscale8);
}

void sortLines(std::vector<FrameText::Line>& lines)
{
    std::stable_sort(lines.begin(), lines.end(), [](const FrameText::Line& a, const FrameText::Line& b) {
        if (a->box.top() != b->box.top())
            return a->box.top() < b->box.top();
        return a->box.left() < b->box.left();
    });
}

// One flag per cell of a picture.
struct Cells {
    int columns = 0;
    int rows = 0;
    std::vector<std::uint8_t> flags;

    Cells(int width, int height)
        : columns((width + kCell - 1) / kCell), rows((height + kCell - 1) / kCell),
          flags(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), 0)
    {
    }
    std::uint8_t& at(int column, int row) { return flags[static_cast<std::size_t>(row) * columns + column]; }
    std::uint8_t at(int column, int row) const { return flags[static_cast<std::size_t>(row) * columns + column]; }
    // Whether any flagged cell lies under a rectangle of pixels.
    bool anyUnder(const QRect& pixels) const
    {
        const int c0 = std::max(0, pixels.left() / kCell);
        const int c1 = std::min(columns - 1, pixels.right() / kCell);
        const int r0 = std::max(0, pixels.top() / kCell);
        const int r1 = std::min(rows - 1, pixels.bottom() / kCell);
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                if (at(c, r))
                    return true;
        return false;
    }
};

// Flags the cells of `area` (whole cells, pixels of `a`) where a pixel of `a`
// differs from the pixel of `b` `shift` rows further down (or has none there).
void compareCells(const QImage& a, const QImage& b, const QRect& area, int shift, Cells& cells)
{
    const int w = a.width();
    const int h = a.height();
    const int c0 = area.left() / kCell;
    const int c1 = std::min(cells.columns - 1, area.right() / kCell);
    for (int y = std::max(0, area.top()); y <= std::min(h - 1, area.bottom()); ++y) {
        const int row = y / kCell;
        const int from = y + shift;
        if (from < 0 || from >= h) {
            for (int c = c0; c <= c1; ++c)
                cells.at(c, row) = 1;
            continue;
        }
        const std::uint8_t* pa = a.constScanLine(y);
        const std::uint8_t* pb = b.constScanLine(from);
        for (int c = c0; c <= c1; ++c) {
            if (cells.at(c, row))
                continue;
            const int x1 = std::min(w, (c + 1) * kCell);
            for (int x = c * kCell; x < x1; ++x)
                if (std::abs(int(pa[x]) - int(pb[x])) >= kTextChangeGreyLevels) {
                    cells.at(c, row) = 1;
                    break;
                }
        }
    }
}

QRect cellsToPixels(int c0, int r0, int c1, int r1, const QRect& frame)
{
    return QRect(QPoint(c0 * kCell, r0 * kCell), QPoint((c1 + 1) * kCell - 1, (r1 + 1) * kCell - 1)).intersected(frame);
}

// The bounding boxes (pixels) of the groups of touching flagged cells.
std::vector<QRect> flaggedGroups(const Cells& cells, const QRect& frame)
{
    std::vector<std::uint8_t> seen(cells.flags.size(), 0);
    std::vector<QRect> groups;
    std::vector<std::pair<int, int>> stack;
    for (int r = 0; r < cells.rows; ++r)
        for (int c = 0; c < cells.columns; ++c) {
            const auto at = static_cast<std::size_t>(r) * cells.columns + c;
            if (!cells.flags[at] || seen[at])
                continue;
            seen[at] = 1;
            int left = c, right = c, top = r, bottom = r;
            stack.assign(1, {c, r});
            while (!stack.empty()) {
                const auto [x, y] = stack.back();
                stack.pop_back();
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx;
                        const int ny = y + dy;
                        if (nx < 0 || ny < 0 || nx >= cells.columns || ny >= cells.rows)
                            continue;
                        const auto n = static_cast<std::size_t>(ny) * cells.columns + nx;
                        if (cells.flags[n] && !seen[n]) {
                            seen[n] = 1;
                            stack.emplace_back(nx, ny);
                        }
                    }
            }
            groups.push_back(cellsToPixels(left, top, right, bottom, frame));
        }
    return groups;
}

// The vertical move of the content inside `area` from the reference to the
// frame: rows of the reference `shift` rows further down show in the frame
// (positive when the content went up). Candidates come from the rows' grey
// sums; the one under which the most changed cells look alike wins.
// 0 when no move explains a good part of the change.
int contentShift(const QImage& frame, const QImage& reference, const QRect& area, const Cells& direct, Cells* moved)
{
    const int h = area.height();
    if (h < 4 * kCell || area.width() < 4 * kCell)
        return 0;
    std::vector<double> pf(static_cast<std::size_t>(h), 0), pr(static_cast<std::size_t>(h), 0);
    for (int i = 0; i < h; ++i) {
        const std::uint8_t* a = frame.constScanLine(area.top() + i);
        const std::uint8_t* b = reference.constScanLine(area.top() + i);
        long sa = 0, sb = 0;
        for (int x = area.left(); x <= area.right(); ++x) {
            sa += a[x];
            sb += b[x];
        }
        pf[static_cast<std::size_t>(i)] = double(sa) / area.width();
        pr[static_cast<std::size_t>(i)] = double(sb) / area.width();
    }
    const int overlapAtLeast = std::max(2 * kCell, h / 3);
    std::vector<std::pair<double, int>> scored;
    for (int d = -(h - overlapAtLeast); d <= h - overlapAtLeast; ++d) {
        if (d == 0)
            continue;
        double error = 0;
        int count = 0;
        for (int i = std::max(0, -d); i < std::min(h, h - d); ++i) {
            error += std::abs(pf[static_cast<std::size_t>(i)] - pr[static_cast<std::size_t>(i + d)]);
            ++count;
        }
        scored.emplace_back(error / count, d);
    }
    std::sort(scored.begin(), scored.end());
    // Only cells that show something count: plain background looks alike
    // under any move.
    const auto inked = [&](int c, int r) {
        int low = 255, high = 0;
        for (int y = r * kCell; y < std::min(frame.height(), (r + 1) * kCell); ++y) {
            const std::uint8_t* p = frame.constScanLine(y);
            for (int x = c * kCell; x < std::min(frame.width(), (c + 1) * kCell); ++x) {
                low = std::min(low, int(p[x]));
                high = std::max(high, int(p[x]));
            }
        }
        return high - low >= kTextChangeGreyLevels;
    };
    Cells ink(frame.width(), frame.height());
    int changed = 0;
    for (int r = area.top() / kCell; r <= area.bottom() / kCell; ++r)
        for (int c = area.left() / kCell; c <= area.right() / kCell; ++c)
            if (direct.at(c, r) && inked(c, r)) {
                ink.at(c, r) = 1;
                ++changed;
            }
    int best = 0;
    int bestExplained = 0;
    std::vector<int> tried;
    for (const auto& [error, d] : scored) {
        if (tried.size() >= 3)
            break;
        if (std::any_of(tried.begin(), tried.end(), [d = d](int t) { return std::abs(t - d) <= 1; }))
            continue;
        tried.push_back(d);
        Cells shifted(frame.width(), frame.height());
        compareCells(frame, reference, area, d, shifted);
        int explained = 0;
        for (int r = area.top() / kCell; r <= area.bottom() / kCell; ++r)
            for (int c = area.left() / kCell; c <= area.right() / kCell; ++c)
                explained += ink.at(c, r) && !shifted.at(c, r);
        if (explained > bestExplained) {
            bestExplained = explained;
            best = d;
            *moved = std::move(shifted);
        }
    }
    if (bestExplained < 4 || bestExplained * 4 < changed)
        return 0;
    return best;
}

// The box round the pixels of `area` that differ between the frame and the
// reference (read `shift` rows further down); empty when none does.
QRect changedPixels(const QImage& a, const QImage& b, const QRect& area, int shift)
{
    int left = area.right() + 1, right = -1, top = area.bottom() + 1, bottom = -1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const int from = y + shift;
        if (from < 0 || from >= b.height()) {
            left = area.left();
            right = area.right();
            top = std::min(top, y);
            bottom = std::max(bottom, y);
            continue;
        }
        const std::uint8_t* pa = a.constScanLine(y);
        const std::uint8_t* pb = b.constScanLine(from);
        for (int x = area.left(); x <= area.right(); ++x)
            if (std::abs(int(pa[x]) - int(pb[x])) >= kTextChangeGreyLevels) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// What differs between the pictures inside `area` when that is a text
// cursor: one solid upright bar, at most 3 pixels wide and 8 to 48 high, of
// one grey in one picture and of the plain background beside it in the
// other. +1 when the bar shows in `a`, -1 when it shows in `b`; nothing
// when what differs is anything else.
std::optional<int> cursorBar(const QImage& a, const QImage& b, const QRect& area, QRect* bar)
{
    const QRect box = changedPixels(a, b, area, 0);
    if (box.isEmpty() || box.width() > 3 || box.height() < 8 || box.height() > 48)
        return std::nullopt;
    // Every pixel of the box alike within each picture...
    const auto plain = [&](const QImage& picture) {
        const int first = picture.constScanLine(box.top())[box.left()];
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                if (std::abs(int(picture.constScanLine(y)[x]) - first) > 24)
                    return std::optional<int>();
        return std::optional<int>(first);
    };
    const auto inA = plain(a);
    const auto inB = plain(b);
    if (!inA || !inB)
        return std::nullopt;
    // ...and in one of them like most pixels on either side: the background
    // (the cursor may touch a letter).
    const auto likeSides = [&](const QImage& picture, int value) {
        int alike = 0, all = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x : {box.left() - 2, box.right() + 2})
                if (x >= 0 && x < picture.width()) {
                    ++all;
                    alike += std::abs(int(picture.constScanLine(y)[x]) - value) <= 24;
                }
        return all > 0 && alike * 2 > all;
    };
    const bool backgroundInA = likeSides(a, *inA);
    const bool backgroundInB = likeSides(b, *inB);
    if (backgroundInA == backgroundInB)
        return std::nullopt;
    if (bar)
        *bar = box;
    return backgroundInA ? -1 : 1;
}

// The boxes of the connected runs of pixels (touching, diagonals included)
// that differ between the frame and the reference (read `shift` rows
// further down) inside `area`; one box for the whole area when it is large
// (a page that changed), where the runs do not matter.
std::vector<QRect> changedRuns(const QImage& a, const QImage& b, const QRect& area, int shift)
{
    constexpr int kLargest = 160 * 640;
    if (std::int64_t(area.width()) * area.height() > kLargest) {
        const QRect box = changedPixels(a, b, area, shift);
        return box.isEmpty() ? std::vector<QRect>{} : std::vector<QRect>{box};
    }
    const int w = area.width();
    const int h = area.height();
    std::vector<std::uint8_t> on(static_cast<std::size_t>(w) * h, 0);
    for (int y = 0; y < h; ++y) {
        const int from = area.top() + y + shift;
        const std::uint8_t* pa = a.constScanLine(area.top() + y) + area.left();
        const std::uint8_t* pb = from >= 0 && from < b.height() ? b.constScanLine(from) + area.left() : nullptr;
        for (int x = 0; x < w; ++x)
            on[static_cast<std::size_t>(y) * w + x] = !pb || std::abs(int(pa[x]) - int(pb[x])) >= kTextChangeGreyLevels;
    }
    std::vector<QRect> runs;
    std::vector<int> stack;
    for (int start = 0; start < w * h; ++start) {
        if (!on[static_cast<std::size_t>(start)])
            continue;
        on[static_cast<std::size_t>(start)] = 0;
        stack.assign(1, start);
        int left = start % w, right = left, top = start / w, bottom = top;
        while (!stack.empty()) {
            const int at = stack.back();
            stack.pop_back();
            const int x = at % w;
            const int y = at / w;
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
                    if (on[n]) {
                        on[n] = 0;
                        stack.push_back(static_cast<int>(n));
                    }
                }
        }
        runs.emplace_back(QPoint(area.left() + left, area.top() + top), QPoint(area.left() + right, area.top() + bottom));
    }
    return runs;
}

// The changed runs that are a text cursor blinking or moving, so that no
// text changed there: a cursor bar (see `cursorBar`) alone on its rows (no
// other run beside it: a character typed moves the cursor along its own
// row, so that two or more places change there) and taller than the tall
// letters the reference read on those rows (the cursor spans its line; an
// "l" is shorter).
std::vector<bool> cursorRuns(const QImage& a, const QImage& b, const std::vector<QRect>& runs, const FrameText& text)
{
    std::vector<bool> cursor(runs.size(), false);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        QRect bar;
        if (!cursorBar(a, b, runs[i], &bar))
            continue;
        // Rows in pixels, the last one in: [top, bottom].
        const auto level = [&](double top, double bottom) { return top <= bar.bottom() && bottom >= bar.top(); };
        bool alone = true;
        for (std::size_t j = 0; j < runs.size() && alone; ++j)
            alone = j == i || !level(runs[j].top(), runs[j].bottom());
        // The height of the tallest letters there (one in ten may be taller:
        // a cursor the recogniser took for a character, or joined to one).
        std::vector<double> heights;
        const auto levelBox = [&](const QRectF& box) { return level(box.top(), box.bottom() - 1); };
        for (const auto& line : text.lines)
            if (levelBox(line->box))
                for (const auto& glyph : line->glyphs)
                    if (levelBox(glyph.box) && glyph.box.width() > 3)
                        heights.push_back(glyph.box.height());
        double tallest = 0;
        if (!heights.empty()) {
            std::sort(heights.begin(), heights.end());
            tallest = heights[std::min(heights.size() - 1, heights.size() * 9 / 10)];
        }
        cursor[i] = alone && bar.height() > tallest + 1;
    }
    return cursor;
}

// Whether most pixels of a region are dark (its background, for text).
bool mostlyDark(const QImage& grey, const QRect& region)
{
    int dark = 0, all = 0;
    for (int y = region.top(); y <= region.bottom(); y += 2) {
        const std::uint8_t* row = grey.constScanLine(y);
        for (int x = region.left(); x <= region.right(); x += 2) {
            ++all;
            dark += row[x] < 128;
        }
    }
    return dark * 2 > all;
}

// Whether a mark continues a region's text on its row: beside it, level with it.
bool beside(const QRect& mark, const QRect& region)
{
    const int overlap = std::min(mark.bottom(), region.bottom()) - std::max(mark.top(), region.top()) + 1;
    if (overlap * 2 < mark.height())
        return false;
    const int gap = std::max(region.left() - mark.right(), mark.left() - region.right()) - 1;
    return gap <= std::max(6, mark.height() * 6 / 5);
}

// Whether two regions go together: they overlap, or they lie on one row
// close beside each other (pieces of one line).
bool together(const QRect& a, const QRect& b, bool rows)
{
    if (a.intersects(b))
        return true;
    if (!rows)
        return false;
    const int overlap = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top()) + 1;
    const int gap = std::max(a.left() - b.right(), b.left() - a.right()) - 1;
    return overlap > 0 && gap <= std::max(8, std::max(a.height(), b.height()));
}

// Joins regions that overlap (or with `rows`, that lie close on one row),
// until none do. A region only grows, and what goes together goes together
// still once grown, so the regions joined do not depend on the order they
// are joined in: each region takes in all it meets in one sweep, and sweeps
// go on until one joins nothing. (Starting over after each join made a
// dense page's hundreds of changed runs cost seconds.)
void joinOverlapping(std::vector<QRect>& regions, bool rows = false)
{
    for (bool joined = true; joined;) {
        joined = false;
        for (std::size_t i = 0; i < regions.size(); ++i)
            for (std::size_t j = i + 1; j < regions.size();) {
                if (!together(regions[i], regions[j], rows)) {
                    ++j;
                    continue;
                }
                regions[i] = regions[i].united(regions[j]);
                regions[j] = regions.back();
                regions.pop_back();
                joined = true;
                j = i + 1; // grown, it may meet those it passed
            }
    }
}

QRect lineOnFrame(const RecognizedLine& line, int moved, const QRect& frame)
{
    return line.box.toAlignedRect().translated(0, -moved).adjusted(-2, -2, 2, 2).intersected(frame);
}

} // namespace

std::vector<RecognizedLine> FrameText::copiedLines() const
{
    std::vector<RecognizedLine> out;
    out.reserve(lines.size());
    for (const auto& line : lines)
        out.push_back(*line);
    return out;
}

std::optional<FrameText> readFrameText(const QImage& picture, TextRecognizer& recognizer,
                                       const std::atomic<bool>* cancel)
{
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        return std::nullopt;
    const QImage grey = greyPictureOf(picture);
    const bool turnOver = mostlyDark(grey, grey.rect());
    auto lines = recognizer.recognizeRegion(grey, grey.rect(), turnOver, cancel);
    if (!lines)
        return std::nullopt;
    writeBulletRows(*lines, grey);
    addBulletRowsInsideLines(*lines, grey);
    addUnreadBulletRows(*lines, grey, grey.rect());
    FrameText text;
    text.width = picture.width();
    text.height = picture.height();
    text.turnedOver = turnOver;
    for (auto& line : *lines)
        text.lines.push_back(std::make_shared<const RecognizedLine>(std::move(line)));
    sortLines(text.lines);
    return text;
}

std::optional<std::vector<RecognizedLine>> readWholeFrame(const QImage& picture, TextRecognizer& recognizer)
{
    auto text = readFrameText(picture, recognizer);
    if (!text)
        return std::nullopt;
    return text->copiedLines();
}

ChangedText changedText(const QImage& picture, const FrameTextReference& reference)
{
    ChangedText out;
    if (picture.isNull() || picture.size() != reference.picture.size() || reference.text.width != picture.width()
        || reference.text.height != picture.height()) {
        out.whole = true;
        return out;
    }
    const QImage frame = greyPictureOf(picture);
    if (mostlyDark(frame, frame.rect()) != reference.text.turnedOver) {
        out.whole = true;
        return out;
    }
    const QImage before = greyPictureOf(reference.picture);
    const QRect bounds = frame.rect();

    Cells direct(frame.width(), frame.height());
    compareCells(frame, before, bounds, 0, direct);
    int c0 = direct.columns, c1 = -1, r0 = direct.rows, r1 = -1;
    for (int r = 0; r < direct.rows; ++r)
        for (int c = 0; c < direct.columns; ++c)
            if (direct.at(c, r)) {
                c0 = std::min(c0, c);
                c1 = std::max(c1, c);
                r0 = std::min(r0, r);
                r1 = std::max(r1, r);
            }
    const auto keepAll = [&] {
        for (std::size_t i = 0; i < reference.text.lines.size(); ++i)
            out.kept.emplace_back(i, 0);
        return out;
    };
    if (c1 < 0)
        return keepAll();
    // Content that scrolled: where the frame shows the reference moved up or down.
    const QRect changedBox = cellsToPixels(c0, r0, c1, r1, bounds);
    Cells moved(frame.width(), frame.height());
    out.shift = contentShift(frame, before, changedBox, direct, &moved);
    Cells changed = direct;
    if (out.shift != 0)
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                changed.at(c, r) = direct.at(c, r) && moved.at(c, r);

    // The reference's lines that hold where they were, or moved along.
    std::vector<std::pair<std::size_t, int>> standing;
    // What changed, run by run; a text cursor that blinked or moved changes no text.
    std::vector<QRect> runs;
    for (const QRect& group : flaggedGroups(changed, bounds)) {
        const int shift = out.shift != 0 && changedBox.contains(group) ? out.shift : 0;
        for (const QRect& run : changedRuns(frame, before, group, shift))
            runs.push_back(run);
    }
    const std::vector<bool> cursor = out.shift == 0 ? cursorRuns(frame, before, runs, reference.text)
                                                    : std::vector<bool>(runs.size(), false);
    std::vector<QRect> regions;
    for (std::size_t i = 0; i < runs.size(); ++i)
        if (!cursor[i])
            regions.push_back(runs[i]);
    if (regions.empty())
        return keepAll();
    // Where text may have changed: the runs left, to the pixel.
    const std::vector<QRect> textRuns = regions;
    const auto touched = [&](const QRect& area) {
        return std::any_of(textRuns.begin(), textRuns.end(), [&](const QRect& run) { return run.intersects(area); });
    };
    for (std::size_t i = 0; i < reference.text.lines.size(); ++i) {
        const RecognizedLine& line = *reference.text.lines[i];
        const QRect here = lineOnFrame(line, 0, bounds);
        if (here.isEmpty())
            continue;
        if (out.shift != 0 ? !direct.anyUnder(here) : !touched(here)) {
            standing.emplace_back(i, 0);
            continue;
        }
        // A line that is no more as it was is read again where it now
        // shows (to the pixel: lines set close together must not join).
        if (out.shift != 0 && changedBox.contains(line.box.toAlignedRect().center())) {
            const QRect there = lineOnFrame(line, out.shift, bounds);
            const QRect whole = line.box.toAlignedRect().translated(0, -out.shift);
            if (!there.isEmpty() && bounds.contains(whole) && changedBox.contains(there)
                && changedPixels(frame, before, whole, out.shift).isEmpty()) {
                standing.emplace_back(i, out.shift);
                continue;
            }
            // The move need not hold for every line (rows of text look alike
            // moved by whole rows): a line whose own pixels did not change
            // still shows where it was.
            const QRect own = line.box.toAlignedRect().intersected(bounds);
            if (!own.isEmpty() && changedPixels(frame, before, own, 0).isEmpty()) {
                standing.emplace_back(i, 0);
                continue;
            }
            if (const QRect exact = whole.intersected(bounds); !exact.isEmpty())
                regions.push_back(exact);
            else if (!own.isEmpty())
                regions.push_back(own); // moved off the frame: what shows where it was is read
            continue;
        }
        if (const QRect exact = line.box.toAlignedRect().intersected(bounds); !exact.isEmpty())
            regions.push_back(exact);
    }

    // Each region grows to the text beside it and to the lines it touches.
    for (QRect& region : regions)
        region = region.adjusted(-1, -1, 1, 1).intersected(bounds);
    joinOverlapping(regions);
    std::vector<QRect> windows;
    for (const QRect& region : regions)
        windows.push_back(region.adjusted(-kMarkWindowX, -kMarkWindowY, kMarkWindowX, kMarkWindowY).intersected(bounds));
    joinOverlapping(windows);
    std::vector<QRect> marks;
    for (const QRect& window : windows) {
        const auto found = textSizedMarks(frame, window);
        marks.insert(marks.end(), found.begin(), found.end());
    }
    std::vector<bool> dropped(standing.size(), false);
    for (bool grew = true; grew;) {
        grew = false;
        for (QRect& region : regions) {
            for (const QRect& mark : marks)
                if (!region.contains(mark) && (region.intersects(mark) || beside(mark, region))) {
                    region = region.united(mark);
                    grew = true;
                }
            for (std::size_t k = 0; k < standing.size(); ++k) {
                if (dropped[k])
                    continue;
                // Lines touch the region only where they overlap it: lines
                // set close together must not join one another.
                const QRect area = reference.text.lines[standing[k].first]
                                       ->box.toAlignedRect()
                                       .translated(0, -standing[k].second)
                                       .intersected(bounds);
                if (area.intersects(region)) {
                    dropped[k] = true;
                    region = region.united(area);
                    grew = true;
                }
            }
        }
        const std::size_t count = regions.size();
        joinOverlapping(regions, true);
        grew = grew || regions.size() != count;
    }
    std::int64_t area = 0;
    for (const QRect& region : regions)
        area += std::int64_t(region.width()) * region.height();
    if (double(area) > kMostRegionShare * double(bounds.width()) * double(bounds.height())) {
        out.whole = true;
        return out;
    }
    // A region where the frame shows nothing the size of text (a scroll
    // bar's handle that moved, a panel that went) has nothing to read: what
    // the reference read there is gone.
    std::erase_if(regions, [&](const QRect& region) {
        const auto inside = textSizedMarks(frame, region, kTallestText);
        return inside.empty();
    });
    std::sort(regions.begin(), regions.end(), [](const QRect& a, const QRect& b) {
        return a.top() != b.top() ? a.top() < b.top() : a.left() < b.left();
    });
    for (const QRect& mark : marks)
        out.marks += std::any_of(regions.begin(), regions.end(), [&](const QRect& r) { return r.contains(mark); });
    out.regions = std::move(regions);
    for (std::size_t k = 0; k < standing.size(); ++k)
        if (!dropped[k])
            out.kept.push_back(standing[k]);
    return out;
}

namespace {

// What an earlier read shows of a region of the frame: its lines inside
// the largest part of the region where its pixels look as the frame's (a
// menu opened again over other text), and the rest of the region, to read.
struct AlikePart {
    std::vector<FrameText::Line> lines;
    std::vector<QRect> rest;
};

// The largest rectangle of flagged cells (cells of `columns` x `rows`, row
// after row): left, top, right, bottom in cells.
std::array<int, 4> largestRectangle(const std::vector<std::uint8_t>& flags, int columns, int rows)
{
    std::array<int, 4> best{0, 0, -1, -1};
    std::int64_t bestArea = 0;
    std::vector<int> heights(static_cast<std::size_t>(columns), 0);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c)
            heights[static_cast<std::size_t>(c)] = flags[static_cast<std::size_t>(r) * columns + c] ? heights[static_cast<std::size_t>(c)] + 1 : 0;
        // The largest rectangle under the histogram of this row.
        std::vector<int> stack;
        for (int c = 0; c <= columns; ++c) {
            const int h = c < columns ? heights[static_cast<std::size_t>(c)] : 0;
            while (!stack.empty() && heights[static_cast<std::size_t>(stack.back())] >= h) {
                const int height = heights[static_cast<std::size_t>(stack.back())];
                stack.pop_back();
                const int left = stack.empty() ? 0 : stack.back() + 1;
                const std::int64_t area = std::int64_t(height) * (c - left);
                if (height > 0 && area > bestArea) {
                    bestArea = area;
                    best = {left, r - height + 1, c - 1, r};
                }
            }
            stack.push_back(c);
        }
    }
    return best;
}

std::optional<AlikePart> shownAlike(const QImage& frameGrey, const FrameText& text, const FrameTextSource& other,
                                     const QRect& region)
{
    if (!other.picture || !other.text || other.picture->size() != frameGrey.size()
        || other.text->turnedOver != text.turnedOver)
        return std::nullopt;
    const QImage theirs = other.picture->copy(region).convertToFormat(QImage::Format_Grayscale8);
    // The cells of the region (from its corner) where the pictures look alike.
    const int columns = (region.width() + kCell - 1) / kCell;
    const int rows = (region.height() + kCell - 1) / kCell;
    std::vector<std::uint8_t> alike(static_cast<std::size_t>(columns) * rows, 1);
    for (int y = 0; y < region.height(); ++y) {
        const std::uint8_t* a = frameGrey.constScanLine(region.top() + y) + region.left();
        const std::uint8_t* b = theirs.constScanLine(y);
        for (int x = 0; x < region.width(); ++x)
            if (std::abs(int(a[x]) - int(b[x])) >= kTextChangeGreyLevels)
                alike[static_cast<std::size_t>(y / kCell) * columns + x / kCell] = 0;
    }
    const auto [c0, r0, c1, r1] = largestRectangle(alike, columns, rows);
    if (c1 < c0)
        return std::nullopt;
    const QRect part = QRect(QPoint(region.left() + c0 * kCell, region.top() + r0 * kCell),
                             QPoint(region.left() + (c1 + 1) * kCell - 1, region.top() + (r1 + 1) * kCell - 1))
                           .intersected(region);
    // Worth it only for most of the region; and no text may cross its edge,
    // where a read of the rest would cut it.
    if (std::int64_t(part.width()) * part.height() * 2 < std::int64_t(region.width()) * region.height())
        return std::nullopt;
    if (part != region)
        for (const QRect& mark : textSizedMarks(frameGrey, region))
            if (mark.intersects(part) && !part.contains(mark))
                return std::nullopt;
    AlikePart out;
    const QRectF inside = QRectF(part).adjusted(-2, -2, 2, 2);
    for (const auto& line : other.text->lines) {
        if (!line->box.intersects(QRectF(part)))
            continue;
        if (!inside.contains(line->box))
            return std::nullopt;
        out.lines.push_back(line);
    }
    // The rest of the region: the bands above and below the part, and beside it.
    const QRect bands[] = {
        QRect(QPoint(region.left(), region.top()), QPoint(region.right(), part.top() - 1)),
        QRect(QPoint(region.left(), part.bottom() + 1), QPoint(region.right(), region.bottom())),
        QRect(QPoint(region.left(), part.top()), QPoint(part.left() - 1, part.bottom())),
        QRect(QPoint(part.right() + 1, part.top()), QPoint(region.right(), part.bottom())),
    };
    for (const QRect& band : bands)
        if (band.isValid() && !band.isEmpty())
            out.rest.push_back(band);
    return out;
}

} // namespace

std::int64_t readingCost(const ChangedText& change, const QSize& frame)
{
    if (change.whole)
        return std::int64_t(frame.width()) * frame.height() / kPixelsPerMark * kCostPerMark;
    return change.marks * kCostPerMark + std::int64_t(change.regions.size()) * kCostPerRegion;
}

namespace {

// The regions `readChangedText` reads of a change, what other reads show
// alike taken out; with the lines taken.
std::vector<QRect> regionsToRead(const QImage& grey, const FrameText& text, const ChangedText& change,
                                 const OtherFrameTexts& others, std::vector<FrameText::Line>* taken, int* alikeCount)
{
    std::vector<QRect> toRead;
    for (const QRect& region : change.regions) {
        std::optional<AlikePart> alike;
        // Small regions are read before another read could be found alike.
        if (others && std::int64_t(region.width()) * region.height() >= kSmallestAlike)
            for (const FrameTextSource& other : others(region))
                if ((alike = shownAlike(grey, text, other, region)))
                    break;
        if (!alike) {
            toRead.push_back(region);
            continue;
        }
        if (taken)
            taken->insert(taken->end(), alike->lines.begin(), alike->lines.end());
        toRead.insert(toRead.end(), alike->rest.begin(), alike->rest.end());
        if (alikeCount)
            ++*alikeCount;
    }
    return toRead;
}

} // namespace

std::int64_t readingCost(const QImage& picture, const ChangedText& change, const OtherFrameTexts& others)
{
    if (change.whole || !others)
        return readingCost(change, picture.size());
    const QImage grey = greyPictureOf(picture);
    FrameText shape;
    shape.width = picture.width();
    shape.height = picture.height();
    shape.turnedOver = mostlyDark(grey, grey.rect());
    // What other reads show alike is not read; the rest, by its marks.
    const std::vector<QRect> toRead = regionsToRead(grey, shape, change, others, nullptr, nullptr);
    if (toRead.empty())
        return 0;
    std::int64_t cost = 0;
    for (const QRect& region : toRead)
        cost += std::int64_t(textSizedMarks(grey, region).size()) * kCostPerMark + kCostPerRegion;
    return cost;
}

std::optional<FrameText> readFrameText(const QImage& picture, TextRecognizer& recognizer,
                                       const FrameTextReference& reference, FrameReadCost* cost,
                                       const std::atomic<bool>* cancel, const OtherFrameTexts& others)
{
    return readChangedText(picture, recognizer, reference, changedText(picture, reference), cost, cancel, others);
}

std::optional<FrameText> readChangedText(const QImage& picture, TextRecognizer& recognizer,
                                         const FrameTextReference& reference, const ChangedText& change,
                                         FrameReadCost* cost, const std::atomic<bool>* cancel,
                                         const OtherFrameTexts& others)
{
    if (change.whole) {
        if (cost)
            *cost = FrameReadCost{1, 0, std::int64_t(picture.width()) * picture.height(), true, false};
        return readFrameText(picture, recognizer, cancel);
    }
    FrameText text;
    text.width = picture.width();
    text.height = picture.height();
    text.turnedOver = reference.text.turnedOver;
    for (const auto& [index, moved] : change.kept) {
        const FrameText::Line& line = reference.text.lines[index];
        if (moved == 0) {
            text.lines.push_back(line);
            continue;
        }
        RecognizedLine there = *line;
        there.box.translate(0, -moved);
        for (auto& glyph : there.glyphs)
            glyph.box.translate(0, -moved);
        text.lines.push_back(std::make_shared<const RecognizedLine>(std::move(there)));
    }
    FrameReadCost spent;
    spent.moved = change.shift != 0;
    const QImage grey = change.regions.empty() ? QImage() : greyPictureOf(picture);
    // Of each region, what an earlier read shows alike is taken from it.
    for (const QRect& region : regionsToRead(grey, text, change, others, &text.lines, &spent.regionsAlike)) {
        // Turned over as the region looks: light text on a dark bar of a
        // light window is read dark on light.
        auto lines = recognizer.recognizeRegion(grey, region, mostlyDark(grey, region), cancel);
        if (!lines)
            return std::nullopt;
        writeBulletRows(*lines, grey);
        addBulletRowsInsideLines(*lines, grey);
        addUnreadBulletRows(*lines, grey, region);
        for (auto& line : *lines)
            text.lines.push_back(std::make_shared<const RecognizedLine>(std::move(line)));
        ++spent.regions;
        spent.pixels += std::int64_t(region.width()) * region.height();
    }
    sortLines(text.lines);
    if (cost)
        *cost = spent;
    return text;
}

} // namespace quorva
