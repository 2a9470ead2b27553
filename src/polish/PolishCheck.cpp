#include "polish/PolishCheck.h"

#include "model/UnicodeText.h"
#include "polish/PolishText.h"
#include "polish/WordHelpers.h"
#include "polish/WordingChecks.h"

namespace quorva {

using namespace polishtext;

namespace {

const std::vector<std::string_view> kTypingVerbPrefixes{"type",  "enter", "search", "write", "fill",
                                                        "paste", "input", "add",    "name"};
const std::vector<std::string_view> kKeyWordPrefixes{"press", "enter", "return"};
const std::vector<std::string_view> kEnterWordPrefixes{"enter", "return"};

bool isKeyAction(const std::string& action) { return action == "shortcut" || action == "key" || action == "select"; }

// Curly quotes straightened and white space runs made single spaces, letter
// case kept.
std::string caseKeptForm(std::string_view text)
{
    std::string t = replaceAll(text, "\u201C", "\"");
    t = replaceAll(t, "\u201D", "\"");
    t = replaceAll(t, "\u2018", "'");
    t = replaceAll(t, "\u2019", "'");
    return join(splitWhitespace(t), " ");
}

bool tooLong(std::string_view text, std::size_t maxWords, std::size_t maxLength)
{
    return lowercaseWords(text).size() > maxWords || length(text) > maxLength;
}

} // namespace

namespace PolishCheck {

int rank(const Outcome& outcome)
{
    if (std::holds_alternative<Accept>(outcome))
        return 2;
    if (std::holds_alternative<TitleOnly>(outcome))
        return 1;
    return 0;
}

std::string reasonOf(const Outcome& outcome)
{
    if (auto* t = std::get_if<TitleOnly>(&outcome))
        return t->reason;
    if (auto* r = std::get_if<Reject>(&outcome))
        return r->reason;
    return {};
}

const std::string* titleOf(const Outcome& outcome)
{
    if (auto* a = std::get_if<Accept>(&outcome))
        return &a->title;
    if (auto* t = std::get_if<TitleOnly>(&outcome))
        return &t->title;
    return nullptr;
}

Outcome check(std::string_view modelTitle, std::string_view modelDescription, const Input& input)
{
    const StepFacts& facts = input.facts;

    std::string title = cleanModelText(modelTitle);
    while (!title.empty() && (title.back() == '.' || title.back() == ';' || title.back() == ':' || title.back() == ','))
        title.pop_back();
    title = curlyQuoted(capitalizingFirstLetter(title));

    if (title.empty())
        return Reject{"empty title"};
    if (isGenericText(title, facts.app))
        return Reject{"generic title"};
    if (facts.app && normalizedForMatch(title) == normalizedForMatch(*facts.app))
        return Reject{"generic title"};
    if (!hasNonASCII(title) && !startsWithActionVerb(title))
        return Reject{"title doesn't start with an action"};
    if (appNameAsAction(title, facts))
        return Reject{"app name as the action"};
    if (tooLong(title, 9, 72))
        return Reject{"title too long"};

    const std::string known = normalizedForMatch(knownText(input));
    const std::string description =
        trimUnsupportedPurpose(tidySentence(modelDescription), facts, input.narration, input.goalHint);
    const std::string combined = normalizedForMatch(title + " " + description);

    if (facts.typed && !text::trimmed(*facts.typed).empty()) {
        // The typed text is trimmed before and after its cut, so a trailing
        // space typed by the user (or one left at the cut) never counts.
        const std::string T = text::trimmed(prefix(text::trimmed(*facts.typed), 40));
        if (!contains(combined, normalizedForMatch(T)))
            return Reject{"typed text missing"};
        if (!contains(caseKeptForm(title + " " + description), caseKeptForm(T)))
            return Reject{"typed text changed"};
        if (!anyWordHasPrefix(combined, kTypingVerbPrefixes))
            return Reject{"typing verb missing"};
    }
    if (facts.keys && isKeyAction(facts.action)) {
        if (!contains(combined, normalizedForMatch(*facts.keys)) && !anyWordHasPrefix(combined, kKeyWordPrefixes))
            return Reject{"keys missing"};
    }
    if (facts.target && !facts.target->empty() && !facts.typed) {
        if (!mentionsTarget(*facts.target, combined))
            return Reject{"target missing"};
    }
    if (auto name = newNameInStepText(title, known))
        return Reject{"new name in title: " + *name};
    if (auto target = otherStepTarget(title, input.otherTargets, known))
        return Reject{"title names another step's target: " + *target};

    if (description.empty())
        return TitleOnly{title, "empty description"};
    if (tooLong(description, 30, 220))
        return TitleOnly{title, "description too long"};
    if (coversContentWords(description, title, facts.app))
        return TitleOnly{title, "description repeats the title"};
    if (facts.pressedEnter && !anyWordHasPrefix(combined, kEnterWordPrefixes))
        return TitleOnly{title, "Enter not mentioned"};
    if (appNameAsAction(description, facts))
        return TitleOnly{title, "app name as the action"};
    if (isGenericText(description, facts.app))
        return TitleOnly{title, "generic description"};
    if (auto name = newNameInStepText(description, known))
        return TitleOnly{title, "new name in description: " + *name};
    if (auto target = otherStepTarget(description, input.otherTargets, known))
        return TitleOnly{title, "description names another step's target: " + *target};
    if (facts.chosenFrom && saysInsideChoice(title + " " + description, *facts.chosenFrom))
        return TitleOnly{title, "says the item is inside \u201C" + *facts.chosenFrom + "\u201D instead of chosen from its menu"};

    return Accept{title, description};
}

} // namespace PolishCheck

std::string knownText(const PolishCheck::Input& input)
{
    std::vector<std::string> parts{input.draftTitle, input.narration, input.goalHint};
    for (auto& t : factTexts(input.facts))
        parts.push_back(std::move(t));
    return join(parts, " ");
}

bool hasNonASCII(std::string_view text)
{
    for (unsigned char c : text)
        if (c >= 0x80)
            return true;
    return false;
}

} // namespace quorva
