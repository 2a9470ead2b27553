#include "generation/SensitiveMasking.h"

#include "generation/PrivateTyping.h"
#include "generation/ShownAlike.h"
#include "model/Logger.h"
#include "model/UnicodeText.h"


#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <tuple>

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

    const TokenText folded(line);
    for (const auto& key : keys) {
        const auto kind = knownValues.find(key);
        if (kind == knownValues.end())
            continue;
        for (const TextRange& range : folded.find(key))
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
    const TokenText folded(text);
    for (const auto& key : knownValueKeys(knownValues)) {
        const char* phrase = knownValues.at(key) == PrivateField::Kind::email ? kEmailPhrase : kUsernamePhrase;
        for (const TextRange& range : folded.find(key)) {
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
// A frame that cannot be read keeps the field hidden. Each answer is kept:
// the key presses of one typing each carry the field they went to, most of
// them seen on a frame another press was seen on.
class FieldsOnFrames {
public:
    FieldsOnFrames(FrameContent& content, const RecordingData& recording) : content_(content), recording_(recording) {}

    bool operator()(double seenAt, const NormalizedRect& field, std::int64_t frameIndex)
    {
        const std::int64_t seenOn = recording_.timeline.frameIndex(seenAt);
        if (seenOn == frameIndex)
            return true;
        const Key key{seenOn, frameIndex, std::bit_cast<std::uint64_t>(field.x), std::bit_cast<std::uint64_t>(field.y),
                      std::bit_cast<std::uint64_t>(field.width), std::bit_cast<std::uint64_t>(field.height)};
        if (const auto known = answers_.find(key); known != answers_.end())
            return known->second;
        const bool on = fieldOnFrame(seenOn, field, frameIndex);
        answers_.emplace(key, on);
        return on;
    }

private:
    using Key = std::tuple<std::int64_t, std::int64_t, std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t>;

    bool fieldOnFrame(std::int64_t seenOn, const NormalizedRect& field, std::int64_t frameIndex);

    FrameContent& content_;
    const RecordingData& recording_;
    std::map<Key, bool> answers_;
};

bool FieldsOnFrames::fieldOnFrame(std::int64_t seenOn, const NormalizedRect& field, std::int64_t frameIndex)
{
    // Only the rows down to the field's outline are decoded.
    const auto rows = [&field](int height) { return rowsOutlineLooksAt(field, height); };
    const auto seen = content_.pictureDownTo(seenOn, rows);
    const auto shown = content_.pictureDownTo(frameIndex, rows);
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
    FieldsOnFrames fieldOnFrame(content, recording);
    FoundBoxes found;
    const std::vector<std::int64_t> scanned = framesToScan(steps, recording);
    content.readWholeFrames(scanned);
    for (const std::int64_t frame : scanned)
        if (const auto text = content.wholeFrameText(frame).get())
            found.set(frame, sensitiveBoxesInLines(text->copiedLines(), text->width, text->height, keys, known));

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
                if (!fieldOnFrame(event.time, f, step.frameIndex))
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
