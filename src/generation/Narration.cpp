#include "generation/Narration.h"

#include "generation/GenerationText.h"
#include "model/UnicodeText.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fmt/format.h>
#include <limits>
#include <string_view>

namespace quorva::Narration {

namespace {

constexpr std::array<std::string_view, 9> kFillerWords{"um", "uh", "erm", "er", "uhm", "umm", "hmm", "mm", "ah"};
constexpr std::array<std::string_view, 8> kLeadInWords{"okay", "ok", "so", "alright", "right", "well", "and", "then"};
constexpr std::array<std::string_view, 7> kSequenceWords{"then", "once", "next", "now", "after", "afterwards",
                                                         "finally"};
constexpr std::array<std::string_view, 8> kPointingWords{"here", "this", "these", "that",
                                                         "see",  "look", "notice", "there"};
constexpr std::array<std::string_view, 28> kLeadingPhrases{
    "now",        "i'm going to", "i am going to", "i'm gonna", "i am gonna", "i will",      "i'll",
    "we're going to", "we are going to", "we will", "we'll",   "let's",      "let us",      "we need to",
    "you need to", "you have to", "i need to",   "i want to",  "we want to", "go ahead and", "just",
    "then",       "next",         "first",       "and",        "so",         "okay",        "ok"};

template <std::size_t N>
bool inList(const std::array<std::string_view, N>& list, std::string_view key)
{
    return std::find(list.begin(), list.end(), key) != list.end();
}

bool endsWithAny(const std::string& text, std::initializer_list<std::string_view> endings)
{
    return std::any_of(endings.begin(), endings.end(), [&](std::string_view e) { return text.ends_with(e); });
}

bool narrationStartsWithAny(const std::string& text, std::initializer_list<std::string_view> starts)
{
    return std::any_of(starts.begin(), starts.end(), [&](std::string_view s) { return text.starts_with(s); });
}

std::string narrationReplaceAll(const std::string& text, std::string_view from, std::string_view to)
{
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    for (std::size_t found; (found = text.find(from, at)) != std::string::npos; at = found + from.size()) {
        out.append(text, at, found - at);
        out.append(to);
    }
    out.append(text, at, std::string::npos);
    return out;
}

void closeGroup(std::vector<const TranscriptWord*>& group, std::vector<Utterance>& out)
{
    if (group.empty())
        return;
    std::string phrase;
    for (const TranscriptWord* word : group) {
        const std::string piece = text::trimmed(word->text);
        if (piece.empty())
            continue;
        if (!phrase.empty() && !narrationStartsWithAny(piece, {".", ",", "!", "?", ";", ":", "'", "’", ")"}))
            phrase += ' ';
        phrase += piece;
    }
    if (!phrase.empty())
        out.push_back({phrase, group.front()->start, group.back()->end});
    group.clear();
}

double distanceBetween(const Utterance& u, double start, double end)
{
    if (u.end < start)
        return start - u.end;
    if (u.start > end)
        return u.start - end;
    return 0;
}

// Trims blanks and commas at both ends.
std::string trimBlanksAndCommas(const std::string& text)
{
    return gentext::trimmedWhere(text, [](char32_t c) { return c == U',' || gentext::isBlank(c); });
}

} // namespace

std::string wordKey(const std::string& word)
{
    return gentext::trimmedWhere(text::lowercased(word),
                                 [](char32_t c) { return gentext::isPunctuation(c) || gentext::isBlank(c); });
}

std::vector<Utterance> utterances(const std::vector<TranscriptWord>& words, double largestGap)
{
    std::vector<const TranscriptWord*> ordered;
    ordered.reserve(words.size());
    for (const auto& word : words)
        ordered.push_back(&word);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const TranscriptWord* a, const TranscriptWord* b) { return a->start < b->start; });

    std::vector<Utterance> out;
    std::vector<const TranscriptWord*> group;
    for (const TranscriptWord* word : ordered) {
        if (!group.empty() && word->start - group.back()->end > largestGap)
            closeGroup(group, out);
        if (group.size() >= 3 && inList(kSequenceWords, wordKey(word->text)))
            closeGroup(group, out);
        group.push_back(word);
        const std::string trimmedWord = gentext::trimmedBlanks(word->text);
        if (!trimmedWord.empty() && endsWithAny(trimmedWord, {".", "?", "!"}) && group.size() >= 3)
            closeGroup(group, out);
    }
    closeGroup(group, out);
    return out;
}

Alignment alignNarration(const std::vector<Utterance>& utterances, const std::vector<Anchor>& anchors)
{
    Alignment alignment;
    alignment.utterancesOfStep.resize(anchors.size());
    if (anchors.empty()) {
        for (std::size_t i = 0; i < utterances.size(); ++i)
            alignment.matches.push_back({std::nullopt, "no steps"});
        return alignment;
    }
    auto give = [&](std::size_t utterance, std::size_t anchor, std::string reason) {
        alignment.utterancesOfStep[anchor].push_back(utterance);
        alignment.matches.push_back({anchor, std::move(reason)});
    };

    for (std::size_t u = 0; u < utterances.size(); ++u) {
        const Utterance& utterance = utterances[u];

        bool pointingWords = false;
        for (const auto& word : gentext::splitWords(utterance.text))
            if (inList(kPointingWords, wordKey(word)))
                pointingWords = true;
        if (pointingWords) {
            std::optional<std::size_t> nearest;
            double nearestDistance = 0;
            for (std::size_t a = 0; a < anchors.size(); ++a) {
                if (!anchors[a].pointing)
                    continue;
                const double d = distanceBetween(utterance, anchors[a].start, anchors[a].end);
                if (d <= 1.5 && (!nearest || d < nearestDistance)) {
                    nearest = a;
                    nearestDistance = d;
                }
            }
            if (nearest) {
                give(u, *nearest, "pointing words → circle");
                continue;
            }
        }

        double largestOverlap = 0;
        std::size_t overlapAnchor = 0;
        for (std::size_t a = 0; a < anchors.size(); ++a) {
            const double overlap = std::max(0.0, std::min(utterance.end, anchors[a].end + 0.3)
                                                     - std::max(utterance.start, anchors[a].start - 0.3));
            if (overlap > largestOverlap) {
                largestOverlap = overlap;
                overlapAnchor = a;
            }
        }
        if (largestOverlap > 0) {
            give(u, overlapAnchor, fmt::format("overlap {:.1f}s", largestOverlap));
            continue;
        }

        std::size_t nearest = 0;
        double nearestDistance = std::numeric_limits<double>::infinity();
        for (std::size_t a = 0; a < anchors.size(); ++a) {
            const double from = anchors[a].start - 0.3;
            const double to = anchors[a].end + 0.3;
            double d = 0;
            if (utterance.end >= from && utterance.start <= to)
                d = 0;
            else if (utterance.end < from)
                d = from - utterance.end;
            else
                d = (utterance.start - to) * 1.6;
            if (d < nearestDistance) {
                nearest = a;
                nearestDistance = d;
            }
        }
        give(u, nearest, anchors[nearest].start > utterance.end ? "said just before" : "said just after");
    }
    return alignment;
}

std::string clean(const std::string& spoken)
{
    std::vector<std::string> words;
    for (auto& word : gentext::splitWords(spoken))
        if (!inList(kFillerWords, wordKey(word)))
            words.push_back(std::move(word));

    std::size_t first = 0;
    while (first < words.size()) {
        const std::string key = wordKey(words[first]);
        if (inList(kLeadInWords, key)) {
            ++first;
            continue;
        }
        if (words.size() - first >= 2 && key == "all" && wordKey(words[first + 1]) == "right") {
            first += 2;
            continue;
        }
        break;
    }

    std::vector<std::string> kept;
    for (std::size_t i = first; i < words.size(); ++i) {
        const std::string key = wordKey(words[i]);
        if (!kept.empty() && !key.empty() && key == wordKey(kept.back())) {
            const std::u32string previous = gentext::toU32(kept.back());
            if (!previous.empty() && gentext::isLetter(previous.back()))
                continue;
        }
        kept.push_back(words[i]);
    }

    std::string text;
    for (const auto& word : kept) {
        if (!text.empty())
            text += ' ';
        text += word;
    }
    std::u32string chars = gentext::toU32(gentext::trimmedBlanks(text));
    const std::u32string leading = U",.;:-–—";
    const std::u32string trailing = U",;:-–—";
    while (!chars.empty() && leading.find(chars.front()) != std::u32string::npos)
        chars = gentext::toU32(gentext::trimmedBlanks(gentext::toUtf8(std::u32string_view(chars).substr(1))));
    while (!chars.empty() && trailing.find(chars.back()) != std::u32string::npos)
        chars.pop_back();
    if (chars.empty())
        return {};
    std::string result = gentext::uppercasedFirst(gentext::toUtf8(chars));
    if (!endsWithAny(result, {".", "!", "?", "…"}))
        result += '.';
    return result;
}

std::optional<std::string> summaryPhrase(const std::string& spoken)
{
    const std::string cleaned = clean(spoken);
    if (cleaned.empty())
        return std::nullopt;
    const std::size_t stop = cleaned.find_first_of(".!?");
    std::string phrase = gentext::trimmedBlanks(cleaned.substr(0, stop));

    bool removed = true;
    while (removed) {
        removed = false;
        const std::string compared = narrationReplaceAll(text::lowercased(phrase), "’", "'");
        for (std::string_view entry : kLeadingPhrases) {
            if (!compared.starts_with(entry))
                continue;
            const bool atEnd = compared.size() == entry.size();
            if (!atEnd && compared[entry.size()] != ' ' && compared[entry.size()] != ',')
                continue;
            // Lower-casing and the apostrophe swap can change byte lengths;
            // drop as many characters as the entry has.
            const std::u32string chars = gentext::toU32(phrase);
            const std::size_t drop = std::min(chars.size(), gentext::toU32(entry).size());
            phrase = trimBlanksAndCommas(gentext::toUtf8(std::u32string_view(chars).substr(drop)));
            removed = true;
            break;
        }
    }

    std::u32string chars = gentext::toU32(phrase);
    if (text::graphemeCount(phrase) < 3)
        return std::nullopt;
    if (chars.size() > 60) {
        std::u32string cut = chars.substr(0, 60);
        const auto blank = cut.find_last_of(U' ');
        if (blank != std::u32string::npos)
            cut = cut.substr(0, blank);
        while (!cut.empty() && std::u32string_view(U",;:-").find(cut.back()) != std::u32string_view::npos)
            cut.pop_back();
        chars = cut;
    }
    return gentext::uppercasedFirst(gentext::toUtf8(chars));
}

} // namespace quorva::Narration
