#include "polish/WordingChecks.h"

#include "model/UnicodeText.h"
#include "polish/PolishText.h"
#include "polish/WordHelpers.h"

#include <algorithm>
#include <unordered_set>

namespace quorva {

using namespace polishtext;

namespace {

using WordSet = std::unordered_set<std::string_view>;

WordSet makeSet(const std::vector<std::string_view>& list) { return WordSet(list.begin(), list.end()); }

const WordSet& genericPhrases()
{
    static const WordSet s = makeSet(genericPhraseList());
    return s;
}
const WordSet& keyAndScreenWords()
{
    static const WordSet s = makeSet(keyAndScreenWordList());
    return s;
}
const WordSet& minorWords()
{
    static const WordSet s = makeSet(minorWordList());
    return s;
}
const WordSet& purposeStopWords()
{
    static const WordSet s = makeSet(purposeStopWordList());
    return s;
}
const WordSet& menuWords()
{
    static const WordSet s{"menu", "list", "dropdown", "drop-down", "picker", "popup", "pop-up", "selector",
                           "switcher"};
    return s;
}
const WordSet& placeWords()
{
    static const WordSet s{"in", "on", "under", "inside", "within", "into"};
    return s;
}
const WordSet& articleWords()
{
    static const WordSet s{"the", "a", "your"};
    return s;
}

const std::vector<std::string_view> kAppLaunchPrefixes{"open ", "launch ", "use ", "switch to ", "go to ", "start "};
const std::vector<std::string_view> kPurposeConnectors{" in order to ", " so that ", " to "};

std::string trimQuotesAndStops(std::string_view t)
{
    return trimAny(t, {".", "!", "?", "\"", "\u201C", "\u201D", " "});
}

// The name trim, then the sentence trim.
std::string nameTrim(std::string_view piece)
{
    std::string w = trimCharacters(piece, [](const Character& c) {
        return (isPunctuation(c.first) && c.first != U'@' && c.first != U'.') || isSymbol(c.first);
    });
    return trimAny(w, {".", ",", ";", ":", "!", "?"});
}

std::string withoutPossessive(std::string n)
{
    if (endsWith(n, "'s"))
        n.resize(n.size() - 2);
    return n;
}

bool hasDecimalDigit(std::string_view s)
{
    for (const auto& c : characters(s))
        if (isDecimalDigit(c.first))
            return true;
    return false;
}

bool hasLetter(std::string_view s)
{
    for (const auto& c : characters(s))
        if (isLetter(c.first))
            return true;
    return false;
}

std::unordered_set<std::string> wordsOf(std::string_view text)
{
    auto w = lowercaseWords(text);
    return {w.begin(), w.end()};
}

bool isSetMember(const std::unordered_set<std::string>& set, std::string_view word)
{
    return set.count(std::string(word)) > 0;
}

} // namespace

const std::vector<std::string_view>& genericPhraseList()
{
    static const std::vector<std::string_view> v{"click here",
                                                 "look here",
                                                 "continue",
                                                 "proceed",
                                                 "do this",
                                                 "do that",
                                                 "click button",
                                                 "click the button",
                                                 "navigate here",
                                                 "select the option",
                                                 "perform the action",
                                                 "complete this step",
                                                 "click",
                                                 "next",
                                                 "done",
                                                 "go here",
                                                 "review the screen",
                                                 "proceed to the next step",
                                                 "continue to the next step",
                                                 "click the item",
                                                 "step-by-step guide",
                                                 "guide",
                                                 "steps"};
    return v;
}

const std::vector<std::string_view>& keyAndScreenWordList()
{
    static const std::vector<std::string_view> v{
        "enter", "return", "command", "shift", "option", "control", "tab",  "escape", "esc",   "delete", "space",
        "spacebar", "arrow", "up",  "down",   "left",   "right",   "home", "end",    "page",  "fn",     "i",
        "ok",    "mac",    "macos", "finder", "dock",   "menu",    "settings", "url", "pdf",  "app"};
    return v;
}

const std::vector<std::string_view>& minorWordList()
{
    static const std::vector<std::string_view> v{"free", "with", "from", "this", "that", "your",   "the",
                                                 "and",  "for",  "page", "home", "app",  "desktop"};
    return v;
}

const std::vector<std::string_view>& purposeStopWordList()
{
    static const std::vector<std::string_view> v{
        "this",   "that",  "with",  "from",   "into",   "them",     "then",    "your",   "their", "there", "here",
        "more",   "page",  "pages", "step",   "steps",  "guide",    "start",   "begin",  "continue", "proceed",
        "access", "view",  "open",  "show",   "make",   "sure",     "next",    "other",  "some",  "able",  "want",
        "need",   "just",  "also",  "will",   "like",   "about",    "workflow", "process", "task"};
    return v;
}

bool isGenericText(std::string_view textIn, const std::optional<std::string>& appName)
{
    const std::string t = trimQuotesAndStops(normalizedForMatch(textIn));
    if (genericPhrases().count(t) || startsWith(t, "click in "))
        return true;
    if (appName && !appName->empty()) {
        const std::string a = normalizedForMatch(*appName);
        if (endsWith(t, " in " + a) && lowercaseWords(t).size() <= lowercaseWords(*appName).size() + 3)
            return true;
    }
    if (startsWith(t, "step ") && t.size() > 5) {
        bool allDigits = true;
        for (const auto& c : characters(std::string_view(t).substr(5)))
            if (!isDecimalDigit(c.first)) {
                allDigits = false;
                break;
            }
        if (allDigits)
            return true;
    }
    if ((endsWith(t, " guide") || endsWith(t, " steps")) && !startsWith(t, "how to"))
        return true;
    return false;
}

int editDistance(std::string_view a, std::string_view b)
{
    const auto ca = characters(a);
    const auto cb = characters(b);
    std::vector<int> row(cb.size() + 1);
    for (std::size_t j = 0; j <= cb.size(); ++j)
        row[j] = static_cast<int>(j);
    for (std::size_t i = 1; i <= ca.size(); ++i) {
        int diagonal = row[0];
        row[0] = static_cast<int>(i);
        for (std::size_t j = 1; j <= cb.size(); ++j) {
            const int above = row[j];
            const int cost = ca[i - 1].bytes == cb[j - 1].bytes ? 0 : 1;
            row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + cost});
            diagonal = above;
        }
    }
    return row[cb.size()];
}

std::optional<std::string> newNameInStepText(std::string_view textIn, std::string_view knownText)
{
    const auto knownWords = wordsOf(knownText);
    const auto pieces = splitWhitespace(textIn);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const std::string w = nameTrim(pieces[i]);
        if (w.empty())
            continue;
        const auto chars = characters(w);
        const bool at = startsWith(w, "@");
        bool dotted = false;
        if (contains(w, ".") && hasLetter(w)) {
            int parts = 0;
            std::size_t start = 0;
            while (start <= w.size()) {
                std::size_t dot = w.find('.', start);
                std::size_t end = dot == std::string::npos ? w.size() : dot;
                if (end > start)
                    ++parts;
                if (dot == std::string::npos)
                    break;
                start = dot + 1;
            }
            dotted = parts >= 2;
        }
        const bool digit = hasDecimalDigit(w);
        const bool capital = !chars.empty() && isUppercaseLetter(chars.front().first);
        bool candidate = at || dotted || digit;
        if (!candidate && capital && i != 0) {
            const std::string& prev = pieces[i - 1];
            candidate = !(endsWith(prev, ".") || endsWith(prev, "!") || endsWith(prev, "?") || endsWith(prev, ":"));
        }
        if (!candidate)
            continue;
        const std::string n = withoutPossessive(normalizedForMatch(w));
        if (keyAndScreenWords().count(n) || isSetMember(knownWords, n))
            continue;
        const std::size_t nLength = length(n);
        if (nLength > 3 && contains(knownText, n))
            continue;
        bool near = false;
        if (nLength >= 5) {
            for (const auto& k : knownWords) {
                const std::size_t kLength = length(k);
                if (kLength < 5)
                    continue;
                const std::size_t m = std::min(nLength, kLength);
                const std::size_t limit = m / 4;
                const std::size_t diff = nLength > kLength ? nLength - kLength : kLength - nLength;
                if (diff <= limit && static_cast<std::size_t>(editDistance(n, k)) <= limit) {
                    near = true;
                    break;
                }
            }
        }
        if (near)
            continue;
        return w;
    }
    return std::nullopt;
}

std::optional<std::string> newNameInGuideTitle(std::string_view title, std::string_view knownText)
{
    const auto knownWords = wordsOf(knownText);
    for (const std::string& piece : splitWhitespace(title)) {
        const std::string w = nameTrim(piece);
        const auto chars = characters(w);
        if (chars.size() < 2)
            continue;
        bool innerCapital = false;
        for (std::size_t i = 1; i < chars.size(); ++i)
            if (isUppercaseLetter(chars[i].first)) {
                innerCapital = true;
                break;
            }
        const bool candidate =
            innerCapital || startsWith(w, "@") || hasDecimalDigit(w) || (contains(w, ".") && hasLetter(w));
        if (!candidate)
            continue;
        const std::string n = withoutPossessive(normalizedForMatch(w));
        if (keyAndScreenWords().count(n) || isSetMember(knownWords, n) || contains(knownText, n))
            continue;
        return w;
    }
    return std::nullopt;
}

bool mentionsTarget(std::string_view target, std::string_view normalizedText)
{
    const std::string t = trimCharacters(normalizedForMatch(target), [](const Character& c) {
        return isPunctuation(c.first) || c.first == U' ' || c.first == U'\t' || c.first == U'\u2026';
    });
    if (length(t) > 28) {
        for (const auto& w : lowercaseWords(t))
            if (length(w) >= 4 && !minorWords().count(w) && contains(normalizedText, w))
                return true;
        return false;
    }
    return contains(normalizedText, t);
}

bool appNameAsAction(std::string_view textIn, const StepFacts& facts)
{
    if (!facts.app)
        return false;
    const std::string a = normalizedForMatch(*facts.app);
    if (a.empty())
        return false;
    const std::string t = trimQuotesAndStops(normalizedForMatch(textIn));
    bool found = false;
    for (std::string_view p : kAppLaunchPrefixes)
        if (startsWith(t, std::string(p) + a)) {
            found = true;
            break;
        }
    if (!found)
        return false;
    if (normalizedForMatch(facts.target.value_or("")) == a)
        return false;
    if (facts.role && (*facts.role == "dock item" || *facts.role == "application dock item"))
        return false;
    if (facts.keyMeaning && (*facts.keyMeaning == "Switch apps" || *facts.keyMeaning == "Open Spotlight"))
        return false;
    return true;
}

std::optional<std::string> otherStepTarget(std::string_view textIn, const std::vector<std::string>& otherTargets,
                                           std::string_view knownText)
{
    const std::string T = " " + join(lowercaseWords(textIn), " ") + " ";
    const std::string K = " " + join(lowercaseWords(knownText), " ") + " ";
    for (const std::string& target : otherTargets) {
        const auto words = lowercaseWords(target);
        const std::string u = join(words, " ");
        const bool shaped = words.size() >= 2 || hasDecimalDigit(target) || contains(target, ".");
        if (!shaped || length(u) < 4 || minorWords().count(u) || keyAndScreenWords().count(u))
            continue;
        const std::string needle = " " + u + " ";
        if (contains(T, needle) && !contains(K, needle))
            return target;
    }
    return std::nullopt;
}

std::string trimUnsupportedPurpose(std::string_view textIn, const StepFacts& f, std::string_view narration,
                                   std::string_view goalHint)
{
    if (textIn.empty())
        return std::string(textIn);
    const std::string L = text::lowercased(textIn);

    std::vector<std::string> supportParts;
    auto add = [&](const std::optional<std::string>& v) {
        if (v)
            supportParts.push_back(*v);
    };
    add(f.pageAfter);
    if (f.website)
        supportParts.push_back(replaceAll(*f.website, ".", " "));
    add(f.target);
    add(f.hintText);
    add(f.keyMeaning);
    add(f.app);
    add(f.typed);
    supportParts.emplace_back(narration);
    supportParts.emplace_back(goalHint);
    const auto support = wordsOf(join(supportParts, " "));
    auto supported = [&](const std::string& word) {
        if (support.count(word))
            return true;
        if (length(word) < 5)
            return false;
        const std::string head = prefix(word, 5);
        for (const auto& s : support)
            if (length(s) >= 5 && prefix(s, 5) == head)
                return true;
        return false;
    };

    for (std::string_view connector : kPurposeConnectors) {
        std::size_t searchEnd = L.size();
        while (true) {
            const std::string_view window = std::string_view(L).substr(0, searchEnd);
            const std::size_t occ = window.rfind(connector);
            if (occ == std::string_view::npos)
                break;
            const std::string_view B = std::string_view(L).substr(0, occ);
            const auto quotes = std::count(B.begin(), B.end(), '"');
            std::size_t opening = 0;
            std::size_t closing = 0;
            for (std::size_t p = B.find("\u201C"); p != std::string_view::npos; p = B.find("\u201C", p + 1))
                ++opening;
            for (std::size_t p = B.find("\u201D"); p != std::string_view::npos; p = B.find("\u201D", p + 1))
                ++closing;
            if (quotes % 2 == 1 || opening != closing || lowercaseWords(B).size() < 2) {
                searchEnd = occ;
                continue;
            }
            bool anySupported = false;
            for (const auto& w : lowercaseWords(std::string_view(L).substr(occ + connector.size()))) {
                if (length(w) <= 3 || purposeStopWords().count(w))
                    continue;
                if (supported(w)) {
                    anySupported = true;
                    break;
                }
            }
            if (anySupported)
                return std::string(textIn);
            const std::string head = prefix(textIn, length(B));
            return tidySentence(trimAny(head, {" ", ",", ";"}));
        }
    }
    return std::string(textIn);
}

bool saysInsideChoice(std::string_view textIn, std::string_view chosenFrom)
{
    const auto Q = lowercaseWords(chosenFrom);
    if (Q.empty())
        return false;
    const auto R = lowercaseWords(textIn);
    for (std::size_t i = 0; i < R.size(); ++i) {
        if (!placeWords().count(R[i]))
            continue;
        std::size_t f = i + 1;
        if (i + 1 < R.size() && articleWords().count(R[i + 1]))
            f = i + 2;
        const std::size_t h = f + Q.size();
        if (h > R.size())
            continue;
        if (std::equal(Q.begin(), Q.end(), R.begin() + static_cast<std::ptrdiff_t>(f))) {
            if (h < R.size() && menuWords().count(R[h]))
                continue;
            return true;
        }
    }
    return false;
}

bool anyWordHasPrefix(std::string_view textIn, const std::vector<std::string_view>& prefixes)
{
    for (const auto& w : lowercaseWords(textIn))
        for (std::string_view p : prefixes)
            if (startsWith(w, p))
                return true;
    return false;
}

} // namespace quorva
