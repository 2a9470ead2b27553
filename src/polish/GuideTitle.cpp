#include "model/Logger.h"
#include "model/UnicodeText.h"
#include "polish/PolishDebugLog.h"
#include "polish/PolishText.h"
#include "polish/ReplyCollector.h"
#include "polish/StepPolisher.h"
#include "polish/WordHelpers.h"
#include "polish/WordingChecks.h"

#include <algorithm>
#include <set>

namespace quorva {

using namespace polishtext;

namespace {

const Logger& guideTitleLog()
{
    static const Logger logger("LanguageModel");
    return logger;
}

constexpr std::string_view kUnusableNote =
    "Your last title wasn't usable. Reply with a short \"How to ...\" title using only names from the input.";
constexpr std::string_view kNoEndNoteStart = "Your last title, \"";
constexpr std::string_view kNoEndNoteMiddle =
    "\", doesn't say where the user ends up. Use one of these names as a name: ";

std::string curlyWrapped(const std::string& name) { return "\u201C" + name + "\u201D"; }

std::string joinWrapped(const std::vector<std::string>& names)
{
    std::vector<std::string> wrapped;
    for (const auto& n : names)
        wrapped.push_back(curlyWrapped(n));
    return join(wrapped, ", ");
}

// One model call of the title request; the answer, when the reply held one.
std::optional<std::string> titleCall(const std::string& prompt, bool firstAttempt,
                                     const std::filesystem::path& modelFolder, LanguageModelEngine& engine,
                                     PolishDebugLog& debugLog)
{
    ReplyCollector collector({}, true);
    GenerationRequest request{modelFolder, titleSystemPrompt(), {}, prompt, 40};
    const GenerationStats stats = generateWithCollector(engine, request, collector);
    PolishDebugLog::Call call;
    call.kind = firstAttempt ? "guide title" : "guide title retry";
    call.prompt = prompt;
    call.reply = collector.text();
    call.promptTokens = stats.promptTokens;
    call.outputTokens = stats.outputTokens;
    call.tokensPerSecond =
        stats.generateSeconds > 0 ? static_cast<double>(stats.outputTokens) / stats.generateSeconds : 0;
    call.seconds = stats.seconds;
    debugLog.addCall(std::move(call));
    return collector.guideTitle();
}

} // namespace

namespace StepPolisher {

TitleInput titleInput(const std::vector<std::optional<StepFacts>>& allFacts)
{
    TitleInput input;
    std::vector<std::string> names;
    const StepFacts* lastFacts = nullptr;
    for (const auto& entry : allFacts) {
        if (!entry)
            continue;
        const StepFacts& f = *entry;
        lastFacts = &f;
        if (f.website)
            input.website = f.website;
        std::optional<std::string> name;
        const std::string& a = f.action;
        if (a == "type")
            name = f.typed;
        else if (a == "click" || a == "doubleClick" || a == "rightClick" || a == "select" || a == "point out" ||
                 a == "hover")
            name = f.target;
        if (!name)
            continue;
        std::string n = text::trimmed(*name);
        if (n.empty() || length(n) > 60 || (!names.empty() && names.back() == n))
            continue;
        names.push_back(std::move(n));
    }
    const std::size_t count = names.size();
    input.names.assign(names.begin() + static_cast<std::ptrdiff_t>(count > 6 ? count - 6 : 0), names.end());
    input.endNames.assign(names.begin() + static_cast<std::ptrdiff_t>(count > 3 ? count - 3 : 0), names.end());
    if (lastFacts)
        input.lastPage = lastFacts->pageAfter ? lastFacts->pageAfter : lastFacts->pageBefore;
    return input;
}

} // namespace StepPolisher

std::string guideTitleMessage(const std::vector<std::string>& stepTitles, const std::vector<std::string>& apps,
                              const std::optional<std::string>& goalHint, const StepPolisher::TitleInput& input)
{
    // Ascending code-point order: UTF-8 byte order is the same.
    std::set<std::string> uniqueApps(apps.begin(), apps.end());
    std::string message = "App: " + join(std::vector<std::string>(uniqueApps.begin(), uniqueApps.end()), ", ") + "\n";
    if (goalHint && !goalHint->empty())
        message += "What the user said and typed: " + *goalHint + "\n";
    if (!input.names.empty())
        message += "Names on screen the user used, in order: " + joinWrapped(input.names) + "\n";
    if (input.lastPage)
        message += "Last page: " + *input.lastPage + "\n";
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < stepTitles.size(); ++i)
        lines.push_back(std::to_string(i + 1) + ". " + stepTitles[i]);
    message += "Steps:\n" + join(lines, "\n");
    return message;
}

std::optional<std::string> checkGuideTitle(std::string_view rawTitle, std::string_view runKnownText)
{
    std::string t = cleanModelText(rawTitle);
    while (!t.empty() && (t.back() == '.' || t.back() == ';' || t.back() == ':' || t.back() == ','))
        t.pop_back();
    t = curlyQuoted(capitalizingFirstLetter(t));
    t = replaceAll(replaceAll(t, "\u201C", ""), "\u201D", "");

    std::optional<std::string> reason;
    if (t.empty())
        reason = "empty";
    else if (lowercaseWords(t).size() > 12 || length(t) > 90)
        reason = "too long";
    else if (isGenericText(t, std::nullopt))
        reason = "generic";
    else if (auto word = newNameInGuideTitle(t, runKnownText))
        reason = "new name: " + *word;

    if (reason) {
        guideTitleLog().info("Guide title \"{}\" not used: {}", rawTitle, *reason);
        return std::nullopt;
    }
    guideTitleLog().info("Guide title: {}", t);
    return t;
}

bool titleNamesEnd(std::string_view title, const std::vector<std::string>& endNames,
                   const std::optional<std::string>& lastPage)
{
    const std::string n = normalizedForMatch(title);
    if (endNames.empty() && !lastPage)
        return true;
    for (const auto& name : endNames)
        if (mentionsTarget(name, n))
            return true;
    if (!lastPage)
        return false;
    const auto titleWords = lowercaseWords(n);
    const auto& minor = minorWordList();
    for (const auto& w : lowercaseWords(*lastPage)) {
        if (length(w) < 4 || std::find(minor.begin(), minor.end(), w) != minor.end())
            continue;
        if (std::find(titleWords.begin(), titleWords.end(), w) != titleWords.end())
            return true;
    }
    return false;
}

std::optional<std::string> fallbackGuideTitle(const std::vector<std::string>& endNames,
                                              const std::optional<std::string>& website)
{
    if (endNames.empty())
        return std::nullopt;
    std::string title = "How to Open " + endNames.front();
    if (website)
        title += " on " + *website;
    return title;
}

std::optional<std::string> generateGuideTitle(const std::vector<std::string>& stepTitles,
                                              const std::vector<std::string>& apps,
                                              const std::optional<std::string>& goalHint,
                                              const std::vector<std::optional<StepFacts>>& allFacts,
                                              const std::string& runKnownText,
                                              const std::filesystem::path& modelFolder,
                                              LanguageModelEngine& engine, PolishDebugLog& debugLog)
{
    const StepPolisher::TitleInput input = StepPolisher::titleInput(allFacts);
    const std::string message = guideTitleMessage(stepTitles, apps, goalHint, input);

    std::optional<std::string> retryNote;
    for (bool firstAttempt : {true, false}) {
        const std::string prompt = retryNote ? message + "\n\n" + *retryNote : message;
        const auto answer = titleCall(prompt, firstAttempt, modelFolder, engine, debugLog);
        std::optional<std::string> cleaned;
        if (answer)
            cleaned = checkGuideTitle(*answer, runKnownText);
        if (cleaned) {
            if (titleNamesEnd(*cleaned, input.endNames, input.lastPage))
                return cleaned;
            guideTitleLog().info("Guide title \"{}\" doesn't name where the guide ends", *cleaned);
            retryNote = std::string(kNoEndNoteStart) + *cleaned + std::string(kNoEndNoteMiddle) +
                        joinWrapped(input.endNames) + ".";
        } else {
            retryNote = std::string(kUnusableNote);
        }
    }
    const auto fallback = fallbackGuideTitle(input.endNames, input.website);
    if (!fallback)
        return std::nullopt;
    return checkGuideTitle(*fallback, runKnownText);
}

} // namespace quorva
