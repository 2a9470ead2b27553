#include "polish/WordHelpers.h"

#include "model/UnicodeText.h"
#include "polish/PolishText.h"

#include <unordered_set>

namespace quorva {

using namespace polishtext;

namespace {

const std::unordered_set<std::string_view>& actionVerbs()
{
    static const std::unordered_set<std::string_view> set(actionVerbList().begin(), actionVerbList().end());
    return set;
}

std::unordered_set<std::string> wordSet(std::string_view text)
{
    const auto words = lowercaseWords(text);
    return {words.begin(), words.end()};
}

} // namespace

const std::vector<std::string_view>& actionVerbList()
{
    static const std::vector<std::string_view> verbs{
        "open",     "click",    "double-click", "right-click", "select",   "type",     "search",   "press",
        "scroll",   "choose",   "find",         "look",        "enter",    "go",       "check",    "uncheck",
        "name",     "submit",   "add",          "create",      "delete",   "remove",   "save",     "close",
        "switch",   "sign",     "log",          "download",    "upload",   "turn",     "set",      "edit",
        "review",   "wait",     "confirm",      "send",        "share",    "filter",   "sort",     "copy",
        "paste",    "cut",      "drag",         "drop",        "hover",    "run",      "commit",   "push",
        "pull",     "start",    "stop",         "enable",      "disable",  "expand",   "collapse", "pick",
        "move",     "rename",   "install",      "update",      "change",   "fill",     "write",    "use",
        "view",     "see",      "read",         "note",        "zoom",     "play",     "pause",    "accept",
        "allow",    "deny",     "cancel",       "continue",    "apply",    "attach",   "insert",   "replace",
        "undo",     "redo",     "refresh",      "reload",      "navigate", "return",   "launch",   "quit",
        "restart",  "mark",     "tap",          "toggle",      "export",   "import",   "print",    "invite",
        "connect",  "join",     "leave",        "answer",      "reply",    "forward",  "archive",  "pin",
        "unpin",    "star",     "like",         "follow",      "watch",    "browse",   "visit",    "compare",
        "verify",   "test",     "build",        "deploy",      "merge",    "approve",  "assign",   "schedule",
        "book",     "pay",      "order",        "buy",         "clear",    "reset",    "show",     "hide",
        "list",     "make",     "duplicate",    "lock",        "unlock"};
    return verbs;
}

const std::vector<std::string_view>& fillerWordList()
{
    static const std::vector<std::string_view> words{"the", "a",    "an", "to", "and", "then",
                                                     "now", "this", "it", "in", "on"};
    return words;
}

bool startsWithActionVerb(std::string_view textIn)
{
    const auto pieces = splitWhitespace(textIn);
    if (pieces.empty())
        return false;
    const std::string first = trimCharacters(text::lowercased(pieces.front()), [](const Character& c) {
        return isPunctuation(c.first) && c.first != U'-';
    });
    return actionVerbs().count(first) > 0;
}

std::vector<std::string> lowercaseWords(std::string_view textIn)
{
    const std::string lower = text::lowercased(textIn);
    std::vector<std::string> words;
    std::string current;
    auto flush = [&] {
        if (!current.empty()) {
            std::string w = trimAny(current, {"."});
            if (!w.empty())
                words.push_back(std::move(w));
        }
        current.clear();
    };
    for (const Character& ch : characters(lower)) {
        const char32_t c = ch.first;
        if (isLetter(c) || isNumber(c) || c == U'\'' || c == U'@' || c == U'.')
            current.append(ch.bytes);
        else
            flush();
    }
    flush();
    return words;
}

bool coversContentWords(std::string_view textIn, std::string_view other, const std::optional<std::string>& extra)
{
    std::unordered_set<std::string> filler;
    for (std::string_view w : fillerWordList())
        filler.emplace(w);
    if (extra)
        for (auto& w : lowercaseWords(*extra))
            filler.insert(w);
    const auto b = wordSet(other);
    for (const auto& w : lowercaseWords(textIn)) {
        if (filler.count(w))
            continue;
        if (!b.count(w))
            return false;
    }
    return true;
}

std::string normalizedForMatch(std::string_view textIn)
{
    std::string t = text::lowercased(textIn);
    t = replaceAll(t, "\u201C", "\"");
    t = replaceAll(t, "\u201D", "\"");
    t = replaceAll(t, "\u2018", "'");
    t = replaceAll(t, "\u2019", "'");
    return join(splitWhitespace(t), " ");
}

std::string cleanModelText(std::string_view textIn)
{
    std::string t = join(splitWhitespace(textIn), " ");
    const auto chars = characters(t);
    if (chars.size() > 1) {
        const auto first = chars.front().bytes;
        const auto last = chars.back().bytes;
        if ((first == "\"" && last == "\"") || (first == "\u201C" && last == "\u201D")) {
            const std::size_t from = first.size();
            const std::size_t to = t.size() - last.size();
            t = t.substr(from, to - from);
        }
    }
    return trimAny(t, {" ", "\t"});
}

std::string tidySentence(std::string_view textIn)
{
    std::string t = cleanModelText(textIn);
    if (t.empty())
        return {};
    if (!(endsWith(t, ".") || endsWith(t, "!") || endsWith(t, "?") || endsWith(t, "\u2026")))
        t += ".";
    return curlyQuoted(capitalizingFirstLetter(t));
}

std::string capitalizingFirstLetter(std::string_view textIn)
{
    if (textIn.empty())
        return {};
    const auto chars = characters(textIn.substr(0, std::min<std::size_t>(textIn.size(), 64)));
    if (chars.empty() || !isLowercaseLetter(chars.front().first))
        return std::string(textIn);
    const auto first = chars.front().bytes;
    return text::uppercased(first) + std::string(textIn.substr(first.size()));
}

std::string curlyQuoted(std::string_view textIn)
{
    std::string out;
    out.reserve(textIn.size() + 8);
    bool opening = true;
    for (char c : textIn) {
        if (c == '"') {
            out += opening ? "\u201C" : "\u201D";
            opening = !opening;
        } else {
            out += c;
        }
    }
    return out;
}

std::vector<std::string> factTexts(const StepFacts& f)
{
    std::vector<std::string> out;
    for (const auto* field : {&f.target, &f.typed, &f.keys, &f.keyMeaning, &f.app, &f.pageBefore, &f.pageAfter,
                              &f.role, &f.area, &f.hintText, &f.chosenFrom})
        if (*field)
            out.push_back(**field);
    if (f.website)
        out.push_back(replaceAll(*f.website, ".", " ") + " " + *f.website);
    return out;
}

} // namespace quorva
