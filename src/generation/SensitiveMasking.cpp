#include "generation/SensitiveMasking.h"

#include "generation/PrivateTyping.h"
#include "generation/ShownAlike.h"
#include "model/Logger.h"
#include "model/UnicodeText.h"


#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>

namespace quorva {

namespace {

constexpr std::size_t kShortestValue = 3;
constexpr double kFieldWindowBefore = 1.2;
constexpr double kFieldWindowAfter = 0.2;
constexpr double kCoveredShare = 0.9;
constexpr std::size_t kMostLeftInMaskedLine = 2;
constexpr const char* kEmailPhrase = "your email address";
constexpr const char* kUsernamePhrase = "your username";

const icu::RegexPattern* emailPattern()
{
    static const std::unique_ptr<icu::RegexPattern> pattern = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexPattern> p(icu::RegexPattern::compile(
            icu::UnicodeString::fromUTF8("[A-Za-z0-9._%+\\-]+@[A-Za-z0-9.\\-]+\\.[A-Za-z]{2,}"), 0, status));
        return U_SUCCESS(status) ? std::move(p) : nullptr;
    }();
    return pattern.get();
}

// The UTF-8 byte offset of each UTF-16 index of the same text, end included.
std::vector<std::size_t> utf8OffsetsOfUtf16(const std::string& utf8)
{
    std::vector<std::size_t> offsets;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        offsets.push_back(i);
        if (length == 4)
            offsets.push_back(std::string::npos); // inside a surrogate pair: no character boundary
        i += length;
    }
    offsets.push_back(utf8.size());
    return offsets;
}

bool isMaskCharacter(char32_t c)
{
    return c == U'•' || c == U'●' || c == U'∙' || c == U'⋅' || c == U'*';
}

// Whether the line is nothing but a masked password (a run of at least four
// mask characters, and at most two other characters besides spaces).
bool isMaskedPasswordLine(const std::string& line)
{
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(line);
    int run = 0;
    bool hasRun = false;
    icu::UnicodeString rest;
    for (int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        i += U16_LENGTH(c);
        if (isMaskCharacter(static_cast<char32_t>(c))) {
            hasRun = hasRun || ++run >= 4;
            continue;
        }
        run = 0;
        if (c != U' ')
            rest.append(c);
    }
    if (!hasRun)
        return false;
    std::string left;
    rest.toUTF8String(left);
    return text::graphemeCount(left) <= kMostLeftInMaskedLine;
}

// The value as a known value may hold it, or nothing when it is too short
// or only bullets.
std::optional<std::string> knownValueFrom(const std::string& value)
{
    const std::string trimmed = text::trimmed(value);
    if (text::graphemeCount(trimmed) < kShortestValue || text::isBulletsOnly(trimmed))
        return std::nullopt;
    return text::lowercased(trimmed);
}

std::string replacedAll(std::string text, std::string_view from, std::string_view to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Takes away the curly quotes a template put around a phrase that stands for
// a value. The quoted form is built by appending (GCC 12 warns falsely about
// chained concatenation of literals here).
std::string withoutQuotesAround(std::string text, std::string_view phrase)
{
    std::string quoted;
    quoted.reserve(phrase.size() + 6);
    quoted.append("\u201C").append(phrase).append("\u201D");
    return replacedAll(std::move(text), quoted, phrase);
}

double maskAreaOf(const NormalizedRect& r)
{
    return std::max(0.0, r.width) * std::max(0.0, r.height);
}

double overlapArea(const NormalizedRect& a, const NormalizedRect& b)
{
    const double w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const double h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0;
}

UserAnnotation hideDrawing(const NormalizedRect& rect, const std::string& reason)
{
    UserAnnotation drawing;
    drawing.kind = UserAnnotation::Kind::redact;
    drawing.points = {{rect.x, rect.y}, {rect.x + rect.width, rect.y + rect.height}};
    drawing.color = AnnotationColor::sky;
    drawing.lineWidth = 3;
    drawing.autoHidden = reason;
    return drawing;
}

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

// The recognition engine reads password bullets as letters ("eeee",
// "0000"), so a line is also checked by shape: its dark (or, on dark
// backgrounds, light) blobs are found, and when at least four of them are
// solid round dots of one size, side by side on one level at even spaces,
// and at most two other marks stand beside them, the line is a masked
// password of that many bullets. Bold text is no row of dots: its round
// letters have holes or openings, and dots of letters (the "i" of a
// heading) come with the letters' stems beside them.
std::optional<std::size_t> bulletCount(const QImage& grey, const QRectF& lineBox)
{
    const QRect box = lineBox.toAlignedRect().adjusted(-2, -2, 2, 2).intersected(grey.rect());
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
    std::vector<Blob> blobs;
    std::vector<std::pair<int, int>> stack;
    std::vector<std::uint8_t> labels(static_cast<std::size_t>(w * h), 0);
    std::vector<std::pair<int, int>> members;
    std::vector<std::size_t> dots;
    std::size_t others = 0;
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
            if (dot) {
                dots.push_back(blobs.size());
                blobs.push_back(blob);
            } else if (blob.pixels > 2) {
                ++others; // specks of anti-aliasing are no marks
            }
        }
    if (dots.size() < 4 || others > kMostLeftInMaskedLine)
        return std::nullopt;

    // One size, one level, even spaces.
    std::vector<const Blob*> row;
    for (std::size_t i : dots)
        row.push_back(&blobs[i]);
    std::sort(row.begin(), row.end(), [](const Blob* a, const Blob* b) { return a->left < b->left; });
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
        return std::nullopt; // touching marks, or a row of far-apart circles
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (std::abs(row[i]->height() - typical) > 0.35 * typical + 1
            || std::abs(row[i]->width() - typicalWidth) > 0.35 * typicalWidth + 1
            || std::abs(centres[i] - level) > std::max(1.0, 0.25 * typical))
            return std::nullopt;
        if (i > 0 && std::abs(gaps[i - 1] - gap) > std::max(2.0, 0.5 * gap))
            return std::nullopt;
    }
    return row.size();
}

// Lines whose shape is a row of password dots become that many bullets.
void writeBulletRows(std::vector<RecognizedLine>& lines, const QImage& grey)
{
    for (auto& line : lines) {
        if (const auto bullets = bulletCount(grey, line.box)) {
            line.text.clear();
            for (std::size_t i = 0; i < *bullets; ++i)
                line.text += "•";
            line.glyphs.clear();
        }
    }
}

// A connected run of contrast edges at the picture's size: a letter, a word,
// a dot, an icon or an outline.
struct Mark {
    QRect box;
    int pixels = 0;
};

// The marks that could be text: 3 to 48 pixels high (rules, borders and
// panels are thinner or taller). Edges are steps of 32 grey levels or more
// between neighbouring pixels.
std::vector<Mark> textSizedMarks(const QImage& grey)
{
    constexpr int kStep = 32;
    const int w = grey.width();
    const int h = grey.height();
    std::vector<std::uint8_t> edge(static_cast<std::size_t>(w) * h, 0);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = grey.constScanLine(y);
        const std::uint8_t* below = y + 1 < h ? grey.constScanLine(y + 1) : nullptr;
        std::uint8_t* out = edge.data() + static_cast<std::size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            const bool across = x + 1 < w && std::abs(row[x] - row[x + 1]) >= kStep;
            const bool down = below && std::abs(row[x] - below[x]) >= kStep;
            out[x] = across || down;
        }
    }
    std::vector<Mark> marks;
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
        if (markHeight >= 3 && markHeight <= 48 && pixels >= 4)
            marks.push_back({QRect(QPoint(left, top), QPoint(right, bottom)), pixels});
    }
    return marks;
}

// Whether every text-sized mark lies in a line read (its box grown by a
// third of its height, at least 3 pixels); marks left over that form a row
// of password dots become a line of bullets.
bool coversEveryMark(std::vector<RecognizedLine>& lines, const QImage& grey)
{
    std::vector<QRectF> read;
    for (const auto& line : lines) {
        const double by = std::max(3.0, line.box.height() / 3);
        read.push_back(line.box.adjusted(-by, -by, by, by));
    }
    std::vector<QRect> left;
    for (const Mark& mark : textSizedMarks(grey)) {
        const QRectF box(mark.box);
        if (std::none_of(read.begin(), read.end(), [&](const QRectF& r) { return r.contains(box); }))
            left.push_back(mark.box);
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
        const auto bullets = counts[i] >= 4 ? bulletCount(grey, QRectF(rows[i])) : std::nullopt;
        if (!bullets)
            return false;
        RecognizedLine line;
        line.text.clear();
        for (std::size_t b = 0; b < *bullets; ++b)
            line.text += "•";
        line.box = QRectF(rows[i]);
        lines.push_back(std::move(line));
    }
    return true;
}

} // namespace

void FoundBoxes::set(std::int64_t frameIndex, std::vector<FoundBox> boxes)
{
    const std::lock_guard guard(lock_);
    boxes_[frameIndex] = std::move(boxes);
}

std::vector<FoundBox> FoundBoxes::boxes(std::int64_t frameIndex) const
{
    const std::lock_guard guard(lock_);
    const auto found = boxes_.find(frameIndex);
    return found == boxes_.end() ? std::vector<FoundBox>{} : found->second;
}

KnownValues collectKnownValues(const std::vector<TimelineEvent>& events, const std::vector<DetectedStep>& detected,
                               bool hideSignInDetails)
{
    KnownValues known;
    for (const auto& event : events) {
        if (!event.element || !event.element->privateFields)
            continue;
        for (const auto& field : *event.element->privateFields) {
            if (field.kind == PrivateField::Kind::password || !field.value)
                continue;
            if (auto value = knownValueFrom(*field.value))
                known[*value] = field.kind;
        }
    }
    for (const auto& step : detected) {
        if (!step.action || step.action->kind != UserAction::Kind::typing || !step.action->text)
            continue;
        const UserAction* action = &*step.action;
        if (isSecureTyping(action, hideSignInDetails))
            continue;
        const auto kind = privateKindOfTyping(action, hideSignInDetails);
        if (!kind)
            continue;
        if (auto value = knownValueFrom(*action->text))
            known[*value] = *kind;
    }
    return known;
}

std::vector<std::string> knownValueKeys(const KnownValues& knownValues)
{
    std::vector<std::pair<std::size_t, std::string>> sized;
    for (const auto& [value, kind] : knownValues)
        sized.emplace_back(text::graphemeCount(value), value);
    std::stable_sort(sized.begin(), sized.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> keys;
    for (auto& entry : sized)
        keys.push_back(std::move(entry.second));
    return keys;
}

std::vector<SensitiveMatch> findSensitiveRanges(const std::string& line, const std::vector<std::string>& keys,
                                                const KnownValues& knownValues)
{
    std::vector<SensitiveMatch> matches;

    if (const icu::RegexPattern* pattern = emailPattern()) {
        const icu::UnicodeString text = icu::UnicodeString::fromUTF8(line);
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(text, status));
        if (U_SUCCESS(status)) {
            const auto offsets = utf8OffsetsOfUtf16(line);
            while (matcher->find(status) && U_SUCCESS(status)) {
                const auto start = static_cast<std::size_t>(matcher->start(status));
                const auto end = static_cast<std::size_t>(matcher->end(status));
                if (U_FAILURE(status) || end >= offsets.size() || offsets[start] == std::string::npos
                    || offsets[end] == std::string::npos)
                    continue;
                matches.push_back({TextRange{offsets[start], offsets[end]}, "email"});
            }
        }
    }

    for (const auto& key : keys) {
        const auto kind = knownValues.find(key);
        if (kind == knownValues.end())
            continue;
        for (const TextRange& range : findWholeTokens(line, key))
            matches.push_back({range, std::string(toString(kind->second))});
    }

    if (isMaskedPasswordLine(line))
        matches.push_back({std::nullopt, "password"});
    return matches;
}

std::vector<FoundBox> sensitiveBoxesInLines(const std::vector<RecognizedLine>& lines, int width, int height,
                                            const std::vector<std::string>& keys, const KnownValues& knownValues)
{
    std::vector<FoundBox> boxes;
    if (width <= 0 || height <= 0)
        return boxes;
    for (const auto& line : lines) {
        if (line.text.empty())
            continue;
        for (const auto& match : findSensitiveRanges(line.text, keys, knownValues)) {
            QRectF box = line.box;
            if (match.range)
                if (auto part = line.boxOfRange(match.range->begin, match.range->end))
                    box = *part;
            boxes.push_back({NormalizedRect{box.x() / width, box.y() / height, box.width() / width,
                                            box.height() / height},
                             match.reason});
        }
    }
    return boxes;
}

std::optional<std::vector<RecognizedLine>> readWholeFrame(const QImage& picture, TextRecognizer& recognizer,
                                                          bool* readEnlarged, RegionReadCache* regions)
{
    if (readEnlarged)
        *readEnlarged = false;
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        return std::nullopt;
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    // First the cheap way: lines found at the picture's size, only they read
    // enlarged. It stands only when every mark on the frame that could be
    // text lies in a line read (or in a row of password dots); otherwise the
    // whole frame is read enlarged, as always.
    if (auto found = recognizer.recognizeFoundLines(picture, regions)) {
        writeBulletRows(*found, grey);
        if (coversEveryMark(*found, grey))
            return found;
    }
    if (readEnlarged)
        *readEnlarged = true;
    auto lines = recognizer.recognize(picture);
    if (!lines)
        return std::nullopt;
    writeBulletRows(*lines, grey);
    return lines;
}

std::vector<FoundBox> findSensitiveBoxes(const QImage& picture, const std::vector<std::string>& keys,
                                         const KnownValues& knownValues, TextRecognizer& recognizer)
{
    const auto lines = readWholeFrame(picture, recognizer);
    if (!lines)
        return {};
    return sensitiveBoxesInLines(*lines, picture.width(), picture.height(), keys, knownValues);
}

std::vector<FoundBox> findSensitiveBoxes(const QImage& picture, const std::vector<std::string>& keys,
                                         const KnownValues& knownValues)
{
    TextRecognizer* recognizer = TextRecognizer::forThisThread();
    if (!recognizer)
        return {};
    return findSensitiveBoxes(picture, keys, knownValues, *recognizer);
}

std::string scrubKnownValues(const std::string& text, const KnownValues& knownValues)
{
    if (knownValues.empty() || text.empty())
        return text;
    // All places are found on the original text first, longest values
    // winning, so that a value is never found inside a phrase put in for
    // another one.
    struct Replacement {
        TextRange range;
        const char* phrase;
    };
    std::vector<Replacement> replacements;
    for (const auto& key : knownValueKeys(knownValues)) {
        const char* phrase = knownValues.at(key) == PrivateField::Kind::email ? kEmailPhrase : kUsernamePhrase;
        for (const TextRange& range : findWholeTokens(text, key)) {
            const bool overlaps = std::any_of(replacements.begin(), replacements.end(), [&](const Replacement& r) {
                return range.begin < r.range.end && r.range.begin < range.end;
            });
            if (!overlaps)
                replacements.push_back({range, phrase});
        }
    }
    if (replacements.empty())
        return text;
    std::sort(replacements.begin(), replacements.end(),
              [](const Replacement& a, const Replacement& b) { return a.range.begin < b.range.begin; });
    std::string out;
    std::size_t at = 0;
    for (const auto& r : replacements) {
        out.append(text, at, r.range.begin - at);
        out += r.phrase;
        at = r.range.end;
    }
    out.append(text, at, std::string::npos);
    out = withoutQuotesAround(std::move(out), kEmailPhrase);
    out = withoutQuotesAround(std::move(out), kUsernamePhrase);
    return out;
}

void maskSensitiveFields(std::vector<Step>& steps, const std::vector<DetectedStep>& detected,
                         const RecordingData& recording, bool force)
{
    maskSensitiveFields(steps, detected, recording, force, hideSignInDetails());
}

std::vector<std::int64_t> framesToScan(const std::vector<Step>& steps, const RecordingData& recording)
{
    const auto frameCount = static_cast<std::int64_t>(recording.manifest.frames.size());
    std::set<std::int64_t> frames;
    for (const auto& step : steps)
        if (!step.imageFile && step.frameIndex >= 0 && step.frameIndex < frameCount)
            frames.insert(step.frameIndex);
    return {frames.begin(), frames.end()};
}

void maskSensitiveFields(std::vector<Step>& steps, const std::vector<DetectedStep>& detected,
                         const RecordingData& recording, bool force, bool hideSignInDetails)
{
    if ((!force && !hideSignInDetails) || steps.empty())
        return;
    FrameContent frames(recording);
    maskSensitiveFields(steps, detected, recording, force, hideSignInDetails, frames);
}

namespace {

// Whether a sign-in field recorded at `seenAt` is on the frame a picture
// uses: seen on that very frame, or still there on it, in its place. A field
// of the screen before a page or a window changed is not laid on the next.
// A frame that cannot be read keeps the field hidden.
bool fieldOnFrame(FrameContent& content, const RecordingData& recording, double seenAt, const NormalizedRect& field,
                  std::int64_t frameIndex)
{
    const std::int64_t seenOn = recording.timeline.frameIndex(seenAt);
    if (seenOn == frameIndex)
        return true;
    const auto seen = content.picture(seenOn);
    const auto shown = content.picture(frameIndex);
    if (!seen || !shown)
        return true;
    return outlineStillShown(*seen, *shown, field);
}

} // namespace

void maskSensitiveFields(std::vector<Step>& steps, const std::vector<DetectedStep>& detected,
                         const RecordingData& recording, bool force, bool hideSignInDetails, FrameContent& content)
{
    if ((!force && !hideSignInDetails) || steps.empty())
        return;
    const KnownValues known = collectKnownValues(recording.events, detected, hideSignInDetails);
    const auto frameCount = static_cast<std::int64_t>(recording.manifest.frames.size());
    const auto shown = [frameCount](const Step& step) {
        return !step.imageFile && step.frameIndex >= 0 && step.frameIndex < frameCount;
    };
    const std::vector<std::string> keys = knownValueKeys(known);

    // Every frame is read on the recognition pool (at once, unless an earlier
    // stage already asked); the matching waits for each in turn.
    FoundBoxes found;
    std::vector<std::pair<std::int64_t, FrameContent::WholeFrameTextFuture>> reads;
    for (const std::int64_t frame : framesToScan(steps, recording))
        reads.emplace_back(frame, content.wholeFrameText(frame));
    for (auto& [frame, read] : reads)
        if (const auto& text = read.get())
            found.set(frame, sensitiveBoxesInLines(text->lines, text->width, text->height, keys, known));

    for (auto& step : steps) {
        if (!shown(step))
            continue;
        const double t = recording.manifest.frames[static_cast<std::size_t>(step.frameIndex)].time;

        std::vector<FoundBox> candidates;
        for (const auto& event : recording.events) {
            if (event.time < t - kFieldWindowBefore || event.time > t + kFieldWindowAfter)
                continue;
            if (!event.element || !event.element->privateFields)
                continue;
            for (const auto& field : *event.element->privateFields) {
                const NormalizedRect& f = field.frame;
                if (!fieldOnFrame(content, recording, event.time, f, step.frameIndex))
                    continue;
                candidates.push_back({NormalizedRect{f.x - 0.002, f.y - 0.002, f.width + 0.004, f.height + 0.004},
                                      std::string(toString(field.kind))});
            }
        }
        for (const auto& box : found.boxes(step.frameIndex)) {
            const NormalizedRect& r = box.rect;
            candidates.push_back(
                {NormalizedRect{r.x - 0.003, r.y - 0.004, r.width + 0.006, r.height + 0.008}, box.reason});
        }

        std::vector<NormalizedRect> covered;
        for (const auto& drawing : step.userAnnotations) {
            if (drawing.kind != UserAnnotation::Kind::redact || drawing.points.size() < 2)
                continue;
            const auto& a = drawing.points[0];
            const auto& b = drawing.points[1];
            const NormalizedRect r{std::min(a.x, b.x), std::min(a.y, b.y), std::abs(a.x - b.x), std::abs(a.y - b.y)};
            if (maskAreaOf(r) > 0)
                covered.push_back(r);
        }
        for (const auto& candidate : candidates) {
            const NormalizedRect clipped = candidate.rect.clampedToUnit();
            const double area = clipped.width * clipped.height;
            if (!(area > 0))
                continue;
            const bool redundant = std::any_of(covered.begin(), covered.end(), [&](const NormalizedRect& c) {
                return overlapArea(c, clipped) >= kCoveredShare * area;
            });
            if (redundant)
                continue;
            covered.push_back(clipped);
            step.userAnnotations.push_back(hideDrawing(clipped, candidate.reason));
        }

        if (!known.empty()) {
            step.title = scrubKnownValues(step.title, known);
            step.callout = scrubKnownValues(step.callout, known);
            if (step.templateTitle)
                step.templateTitle = scrubKnownValues(*step.templateTitle, known);
            if (step.facts) {
                for (auto* field : {&step.facts->target, &step.facts->pageBefore, &step.facts->pageAfter})
                    if (*field)
                        *field = scrubKnownValues(**field, known);
            }
        }
    }
}

} // namespace quorva
