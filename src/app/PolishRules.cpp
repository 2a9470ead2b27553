#include "app/PolishRules.h"

#include "generation/Narration.h"
#include "polish/DraftStepText.h"
#include "polish/WordHelpers.h"

namespace quorva {

bool isUntouched(const Step& step)
{
    return step.polish == PolishState::pending && step.templateTitle && step.title == *step.templateTitle &&
           step.detail == step.narration.value_or("");
}

StepPolisher::Request makePolishRequest(const Guide& guide)
{
    StepPolisher::Request request;
    for (std::size_t i = 0; i < guide.steps.size(); ++i) {
        const Step& step = guide.steps[i];
        if (isUntouched(step) && step.facts)
            request.jobs.push_back({step.id, std::int64_t(i + 1), *step.facts, step.title, step.narration.value_or("")});
        request.allTitles.push_back(step.title);
        request.allFacts.push_back(step.facts);
    }
    request.wantsGuideTitle = guide.templateTitle && guide.title == *guide.templateTitle;
    request.goalHint = guide.goalHint;
    return request;
}

std::string ruleBasedDescription(const Step& step, const std::string& title)
{
    if (!step.facts)
        return {};
    const StepFacts& facts = *step.facts;
    if (auto sentence = draftStepText(facts); sentence && !coversContentWords(*sentence, title, facts.app))
        return *sentence;
    if (auto context = draftStepContext(facts))
        return *context;
    if (auto fallback = fallbackStepDescription(facts, title))
        return *fallback;
    return {};
}

namespace {
std::optional<std::string> narrationDescription(const Step& step)
{
    return narrationAsDescription(step.narration.value_or(""),
                                  [](std::string_view spoken) { return Narration::summaryPhrase(std::string(spoken)); });
}
} // namespace

bool applyPolishOutcome(const StepPolisher::Event& event, Guide& guide)
{
    if (const auto* title = std::get_if<StepPolisher::GuideTitleEvent>(&event)) {
        if (guide.templateTitle && guide.title == *guide.templateTitle) {
            guide.title = title->title;
            return true;
        }
        return false;
    }
    const auto& stepEvent = std::get<StepPolisher::StepEvent>(event);
    auto it = std::find_if(guide.steps.begin(), guide.steps.end(), [&](const Step& s) { return s.id == stepEvent.id; });
    if (it == guide.steps.end() || !isUntouched(*it))
        return false;
    Step& step = *it;
    const auto fromNarration = narrationDescription(step);
    if (const auto* accept = std::get_if<PolishCheck::Accept>(&stepEvent.outcome)) {
        step.title = accept->title;
        step.detail = accept->description;
        step.polish = PolishState::polished;
        return true;
    }
    if (const auto* titleOnly = std::get_if<PolishCheck::TitleOnly>(&stepEvent.outcome)) {
        step.title = titleOnly->title;
        step.detail = fromNarration ? *fromNarration : ruleBasedDescription(step, step.title);
        step.polish = PolishState::polished;
        if (!fromNarration && !step.reviewReason)
            step.reviewReason = kTitleOnlyNoteStart + titleOnly->reason + kTitleOnlyNoteEnd;
        return true;
    }
    const auto& reject = std::get<PolishCheck::Reject>(stepEvent.outcome);
    step.detail = fromNarration ? *fromNarration : ruleBasedDescription(step, step.title);
    step.polish = PolishState::kept;
    if (!step.reviewReason)
        step.reviewReason = kRejectNoteStart + reject.reason + kRejectNoteEnd;
    return true;
}

} // namespace quorva
