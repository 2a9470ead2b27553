#include "polish/DraftStepText.h"

#include "model/UnicodeText.h"
#include "polish/PolishText.h"
#include "polish/WordHelpers.h"

namespace quorva {

using namespace polishtext;

namespace {

const char* const kOpen = "\u201C";
const char* const kClose = "\u201D";

std::string inCurlyQuotes(std::string_view name) { return std::string(kOpen) + std::string(name) + kClose; }

std::string lowercasingFirstCharacter(std::string_view s)
{
    const auto chars = characters(s);
    if (chars.empty())
        return {};
    const auto first = chars.front().bytes;
    return text::lowercased(first) + std::string(s.substr(first.size()));
}

} // namespace

std::optional<std::string> draftStepText(const StepFacts& f)
{
    const std::string areaPhrase = f.area ? " in the " + *f.area : std::string();
    const std::string& a = f.action;
    if (a == "type") {
        if (!f.typed)
            return std::nullopt;
        const std::string typed = text::trimmed(*f.typed);
        if (typed.empty())
            return std::nullopt;
        std::string out = "Type " + inCurlyQuotes(prefix(typed, 60));
        if (f.target && !f.target->empty() && *f.target != typed)
            out += " in the " + inCurlyQuotes(*f.target) + " field";
        out += f.pressedEnter ? " and press Enter." : ".";
        return out;
    }
    if (a == "click" || a == "doubleClick" || a == "rightClick") {
        if (!f.target || f.target->empty())
            return std::nullopt;
        if (f.chosenFrom) {
            if (f.chosenFrom->empty())
                return std::string("Choose it from the menu that opened.");
            return "Choose it from the " + inCurlyQuotes(*f.chosenFrom) + " menu.";
        }
        const char* verb = a == "doubleClick" ? "Double-click" : a == "rightClick" ? "Right-click" : "Click";
        return std::string(verb) + " " + inCurlyQuotes(*f.target) + areaPhrase + ".";
    }
    if (a == "shortcut") {
        if (!f.keys)
            return std::nullopt;
        if (f.keyMeaning)
            return "Press " + *f.keys + " to " + lowercasingFirstCharacter(*f.keyMeaning) + ".";
        return "Press " + *f.keys + ".";
    }
    if (a == "key") {
        if (!f.keys)
            return std::nullopt;
        return "Press " + *f.keys + ".";
    }
    if (a == "select") {
        if (!f.target)
            return std::nullopt;
        return "Select " + inCurlyQuotes(*f.target) + " from the list.";
    }
    if (a == "scroll") {
        if (!f.target)
            return std::string("Scroll to see more of the page.");
        return "Scroll until you see " + inCurlyQuotes(*f.target) + ".";
    }
    if (a == "hover") {
        if (!f.target)
            return std::nullopt;
        return "Hover over " + inCurlyQuotes(*f.target) + areaPhrase + ".";
    }
    if (a == "drag") {
        if (!f.target)
            return std::nullopt;
        return "Drag " + inCurlyQuotes(*f.target) + areaPhrase + ".";
    }
    if (a == "point out") {
        if (!f.target && !f.hintText)
            return std::nullopt;
        return "Look at " + inCurlyQuotes(f.target ? *f.target : *f.hintText) + areaPhrase + ".";
    }
    if (a == "screenChange") {
        if (!f.pageAfter)
            return std::nullopt;
        return "Wait for " + inCurlyQuotes(prefix(*f.pageAfter, 60)) + " to appear.";
    }
    return std::nullopt;
}

std::optional<std::string> draftStepContext(const StepFacts& f)
{
    if (f.pageAfter && !f.pageAfter->empty() && (!f.pageBefore || *f.pageBefore != *f.pageAfter))
        return "This opens " + inCurlyQuotes(prefix(*f.pageAfter, 60)) + ".";
    if (f.area)
        return "It's in the " + *f.area + ".";
    return std::nullopt;
}

std::optional<std::string> fallbackStepDescription(const StepFacts& f, std::string_view title)
{
    const char* fixed = nullptr;
    const std::string& a = f.action;
    if (a == "click")
        fixed = "Click where the screenshot shows.";
    else if (a == "doubleClick")
        fixed = "Double-click where the screenshot shows.";
    else if (a == "rightClick")
        fixed = "Right-click where the screenshot shows.";
    else if (a == "drag")
        fixed = "Drag as shown in the screenshot.";
    else if (a == "scroll")
        fixed = "Scroll to see more of the page.";
    else if (a == "hover")
        fixed = "Hold the pointer where the screenshot shows.";
    else if (a == "point out")
        fixed = "Look at the circled area.";
    else if (a == "screenChange")
        fixed = "Wait for the screen to change.";
    if (!fixed)
        return std::nullopt;
    if (coversContentWords(fixed, title, f.app))
        return std::nullopt;
    return std::string(fixed);
}

std::optional<std::string> narrationPhraseAsDescription(const std::optional<std::string>& phrase)
{
    if (!phrase)
        return std::nullopt;
    if (!startsWithActionVerb(*phrase))
        return std::nullopt;
    if (lowercaseWords(*phrase).size() > 25)
        return std::nullopt;
    const std::string lower = text::lowercased(*phrase);
    for (std::string_view chatter :
         {"you will", "you'll", "that's all", "that is all", "once you", "i think", "i'm", "we'll"})
        if (contains(lower, chatter))
            return std::nullopt;
    return tidySentence(*phrase);
}

std::optional<std::string> narrationAsDescription(std::string_view narration,
                                                  const SummaryPhraseFunction& summaryPhrase)
{
    if (!summaryPhrase)
        return std::nullopt;
    return narrationPhraseAsDescription(summaryPhrase(narration));
}

} // namespace quorva
