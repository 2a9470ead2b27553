#include "generation/HiddenTyping.h"

#include "generation/TokenSearch.h"
#include "model/UnicodeText.h"

#include <algorithm>
#include <cmath>

namespace quorva {
namespace hiddentyping {

constexpr double kHiddenTypingShare = 0.5; // of a field or a typed text a hidden area must cover
constexpr std::size_t kShortestWord = 3;
constexpr std::size_t kQuotedLength = 39; // characters of a typed text a step text quotes before "…"
constexpr std::size_t kHintTypedLength = 40; // characters of a typed text the goal hint quotes
constexpr const char* kTypedList = "Typed: ";
constexpr const char* kHintSeparator = " … ";

NormalizedRect rectOf(const UserAnnotation& drawing)
{
    const auto& a = drawing.points[0];
    const auto& b = drawing.points[1];
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(a.x - b.x), std::abs(a.y - b.y)};
}

double sharedArea(const NormalizedRect& a, const NormalizedRect& b)
{
    const double w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const double h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0;
}

// Whether `text` holds what a step text shows of `typed` (its first
// characters, as a quote cut short shows them), in any case.
bool quotes(const std::string& text, const std::string& typed)
{
    const std::string shown = text::lowercased(text::prefixGraphemes(text::trimmed(typed), kQuotedLength));
    return !shown.empty() && text::lowercased(text).find(shown) != std::string::npos;
}

} // namespace hiddentyping

std::vector<NormalizedRect> typedTextBoxes(const std::string& typed, const std::vector<RecognizedLine>& lines,
                                           int width, int height)
{
    std::vector<NormalizedRect> boxes;
    const std::string wanted = text::trimmed(typed);
    if (wanted.empty() || text::isBulletsOnly(wanted) || width <= 0 || height <= 0)
        return boxes;
    const auto add = [&](const RecognizedLine& line, const TextRange& range) {
        if (const auto box = line.boxOfRange(range.begin, range.end))
            boxes.push_back({box->x() / width, box->y() / height, box->width() / width, box->height() / height});
    };
    for (const RecognizedLine& line : lines)
        for (const TextRange& range : findWholeTokens(line.text, text::lowercased(wanted)))
            add(line, range);
    if (!boxes.empty())
        return boxes;
    // Not on one line as typed (wrapped, or read with a character amiss):
    // each of its words where it shows.
    std::size_t start = 0;
    while (start < wanted.size()) {
        std::size_t end = wanted.find_first_of(" \t\n", start);
        if (end == std::string::npos)
            end = wanted.size();
        const std::string word = text::lowercased(wanted.substr(start, end - start));
        if (text::graphemeCount(word) >= hiddentyping::kShortestWord)
            for (const RecognizedLine& line : lines)
                for (const TextRange& range : findWholeTokens(line.text, word))
                    add(line, range);
        start = end + 1;
    }
    return boxes;
}

void noteTypedBoxes(std::vector<Step>& steps, FrameContent& frames)
{
    const auto typedText = [](const Step& step) -> std::optional<std::string> {
        if (step.kind != StepKind::typing || step.imageFile || step.frameIndex < 0 || !step.facts || !step.facts->typed)
            return std::nullopt;
        const std::string typed = text::trimmed(*step.facts->typed);
        if (typed.empty() || text::isBulletsOnly(typed))
            return std::nullopt;
        return typed;
    };
    // Every frame is asked for first: they are read at once.
    std::vector<std::int64_t> asked;
    for (const auto& step : steps)
        if (typedText(step))
            asked.push_back(step.frameIndex);
    frames.readWholeFrames(asked);
    std::vector<std::pair<std::size_t, FrameContent::WholeFrameTextFuture>> reads;
    for (std::size_t i = 0; i < steps.size(); ++i)
        if (typedText(steps[i]))
            reads.emplace_back(i, frames.wholeFrameText(steps[i].frameIndex));
    for (auto& [i, read] : reads) {
        const auto& text = read.get();
        if (!text)
            continue;
        auto boxes = typedTextBoxes(*typedText(steps[i]), text->copiedLines(), text->width, text->height);
        if (!boxes.empty())
            steps[i].facts->typedBoxes = std::move(boxes);
    }
}

bool typingIsHidden(const Step& step)
{
    if (!step.showRedactions || !step.facts || !step.facts->typed)
        return false;
    const std::string typed = text::trimmed(*step.facts->typed);
    if (typed.empty() || text::isBulletsOnly(typed))
        return false;
    std::vector<NormalizedRect> places;
    for (const Annotation& highlight : step.annotations)
        if (highlight.targetRect)
            places.push_back(*highlight.targetRect);
    if (step.facts->typedBoxes)
        places.insert(places.end(), step.facts->typedBoxes->begin(), step.facts->typedBoxes->end());
    for (const UserAnnotation& drawing : step.userAnnotations) {
        if (drawing.kind != UserAnnotation::Kind::redact || drawing.points.size() < 2)
            continue;
        const NormalizedRect hidden = hiddentyping::rectOf(drawing);
        for (const NormalizedRect& place : places) {
            const double area = place.width * place.height;
            if (area > 0 && hiddentyping::sharedArea(hidden, place) >= hiddentyping::kHiddenTypingShare * area)
                return true;
        }
    }
    return false;
}

std::string hiddenTypingTitle(const std::optional<std::string>& field, bool pressedEnter)
{
    std::string title = field && !text::trimmed(*field).empty() ? "Type in the “" + text::trimmed(*field) + "” field"
                                                                : std::string("Type the text");
    if (pressedEnter)
        title += " and press Enter";
    return title;
}

std::optional<std::string> goalHintWithout(const std::optional<std::string>& hint, const std::string& typed)
{
    if (!hint)
        return hint;
    const std::string trimmed = text::trimmed(typed);
    if (trimmed.empty())
        return hint;
    const std::string quoted = "\"" + text::prefixGraphemes(trimmed, hiddentyping::kHintTypedLength) + "\"";
    const std::string out = *hint;
    const std::size_t list = out.rfind(hiddentyping::kTypedList);
    if (list == std::string::npos)
        return hint;
    const std::size_t itemsAt = list + std::string(hiddentyping::kTypedList).size();
    // The list's items, as the hint wrote them: quoted, between ", ". The
    // last may be cut short by the hint's length: "…" without its quote.
    const std::string rest = out.substr(itemsAt);
    const std::string between = "\", \"";
    std::vector<std::string> items;
    for (std::size_t at = 0;;) {
        const std::size_t next = rest.find(between, at);
        if (next == std::string::npos) {
            items.push_back(rest.substr(at));
            break;
        }
        items.push_back(rest.substr(at, next + 1 - at));
        at = next + 3; // past ", ": at the next item's opening quote
    }
    const std::string ellipsis = "…";
    const auto isTyped = [&](const std::string& item) {
        if (item == quoted)
            return true;
        const bool cutShort = item.size() > ellipsis.size() + 1 && item.front() == '"'
                              && item.compare(item.size() - ellipsis.size(), ellipsis.size(), ellipsis) == 0;
        return cutShort && quoted.rfind(item.substr(0, item.size() - ellipsis.size()), 0) == 0;
    };
    std::vector<std::string> kept;
    for (const std::string& item : items)
        if (!isTyped(item))
            kept.push_back(item);
    if (kept.size() == items.size())
        return hint;
    std::string head = out.substr(0, list);
    if (kept.empty()) {
        const std::string separator = hiddentyping::kHintSeparator;
        if (head.size() >= separator.size() && head.compare(head.size() - separator.size(), separator.size(), separator) == 0)
            head.erase(head.size() - separator.size());
        if (head.empty())
            return std::nullopt;
        return head;
    }
    std::string joined;
    for (const std::string& item : kept)
        joined += (joined.empty() ? "" : ", ") + item;
    return head + hiddentyping::kTypedList + joined;
}

bool unquoteHiddenTyping(std::vector<Step>& steps, std::vector<std::string>* removed)
{
    bool changed = false;
    for (Step& step : steps) {
        if (!typingIsHidden(step))
            continue;
        const std::string typed = *step.facts->typed;
        const std::string title = hiddenTypingTitle(step.facts->target, step.facts->pressedEnter);
        const std::string callout = hiddenTypingTitle(step.facts->target, false);
        // A title the user wrote stays; one made by rule does not, nor one
        // the language model wrote that quotes the text (nothing tells it
        // from one the user wrote over it afterwards: the text is hidden).
        const bool generated = step.templateTitle
                               && (step.title == *step.templateTitle
                                   || (step.polish == PolishState::polished && hiddentyping::quotes(step.title, typed)));
        if (generated)
            step.title = title;
        if (step.templateTitle)
            step.templateTitle = title;
        if (hiddentyping::quotes(step.callout, typed))
            step.callout = callout;
        // A description the language model wrote (or the rules wrote
        // instead) goes back to what was said.
        if ((step.polish == PolishState::polished || step.polish == PolishState::kept)
            && hiddentyping::quotes(step.detail, typed))
            step.detail = step.narration.value_or("");
        step.facts->typed.reset();
        if (removed)
            removed->push_back(typed);
        changed = true;
    }
    return changed;
}

bool unquoteHiddenTyping(Guide& guide)
{
    std::vector<std::string> removed;
    if (!unquoteHiddenTyping(guide.steps, &removed))
        return false;
    for (const std::string& typed : removed)
        guide.goalHint = goalHintWithout(guide.goalHint, typed);
    return true;
}

} // namespace quorva
