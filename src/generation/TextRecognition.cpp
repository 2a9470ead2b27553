#include "generation/TextRecognition.h"

#include "generation/ChangedAreas.h"
#include "generation/GenerationText.h"
#include "model/UnicodeText.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string_view>

namespace quorva {

namespace {

constexpr std::size_t kLongestLabel = 48;
constexpr std::size_t kLongLine = 41;

struct Candidate {
    std::string text;
    QRectF box; // picture pixels
};

// UTF-8 byte offset of every UTF-16 index of the same text (one past the end included).
std::vector<std::size_t> utf8Offsets(const std::string& utf8)
{
    std::vector<std::size_t> offsets;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        offsets.push_back(i);
        if (length == 4)
            offsets.push_back(i); // the second UTF-16 unit of a surrogate pair
        i += length;
    }
    offsets.push_back(utf8.size());
    return offsets;
}

// The word of a long line nearest to the point, with its box.
std::optional<Candidate> nearestWord(const RecognizedLine& line, const QRectF& crop, const QPointF& point)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> words(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status))
        return std::nullopt;
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(line.text);
    words->setText(text);
    const auto offsets = utf8Offsets(line.text);

    std::optional<Candidate> best;
    double bestDistance = 0;
    std::int32_t start = words->first();
    for (std::int32_t end = words->next(); end != icu::BreakIterator::DONE; start = end, end = words->next()) {
        if (words->getRuleStatus() == UBRK_WORD_NONE)
            continue;
        if (static_cast<std::size_t>(end) >= offsets.size())
            continue;
        const std::size_t begin = offsets[static_cast<std::size_t>(start)];
        const std::size_t finish = offsets[static_cast<std::size_t>(end)];
        const auto box = line.boxOfRange(begin, finish);
        if (!box)
            continue;
        const QRectF inPicture = box->translated(crop.topLeft());
        const double distance = pointDistance(inPicture, point);
        if (!best || distance < bestDistance) {
            best = Candidate{line.text.substr(begin, finish - begin), inPicture};
            bestDistance = distance;
        }
    }
    return best;
}

// Whether text read off the screen reads as words: two letters or digits
// side by side somewhere, and letters and digits at least as many as the
// other visible characters. A window's title-bar buttons and icons come out
// of the recogniser as "=o" or "= o)®", which name nothing.
bool readsAsWords(const std::string& text)
{
    int wordCharacters = 0;
    int others = 0;
    int run = 0;
    int longestRun = 0;
    for (const char32_t c : gentext::toU32(text)) {
        if (gentext::isWhiteSpace(c)) {
            run = 0;
            continue;
        }
        if (gentext::isLetter(c) || u_isdigit(static_cast<UChar32>(c))) {
            ++wordCharacters;
            longestRun = std::max(longestRun, ++run);
        } else {
            ++others;
            run = 0;
        }
    }
    return longestRun >= 2 && wordCharacters >= others;
}

} // namespace

std::string withCapitalsAsShown(const std::string& text)
{
    std::u32string chars = gentext::toU32(text);
    // Letters whose small and capital forms differ only in size.
    static const std::u32string sameShape = U"cosuvwxz";
    const auto isUpper = [](char32_t c) { return u_isupper(static_cast<UChar32>(c)) != 0; };
    const auto isLower = [](char32_t c) { return u_islower(static_cast<UChar32>(c)) != 0; };
    const auto upper = [](char32_t c) { return static_cast<char32_t>(u_toupper(static_cast<UChar32>(c))); };
    for (std::size_t begin = 0; begin < chars.size();) {
        std::size_t end = begin;
        while (end < chars.size() && !gentext::isWhiteSpace(chars[end]))
            ++end;
        bool letters = false, otherDigits = false;
        for (std::size_t i = begin; i < end; ++i) {
            letters = letters || isUpper(chars[i]) || isLower(chars[i]);
            otherDigits = otherDigits || (chars[i] != U'0' && u_isdigit(static_cast<UChar32>(chars[i])));
        }
        if (letters && !otherDigits) {
            // A zero among letters is the letter O ("0K", "N0NE"); read so
            // at a word's start, it stood as tall as a capital: a word of
            // two is in capitals ("0k" is the OK it shows).
            const bool zeroFirst = chars[begin] == U'0';
            for (std::size_t i = begin; i < end; ++i)
                if (chars[i] == U'0')
                    chars[i] = U'O';
            if (zeroFirst && end - begin == 2)
                chars[begin + 1] = upper(chars[begin + 1]);
            // The small form of a letter shaped like its capital, before a
            // capital in a word otherwise in capitals ("oK"; "So" stands).
            bool asCapitals = true;
            bool capitalAfter = false;
            for (std::size_t i = end; i-- > begin;) {
                if (isUpper(chars[i]))
                    capitalAfter = true;
                else if (isLower(chars[i]) && (!capitalAfter || sameShape.find(chars[i]) == std::u32string::npos))
                    asCapitals = false;
            }
            if (asCapitals)
                for (std::size_t i = begin; i < end; ++i)
                    chars[i] = upper(chars[i]);
        }
        begin = end;
        while (begin < chars.size() && gentext::isWhiteSpace(chars[begin]))
            ++begin;
    }
    return gentext::toUtf8(chars);
}

std::optional<std::string> cleanRecognizedLabel(const std::string& raw)
{
    std::string text = gentext::trimmedWhere(
        raw, [](char32_t c) { return gentext::isWhiteSpace(c) || gentext::isPunctuation(c); });
    for (std::string_view suffix : {std::string_view(" x"), std::string_view(" X"), std::string_view(" ×")}) {
        if (text.ends_with(suffix))
            text = gentext::trimmedBlanks(text.substr(0, text.size() - suffix.size()));
    }
    if (text::graphemeCount(text) < 2 || !readsAsWords(text))
        return std::nullopt;
    return text::prefixGraphemes(withCapitalsAsShown(text), kLongestLabel);
}

double pointDistance(const QRectF& rect, const QPointF& point)
{
    const double dx = std::max({rect.left() - point.x(), point.x() - rect.right(), 0.0});
    const double dy = std::max({rect.top() - point.y(), point.y() - rect.bottom(), 0.0});
    return std::hypot(dx, dy);
}

NormalizedRect normalizedBox(const QRectF& boxInCrop, const QRectF& crop, int pictureWidth, int pictureHeight)
{
    const QRectF box = boxInCrop.translated(crop.topLeft());
    return {box.x() / pictureWidth, box.y() / pictureHeight, box.width() / pictureWidth,
            box.height() / pictureHeight};
}

std::string cleanRecognizedLine(const std::string& line)
{
    static const std::u32string marks = U">›❯»▸▶●○◉◯•*-–✔✓[]() ";
    std::u32string chars = gentext::toU32(gentext::trimmedBlanks(line));
    std::size_t first = 0;
    while (first < chars.size() && marks.find(chars[first]) != std::u32string::npos)
        ++first;
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(gentext::toUtf8(std::u32string_view(chars).substr(first)));

    UErrorCode status = U_ZERO_ERROR;
    static const std::unique_ptr<icu::RegexPattern> listNumber = [] {
        UErrorCode s = U_ZERO_ERROR;
        return std::unique_ptr<icu::RegexPattern>(icu::RegexPattern::compile(u"^\\d{1,2}[.)]\\s+", 0, s));
    }();
    if (listNumber) {
        std::unique_ptr<icu::RegexMatcher> matcher(listNumber->matcher(text, status));
        if (U_SUCCESS(status) && matcher->find()) {
            const std::int32_t end = matcher->end(status);
            if (U_SUCCESS(status))
                text.remove(0, end);
        }
    }
    std::string out;
    text.toUTF8String(out);
    return gentext::trimmedBlanks(out);
}

std::optional<RecognizedLabel> recognizeLabels(const QImage& picture, double x, double y)
{
    TextRecognizer* recognizer = TextRecognizer::forThisThread();
    if (!recognizer)
        return std::nullopt;
    return recognizeLabels(picture, x, y, *recognizer);
}

QRect labelSearchRegion(int width, int height, const QPointF& point)
{
    const double regionWidth = std::min(std::max(0.24 * width, 420.0), double(width));
    const double regionHeight = std::min(std::max(0.08 * height, 140.0), double(height));
    const QRectF wanted(point.x() - regionWidth / 2, point.y() - regionHeight / 2, regionWidth, regionHeight);
    const QRectF clipped = wanted.intersected(QRectF(0, 0, width, height));
    if (clipped.isEmpty())
        return {};
    const int left = static_cast<int>(std::floor(clipped.left()));
    const int top = static_cast<int>(std::floor(clipped.top()));
    const int right = static_cast<int>(std::ceil(clipped.right()));
    const int bottom = static_cast<int>(std::ceil(clipped.bottom()));
    return QRect(left, top, right - left, bottom - top);
}

std::optional<RecognizedLabel> nearestLabel(const std::vector<RecognizedLine>& lines, const QRect& region,
                                            const QPointF& point, int width, int height)
{
    const QRectF crop(region);
    const double limit = std::max(24.0, 0.02 * width);
    std::optional<Candidate> best;
    double bestDistance = 0;
    for (const auto& line : lines) {
        Candidate candidate{line.text, line.box.translated(crop.topLeft())};
        if (text::graphemeCount(line.text) >= kLongLine)
            if (auto word = nearestWord(line, crop, point))
                candidate = std::move(*word);
        const double distance = pointDistance(candidate.box, point);
        if (distance <= limit && (!best || distance < bestDistance)) {
            best = std::move(candidate);
            bestDistance = distance;
        }
    }
    if (!best)
        return std::nullopt;
    auto text = cleanRecognizedLabel(best->text);
    if (!text)
        return std::nullopt;
    return RecognizedLabel{*text, NormalizedRect{best->box.x() / width, best->box.y() / height,
                                                 best->box.width() / width, best->box.height() / height}};
}

std::optional<RecognizedLabel> recognizeLabels(const QImage& picture, double x, double y, TextRecognizer& recognizer)
{
    const int width = picture.width();
    const int height = picture.height();
    if (picture.isNull() || width <= 0 || height <= 0 || !(x >= 0 && x <= 1) || !(y >= 0 && y <= 1))
        return std::nullopt;
    const QPointF point(x * width, y * height);
    const QRect region = labelSearchRegion(width, height, point);
    if (region.isEmpty())
        return std::nullopt;
    const QImage crop = picture.copy(region);
    if (crop.isNull())
        return std::nullopt;
    const auto lines = recognizer.recognize(crop, 0.08);
    if (!lines || lines->empty())
        return std::nullopt;
    return nearestLabel(*lines, region, point, width, height);
}

std::optional<std::string> cleanClickedLabel(const std::string& raw)
{
    std::string text = raw;
    for (;;) {
        const std::string trimmed = gentext::trimmedWhere(text, [](char32_t c) {
            return c == U'|' || gentext::isWhiteSpace(c) || gentext::isPunctuation(c);
        });
        if (trimmed == text)
            break;
        text = trimmed;
    }
    if (text.find('|') != std::string::npos)
        return std::nullopt; // a cursor inside, or a line of several items
    return cleanRecognizedLabel(text);
}

namespace {

// Whether a box in picture pixels lies under the point, within a quarter of
// its height (at most 6 pixels).
bool under(const QRectF& box, const QPointF& point)
{
    const double slack = std::min(6.0, box.height() / 4);
    return box.adjusted(-slack, -slack, slack, slack).contains(point);
}

std::optional<RecognizedLabel> labelFrom(const Candidate& candidate, int width, int height)
{
    auto text = cleanClickedLabel(candidate.text);
    if (!text)
        return std::nullopt;
    return RecognizedLabel{*text, NormalizedRect{candidate.box.x() / width, candidate.box.y() / height,
                                                 candidate.box.width() / width, candidate.box.height() / height}};
}

} // namespace

namespace {

// Whether a column of `picture` is a drawn rule from `top` to `bottom`:
// on nearly every row it stands apart from the columns two pixels to either
// side (a border line), or from the one side (the edge of a window drawn
// over the background). The gap between two words holds background only.
bool isRule(const QImage& picture, int x, int top, int bottom)
{
    if (x - 2 < 0 || x + 2 >= picture.width())
        return false;
    top = std::max(top, 0);
    bottom = std::min(bottom, picture.height() - 1);
    if (bottom - top < 4)
        return false;
    const auto differs = [](QRgb a, QRgb b) {
        return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))})
               > 40;
    };
    int edgeRows = 0;
    for (int y = top; y <= bottom; ++y) {
        const QRgb here = picture.pixel(x, y);
        if (differs(here, picture.pixel(x - 2, y)) || differs(here, picture.pixel(x + 2, y)))
            ++edgeRows;
    }
    return edgeRows * 20 >= (bottom - top + 1) * 19;
}

// The part of `line` from byte `begin` to `end`, with its own box and glyphs.
RecognizedLine linePart(const RecognizedLine& line, std::size_t begin, std::size_t end, const QRectF& box)
{
    RecognizedLine part{line.text.substr(begin, end - begin), box, {}};
    for (const auto& glyph : line.glyphs)
        if (glyph.begin >= begin && glyph.end <= end)
            part.glyphs.push_back({glyph.begin - begin, glyph.end - begin, glyph.box});
    return part;
}

} // namespace

std::vector<RecognizedLine> splitAtRules(const std::vector<RecognizedLine>& lines, const QImage& picture)
{
    std::vector<RecognizedLine> out;
    for (const auto& line : lines) {
        // The words, by the single spaces that join them, each with its box.
        struct Word {
            std::size_t begin;
            std::size_t end;
            QRectF box;
        };
        std::vector<Word> words;
        bool boxed = true;
        for (std::size_t begin = 0; begin < line.text.size() && boxed;) {
            std::size_t end = line.text.find(' ', begin);
            if (end == std::string::npos)
                end = line.text.size();
            if (end > begin) {
                const auto box = line.boxOfRange(begin, end);
                if (!box)
                    boxed = false;
                else
                    words.push_back({begin, end, *box});
            }
            begin = end + 1;
        }
        if (!boxed || words.size() < 2) {
            out.push_back(line);
            continue;
        }
        const double height = line.box.height();
        const int top = static_cast<int>(std::floor(line.box.top() - height / 2));
        const int bottom = static_cast<int>(std::ceil(line.box.bottom() + height / 2));
        // A lone bar between words is a border drawn across the line (a
        // button's edge), read as a character: the line is cut there and
        // the bar left out.
        const auto isBar = [&line](const Word& w) {
            const std::string_view text(line.text.data() + w.begin, w.end - w.begin);
            return text.find_first_not_of("|") == std::string_view::npos || text == "¦";
        };
        std::vector<std::vector<Word>> runs(1);
        for (const Word& w : words) {
            if (isBar(w)) {
                if (!runs.back().empty())
                    runs.emplace_back();
            } else {
                runs.back().push_back(w);
            }
        }
        for (const auto& run : runs) {
            if (run.empty())
                continue;
            std::size_t first = 0;
            QRectF box = run[0].box;
            for (std::size_t i = 1; i <= run.size(); ++i) {
                bool cut = i == run.size();
                if (!cut) {
                    const int from = static_cast<int>(std::ceil(run[i - 1].box.right()));
                    const int to = static_cast<int>(std::floor(run[i].box.left()));
                    for (int x = from; x <= to && !cut; ++x)
                        cut = isRule(picture, x, top, bottom);
                }
                if (cut) {
                    out.push_back(linePart(line, run[first].begin, run[i - 1].end, box));
                    if (i < run.size()) {
                        first = i;
                        box = run[i].box;
                    }
                } else {
                    box = box.united(run[i].box);
                }
            }
        }
    }
    return out;
}

namespace {

// Whether the strokes inside a box are mostly of a strong colour (an icon's),
// not the neutral greys of text; the box's edge stands for the background.
bool colouredStrokes(const QImage& picture, const QRectF& box)
{
    const QRect area = box.toAlignedRect().intersected(picture.rect());
    if (area.width() < 2 || area.height() < 2)
        return false;
    std::vector<int> edge;
    for (int x = area.left(); x <= area.right(); ++x) {
        edge.push_back(qGray(picture.pixel(x, area.top())));
        edge.push_back(qGray(picture.pixel(x, area.bottom())));
    }
    std::nth_element(edge.begin(), edge.begin() + static_cast<std::ptrdiff_t>(edge.size() / 2), edge.end());
    const int background = edge[edge.size() / 2];
    int ink = 0;
    int coloured = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = picture.pixel(x, y);
            if (std::abs(qGray(p) - background) < 48)
                continue;
            ++ink;
            if (std::max({qRed(p), qGreen(p), qBlue(p)}) - std::min({qRed(p), qGreen(p), qBlue(p)}) > 60)
                ++coloured;
        }
    return ink > 0 && coloured * 2 > ink;
}

} // namespace

std::vector<RecognizedLine> withoutIcons(const std::vector<RecognizedLine>& lines, const QImage& picture)
{
    std::vector<RecognizedLine> out;
    for (const auto& line : lines) {
        // An icon's box is taller than any letter beside it (its strokes
        // may be grey: a stock picture's outline), however many characters
        // it reads as: the longest run at an end all taller than every
        // character of the rest (at least two) is a picture.
        const std::size_t n = line.glyphs.size();
        const auto tallestOf = [&](std::size_t from, std::size_t to) {
            double tallest = 0;
            for (std::size_t i = from; i < to; ++i)
                tallest = std::max(tallest, line.glyphs[i].box.height());
            return tallest;
        };
        const auto allTallerThan = [&](std::size_t from, std::size_t to, double height) {
            for (std::size_t i = from; i < to; ++i)
                if (line.glyphs[i].box.height() <= 1.3 * height)
                    return false;
            return true;
        };
        std::size_t first = 0;
        for (std::size_t k = n >= 2 ? n - 2 : 0; k >= 1; --k)
            if (allTallerThan(0, k, tallestOf(k, n))) {
                first = k;
                break;
            }
        std::size_t last = n;
        for (std::size_t k = n >= 2 ? n - 2 : 0; k >= 1 && first == 0; --k)
            if (allTallerThan(n - k, n, tallestOf(0, n - k))) {
                last = n - k;
                break;
            }
        while (first < last && colouredStrokes(picture, line.glyphs[first].box))
            ++first;
        while (last > first && colouredStrokes(picture, line.glyphs[last - 1].box))
            --last;
        if (first == 0 && last == line.glyphs.size()) {
            out.push_back(line);
            continue;
        }
        if (first == last)
            continue; // a picture and nothing else
        // The box stays the whole read's: the picture is part of what it
        // names (a click on a button's icon is a click on the button).
        RecognizedLine part = linePart(line, line.glyphs[first].begin, line.glyphs[last - 1].end, line.box);
        // Without the blank that parted it from the picture.
        const std::size_t lead = part.text.find_first_not_of(' ');
        if (lead != std::string::npos && lead > 0) {
            part.text.erase(0, lead);
            for (auto& glyph : part.glyphs) {
                glyph.begin -= lead;
                glyph.end -= lead;
            }
        }
        out.push_back(std::move(part));
    }
    return out;
}

std::optional<RecognizedLabel> labelUnderPoint(const std::vector<RecognizedLine>& lines, const QRect& region,
                                               const QPointF& point, int width, int height)
{
    const QRectF crop(region);
    for (const auto& line : lines) {
        Candidate candidate{line.text, line.box.translated(crop.topLeft())};
        if (!under(candidate.box, point))
            continue;
        if (text::graphemeCount(line.text) >= kLongLine) {
            auto word = nearestWord(line, crop, point);
            if (!word || !under(word->box, point))
                continue;
            candidate = std::move(*word);
        }
        if (auto label = labelFrom(candidate, width, height))
            return label;
    }
    return std::nullopt;
}

namespace {

// How far apart two colours are: their largest channel difference.
int colourDistance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// Colours this close belong to one plain area (anti-aliasing and gradients
// of a theme's selection stay within it).
constexpr int kSameColour = 18;

} // namespace

std::optional<ColouredBox> colouredBoxAround(const QImage& source, const QPoint& point, const QRect& within)
{
    const QRect area = within.intersected(source.rect());
    if (!area.contains(point))
        return std::nullopt;
    // Only the region is looked at: only it is converted.
    const QImage picture = source.copy(area).convertToFormat(QImage::Format_RGB32);
    if (picture.size() != area.size())
        return std::nullopt;
    const auto colourAt = [&](int x, int y) { return picture.pixel(x - area.left(), y - area.top()); };
    // The colour behind the point: the one most of a small patch round it
    // shares, within a little (strokes of text are the fewer pixels there;
    // a compressed frame varies a plain colour slightly).
    const QRect patch = QRect(point.x() - 8, point.y() - 3, 17, 7).intersected(area);
    std::vector<QRgb> samples;
    for (int y = patch.top(); y <= patch.bottom(); ++y)
        for (int x = patch.left(); x <= patch.right(); ++x)
            samples.push_back(colourAt(x, y));
    QRgb colour = 0;
    std::size_t shared = 0;
    for (const QRgb candidate : samples) {
        const auto alike = static_cast<std::size_t>(std::count_if(samples.begin(), samples.end(), [&](QRgb other) {
            return colourDistance(candidate, other) <= kSameColour / 2;
        }));
        if (alike > shared) {
            shared = alike;
            colour = candidate;
        }
    }
    if (samples.empty() || shared * 3 < samples.size())
        return std::nullopt; // no plain colour there: a picture, an icon

    // The area of that colour joined to the patch, holes (the text) and all.
    const int w = area.width();
    const int h = area.height();
    std::vector<std::uint8_t> seen(static_cast<std::size_t>(w) * h, 0);
    std::vector<QPoint> queue;
    for (int y = patch.top(); y <= patch.bottom(); ++y)
        for (int x = patch.left(); x <= patch.right(); ++x)
            if (colourDistance(colourAt(x, y), colour) <= kSameColour) {
                seen[static_cast<std::size_t>(y - area.top()) * w + (x - area.left())] = 1;
                queue.emplace_back(x, y);
            }
    int left = point.x(), right = point.x(), top = point.y(), bottom = point.y();
    for (std::size_t i = 0; i < queue.size(); ++i) {
        const QPoint p = queue[i];
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
        for (const QPoint step : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
            const QPoint n = p + step;
            if (!area.contains(n))
                continue;
            auto& mark = seen[static_cast<std::size_t>(n.y() - area.top()) * w + (n.x() - area.left())];
            if (mark || colourDistance(colourAt(n.x(), n.y()), colour) > kSameColour)
                continue;
            mark = 1;
            queue.push_back(n);
        }
    }
    const QRect box(QPoint(left, top), QPoint(right, bottom));
    // The window's own background reaches the region's edges on both sides,
    // or takes most of it; a box behind a name is a line or two high.
    const bool acrossRegion = (box.left() == area.left() && box.right() == area.right())
                              || (box.top() == area.top() && box.bottom() == area.bottom());
    if (acrossRegion || queue.size() * 2 > static_cast<std::size_t>(w) * h || box.height() < 8 || box.height() > 64
        || box.width() < 12)
        return std::nullopt;
    return ColouredBox{box, colour};
}

QImage textAgainst(const QImage& source, QRgb background)
{
    const QImage picture = source.convertToFormat(QImage::Format_RGB32);
    QImage out(picture.size(), QImage::Format_Grayscale8);
    if (out.isNull())
        return {};
    for (int y = 0; y < picture.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        std::uint8_t* row = out.scanLine(y);
        for (int x = 0; x < picture.width(); ++x)
            row[x] = static_cast<std::uint8_t>(255 - std::min(255, 2 * colourDistance(in[x], background)));
    }
    return out;
}

std::optional<RecognizedLabel> labelAtClick(const QImage& picture, double x, double y,
                                            const std::optional<NormalizedRect>& control)
{
    TextRecognizer* recognizer = TextRecognizer::forThisThread();
    if (!recognizer)
        return std::nullopt;
    return labelAtClick(picture, x, y, control, *recognizer);
}

std::optional<RecognizedLabel> labelAtClick(const QImage& picture, double x, double y,
                                            const std::optional<NormalizedRect>& control, TextRecognizer& recognizer)
{
    const int width = picture.width();
    const int height = picture.height();
    if (picture.isNull() || width <= 0 || height <= 0 || !(x >= 0 && x <= 1) || !(y >= 0 && y <= 1))
        return std::nullopt;
    const QPointF point(x * width, y * height);
    if (control) {
        const PixelRect area = pixelRectFor(*control, 0.004, width, height);
        if (area.width >= 8 && area.height >= 6) {
            const QRect region(area.x, area.y, area.width, area.height);
            const QImage crop = picture.copy(region);
            auto lines = crop.isNull() ? std::nullopt : recognizer.recognize(crop);
            if (!lines)
                return std::nullopt;
            *lines = withoutIcons(splitAtRules(*lines, crop), crop);
            if (auto label = labelUnderPoint(*lines, region, point, width, height))
                return label;
            // The control's own text away from the point: its first
            // readable line, left to right.
            std::stable_sort(lines->begin(), lines->end(), [](const RecognizedLine& a, const RecognizedLine& b) {
                return a.box.left() < b.box.left();
            });
            for (const auto& line : *lines)
                if (auto label = labelFrom({line.text, line.box.translated(QPointF(region.topLeft()))}, width, height))
                    return label;
            return std::nullopt;
        }
    }
    const QRect region = labelSearchRegion(width, height, point);
    if (region.isEmpty())
        return std::nullopt;
    // A name on a box of its own colour (a selected file's name, white on
    // blue; a coloured button) is read inside that box, as dark text on
    // white: the engine misses light text on a colour within a light window.
    if (const auto coloured = colouredBoxAround(picture, point.toPoint(), region)) {
        // (The box's own pixels only: its edge against the window would read
        // as a dark frame round the text.)
        const QRect box = coloured->box;
        const QImage inside = textAgainst(picture.copy(box), coloured->colour);
        if (auto lines = inside.isNull() ? std::nullopt : recognizer.recognize(inside)) {
            if (auto label = labelUnderPoint(*lines, box, point, width, height))
                return label;
        }
    }
    const QImage crop = picture.copy(region);
    if (crop.isNull())
        return std::nullopt;
    // Only the text under the point counts, so lines may be as low as a
    // button's capitals ("OK" stands 9 pixels high in a desktop's usual font).
    constexpr double kLowestText = 7;
    const auto lines = recognizer.recognize(crop, kLowestText / crop.height());
    if (!lines || lines->empty())
        return std::nullopt;
    return labelUnderPoint(withoutIcons(splitAtRules(*lines, crop), crop), region, point, width, height);
}

std::optional<std::string> textInRect(const QImage& picture, const NormalizedRect& rect)
{
    TextRecognizer* recognizer = TextRecognizer::forThisThread();
    if (!recognizer)
        return std::nullopt;
    return textInRect(picture, rect, *recognizer);
}

std::optional<std::string> textInRect(const QImage& picture, const NormalizedRect& rect, TextRecognizer& recognizer)
{
    if (picture.isNull())
        return std::nullopt;
    const PixelRect area = pixelRectFor(rect, 0.004, picture.width(), picture.height());
    if (area.width < 8 || area.height < 6)
        return std::nullopt;
    const QImage crop = picture.copy(area.x, area.y, area.width, area.height);
    if (crop.isNull())
        return std::nullopt;
    auto lines = recognizer.recognize(crop);
    if (!lines)
        return std::nullopt;
    return firstReadableText(std::move(*lines));
}

std::optional<std::string> firstReadableText(std::vector<RecognizedLine> lines)
{
    std::stable_sort(lines.begin(), lines.end(),
                     [](const RecognizedLine& a, const RecognizedLine& b) { return a.box.left() < b.box.left(); });
    for (const auto& line : lines) {
        const std::string cleaned = cleanRecognizedLine(line.text);
        if (text::graphemeCount(cleaned) >= 2)
            return text::prefixGraphemes(cleaned, kLongestLabel);
    }
    return std::nullopt;
}

} // namespace quorva
