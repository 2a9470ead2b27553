#include "model/Logger.h"
#include "model/PrivateField.h"
#include "model/UnicodeText.h"
#include "polish/PolishDebugLog.h"
#include "polish/PolishText.h"
#include "polish/ReplyCollector.h"
#include "polish/StepPolisher.h"
#include "polish/WordHelpers.h"

#include <chrono>
#include <unordered_set>

namespace quorva::StepPolisher {

using namespace polishtext;

namespace {

const Logger& polishRunLog()
{
    static const Logger logger("LanguageModel");
    return logger;
}

constexpr std::string_view kHiddenText = "\u2022\u2022\u2022";

// Typed text that guide generation treats as private: bullets of a password
// field, typing into a secure field, or (with sign-in details hidden) a typed
// e-mail address.
bool isPrivateTyping(const StepFacts& facts, bool hideSignInDetails)
{
    if (!facts.typed)
        return false;
    const std::string t = text::trimmed(*facts.typed);
    if (t.empty())
        return false;
    if (text::isBulletsOnly(t))
        return true;
    if (facts.role && contains(text::lowercased(*facts.role), "secure"))
        return true;
    return hideSignInDetails && isWholeEmailAddress(t);
}

struct PreparedRequest {
    Request request;
    std::vector<std::string> secrets;
};

// A copy of the request in which private typed text is gone from the facts
// and hidden in every text that reaches the model or the debug file.
PreparedRequest withPrivateTypingHidden(const Request& original)
{
    PreparedRequest prepared{original, {}};
    Request& r = prepared.request;
    auto strip = [&](StepFacts& facts) {
        if (!isPrivateTyping(facts, r.hideSignInDetails))
            return;
        const std::string t = text::trimmed(*facts.typed);
        if (!text::isBulletsOnly(t)) {
            prepared.secrets.push_back(*facts.typed);
            prepared.secrets.push_back(t);
        }
        facts.typed.reset();
    };
    for (Job& job : r.jobs)
        strip(job.facts);
    for (auto& facts : r.allFacts)
        if (facts)
            strip(*facts);
    if (prepared.secrets.empty())
        return prepared;
    std::sort(prepared.secrets.begin(), prepared.secrets.end(),
              [](const auto& a, const auto& b) { return a.size() > b.size(); });
    auto hide = [&](std::string& text) {
        for (const auto& secret : prepared.secrets)
            if (!secret.empty())
                text = replaceAll(text, secret, kHiddenText);
    };
    for (Job& job : r.jobs) {
        hide(job.draftTitle);
        hide(job.narration);
    }
    for (auto& title : r.allTitles)
        hide(title);
    if (r.goalHint)
        hide(*r.goalHint);
    return prepared;
}

std::string verdictText(const PolishCheck::Outcome& outcome)
{
    if (std::holds_alternative<PolishCheck::Accept>(outcome))
        return "accepted";
    if (auto* t = std::get_if<PolishCheck::TitleOnly>(&outcome))
        return "title only: " + t->reason;
    return "kept generated text: " + std::get<PolishCheck::Reject>(outcome).reason;
}

// Writes the debug file when the run ends, on every path.
struct DebugFileWriter {
    const PolishDebugLog& log;
    const std::optional<std::filesystem::path>& folder;
    ~DebugFileWriter()
    {
        if (folder)
            log.write(*folder);
    }
};

} // namespace

void HeldOutcomes::hold(const Job& job, const PolishCheck::Outcome& outcome)
{
    std::lock_guard guard(lock_);
    items_.push_back({job, outcome});
}

std::vector<HeldOutcomes::Item> HeldOutcomes::items() const
{
    std::lock_guard guard(lock_);
    return items_;
}

RunState::RunState(std::vector<std::string> titles, std::unordered_map<Uuid, std::int64_t> numbers)
    : titles_(std::move(titles)), numbers_(std::move(numbers))
{
}

void RunState::record(const Event& event)
{
    const auto* step = std::get_if<StepEvent>(&event);
    if (!step)
        return;
    const std::string* title = PolishCheck::titleOf(step->outcome);
    std::lock_guard guard(lock_);
    auto it = numbers_.find(step->id);
    if (it == numbers_.end() || !title)
        return;
    const std::int64_t i = it->second - 1;
    if (i >= 0 && i < static_cast<std::int64_t>(titles_.size()))
        titles_[static_cast<std::size_t>(i)] = *title;
}

std::vector<std::string> RunState::titles() const
{
    std::lock_guard guard(lock_);
    return titles_;
}

std::vector<Job> runChunk(const std::vector<Job>& jobs, const Request& request,
                          const std::filesystem::path& modelFolder, LanguageModelEngine& engine,
                          PolishDebugLog& debugLog, HeldOutcomes& held,
                          const std::optional<std::string>& retryReasons, const PublishEvent& publishEvent)
{
    std::string prompt = buildChunkPrompt(jobs, request, false);
    if (retryReasons)
        prompt += std::string(kRetryNoteStart) + *retryReasons + std::string(kRetryNoteEnd);

    std::unordered_map<std::int64_t, const Job*> byNumber;
    std::set<std::int64_t> expected;
    for (const Job& job : jobs) {
        byNumber.emplace(job.number, &job);
        expected.insert(job.number);
    }
    ReplyCollector collector(expected, false);
    const std::string goalHint = request.goalHint.value_or("");

    auto onChunk = [&](std::string_view piece) {
        const auto fed = collector.feed(piece);
        for (const PolishedItem& item : fed.items) {
            const Job& job = *byNumber.at(item.id);
            std::vector<std::string> otherTargets;
            for (std::size_t i = 0; i < request.allFacts.size(); ++i) {
                if (static_cast<std::int64_t>(i) == job.number - 1)
                    continue;
                const auto& facts = request.allFacts[i];
                if (!facts || !facts->target)
                    continue;
                if (job.facts.target && *facts->target == *job.facts.target)
                    continue;
                otherTargets.push_back(*facts->target);
            }
            const PolishCheck::Input input{job.facts, job.draftTitle, job.narration, goalHint, otherTargets};
            PolishCheck::Outcome outcome = PolishCheck::check(item.title, item.description, input);
            const std::string verdict = verdictText(outcome);
            const bool accepted = std::holds_alternative<PolishCheck::Accept>(outcome);
            if (!accepted)
                polishRunLog().info("Step {} {}", job.number, verdict);
            debugLog.addStep({job.number, item.title, item.description,
                              retryReasons ? "retry: " + verdict : verdict});
            if (accepted)
                publishEvent(StepEvent{job.id, std::move(outcome)});
            else
                held.hold(job, outcome);
        }
        return !collector.isComplete();
    };

    const int maxTokens = 60 + 45 * static_cast<int>(jobs.size());
    const GenerationRequest generation{modelFolder, instructions(), examplePairs(), prompt, maxTokens};
    const GenerationStats stats = engine.generate(generation, onChunk);

    const double rate =
        stats.generateSeconds > 0 ? static_cast<double>(stats.outputTokens) / stats.generateSeconds : 0;
    polishRunLog().info("Call: {} step(s) \u00B7 prompt {} tok in {:.2f}s \u00B7 output {} tok at {:.0f} tok/s \u00B7 first text "
               "after {:.2f}s \u00B7 total {:.2f}s",
               jobs.size(), stats.promptTokens, stats.promptSeconds, stats.outputTokens, rate,
               stats.firstTokenSeconds.value_or(0), stats.seconds);
    debugLog.addCall({"steps", prompt, collector.text(), stats.promptTokens, stats.outputTokens, rate, stats.seconds});

    const auto received = collector.received();
    std::vector<Job> missing;
    for (const Job& job : jobs)
        if (!received.count(job.number))
            missing.push_back(job);
    return missing;
}

void polish(const Request& originalRequest, const std::filesystem::path& modelFolder, LanguageModelEngine& engine,
            const EventHandler& onEvent, std::stop_token stop)
{
    if (originalRequest.jobs.empty())
        return;

    const PreparedRequest prepared = withPrivateTypingHidden(originalRequest);
    const Request& request = prepared.request;

    std::vector<std::vector<Job>> chunks;
    for (std::size_t k = 0; k < request.jobs.size(); k += 10)
        chunks.emplace_back(request.jobs.begin() + static_cast<std::ptrdiff_t>(k),
                            request.jobs.begin() + static_cast<std::ptrdiff_t>(std::min(k + 10, request.jobs.size())));
    const auto start = std::chrono::steady_clock::now();

    std::vector<std::string> known = request.allTitles;
    known.push_back(request.goalHint.value_or(""));
    std::unordered_map<Uuid, std::int64_t> numbers;
    for (const Job& job : request.jobs) {
        known.push_back(job.narration);
        known.push_back(job.draftTitle);
        for (auto& t : factTexts(job.facts))
            known.push_back(std::move(t));
        numbers.emplace(job.id, job.number);
    }
    const std::string runKnownText = normalizedForMatch(join(known, " "));

    PolishDebugLog debugLog;
    debugLog.setRedactions(prepared.secrets);
    RunState runState(request.allTitles, std::move(numbers));
    const PublishEvent publishEvent = [&](const Event& event) {
        runState.record(event);
        onEvent(event);
    };
    DebugFileWriter debugFile{debugLog, request.debugDirectory};

    for (const auto& chunk : chunks) {
        if (stop.stop_requested())
            throw PolishCancelledError();

        HeldOutcomes held;
        std::vector<Job> missing = runChunk(chunk, request, modelFolder, engine, debugLog, held, std::nullopt, publishEvent);
        if (!missing.empty()) {
            polishRunLog().info("Retrying {} step(s) that didn't come back", missing.size());
            missing = runChunk(missing, request, modelFolder, engine, debugLog, held, std::nullopt, publishEvent);
        }
        for (const Job& job : missing) {
            debugLog.addStep({job.number, "", "", "no output"});
            publishEvent(StepEvent{job.id, PolishCheck::Reject{"no output"}});
        }

        const auto heldItems = held.items();
        if (heldItems.empty())
            continue;
        std::vector<std::string> lines;
        std::vector<Job> retryJobs;
        for (const auto& item : heldItems) {
            lines.push_back("Step " + std::to_string(item.job.number) + ": " + PolishCheck::reasonOf(item.outcome));
            retryJobs.push_back(item.job);
        }
        polishRunLog().info("Retrying {} rejected step(s)", heldItems.size());
        HeldOutcomes retryHeld;
        const std::vector<Job> missingInRetry =
            runChunk(retryJobs, request, modelFolder, engine, debugLog, retryHeld, join(lines, "\n"), publishEvent);

        std::unordered_map<Uuid, PolishCheck::Outcome> retried;
        for (const auto& item : retryHeld.items())
            retried.emplace(item.job.id, item.outcome);
        std::unordered_set<Uuid> missingIds;
        for (const Job& job : missingInRetry)
            missingIds.insert(job.id);

        for (const auto& item : heldItems) {
            if (auto it = retried.find(item.job.id); it != retried.end()) {
                const bool retryBetter = PolishCheck::rank(it->second) > PolishCheck::rank(item.outcome);
                publishEvent(StepEvent{item.job.id, retryBetter ? it->second : item.outcome});
            } else if (missingIds.count(item.job.id)) {
                publishEvent(StepEvent{item.job.id, item.outcome});
            }
        }
    }

    if (request.wantsGuideTitle) {
        const std::vector<std::string> titles = runState.titles();
        std::vector<std::string> apps;
        for (const Job& job : request.jobs)
            if (job.facts.app)
                apps.push_back(*job.facts.app);
        if (auto title = generateGuideTitle(titles, apps, request.goalHint, request.allFacts, runKnownText,
                                            modelFolder, engine, debugLog))
            publishEvent(GuideTitleEvent{*title});
    }

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    polishRunLog().info("Polished {} step(s) in {} call(s), {:.1f}s total", request.jobs.size(), chunks.size(), seconds);
}

} // namespace quorva::StepPolisher
