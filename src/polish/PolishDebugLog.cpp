#include "polish/PolishDebugLog.h"

#include "model/AtomicFile.h"
#include "polish/PolishText.h"
#include "polish/StepPolisher.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace quorva {

namespace {

std::string redacted(std::string text, const std::vector<std::string>& redactions)
{
    for (const auto& secret : redactions)
        text = polishtext::replaceAll(text, secret, "\u2022\u2022\u2022");
    return text;
}

} // namespace

void PolishDebugLog::addCall(Call call)
{
    std::lock_guard guard(lock_);
    calls_.push_back(std::move(call));
}

void PolishDebugLog::addStep(StepResult step)
{
    std::lock_guard guard(lock_);
    steps_.push_back(std::move(step));
}

std::vector<PolishDebugLog::Call> PolishDebugLog::calls() const
{
    std::lock_guard guard(lock_);
    return calls_;
}

std::vector<PolishDebugLog::StepResult> PolishDebugLog::steps() const
{
    std::lock_guard guard(lock_);
    return steps_;
}

void PolishDebugLog::setRedactions(std::vector<std::string> texts)
{
    texts.erase(std::remove_if(texts.begin(), texts.end(), [](const std::string& t) { return t.empty(); }),
                texts.end());
    // Longer secrets first, so one that contains another is hidden whole.
    std::sort(texts.begin(), texts.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
    std::lock_guard guard(lock_);
    redactions_ = std::move(texts);
}

std::string PolishDebugLog::fileText(Date createdAt) const
{
    std::vector<Call> calls;
    std::vector<StepResult> steps;
    std::vector<std::string> redactions;
    {
        std::lock_guard guard(lock_);
        calls = calls_;
        steps = steps_;
        redactions = redactions_;
    }
    std::stable_sort(steps.begin(), steps.end(), [](const auto& a, const auto& b) { return a.id < b.id; });

    nlohmann::json file = nlohmann::json::object(); // members sorted by name
    nlohmann::json callList = nlohmann::json::array();
    for (const Call& c : calls) {
        callList.push_back({{"kind", c.kind},
                            {"prompt", redacted(c.prompt, redactions)},
                            {"reply", redacted(c.reply, redactions)},
                            {"promptTokens", c.promptTokens},
                            {"outputTokens", c.outputTokens},
                            {"tokensPerSecond", c.tokensPerSecond},
                            {"seconds", c.seconds}});
    }
    nlohmann::json stepList = nlohmann::json::array();
    for (const StepResult& s : steps) {
        stepList.push_back({{"id", s.id},
                            {"modelTitle", redacted(s.modelTitle, redactions)},
                            {"modelDescription", redacted(s.modelDescription, redactions)},
                            {"verdict", redacted(s.verdict, redactions)}});
    }
    file["calls"] = std::move(callList);
    file["createdAt"] = formatIsoDate(createdAt);
    file["exampleCount"] = StepPolisher::examplePairs().size();
    file["instructions"] = StepPolisher::instructions();
    file["model"] = kModelIdentifier;
    file["steps"] = std::move(stepList);
    // Throws for invalid UTF-8 or a non-finite number.
    return file.dump(2);
}

void PolishDebugLog::write(const std::filesystem::path& folder) const
{
    std::string text;
    try {
        text = fileText(now());
    } catch (const std::exception&) {
        return;
    }
    try {
        if (!std::filesystem::is_directory(folder))
            return;
        writeFileAtomically(folder / kFileName, text, kRecordFileWrite);
    } catch (const std::exception&) {
    }
}

} // namespace quorva
