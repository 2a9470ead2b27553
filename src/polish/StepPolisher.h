#pragma once

// Rewriting a guide's step texts and title with the on-device language model.
//
// The application state builds a StepPolisher::Request for one guide and runs
// StepPolisher::polish once for it (through PolishTask, which keeps the run
// off the interface thread). Results come back one at a time as Events: one
// `step` event per job as soon as its outcome is final, then at most one
// guide title. Steps without an event keep the texts they had.

#include "model/StepFacts.h"
#include "model/Uuid.h"
#include "polish/LanguageModelEngine.h"
#include "polish/PolishCheck.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace quorva {

class PolishDebugLog;

// The run was cancelled before a chunk.
class PolishCancelledError : public std::runtime_error {
public:
    PolishCancelledError() : std::runtime_error("Polishing was cancelled.") {}
};

namespace StepPolisher {

// One step to rewrite.
struct Job {
    Uuid id;
    std::int64_t number = 0; // position in the whole guide from 1; the id in prompt and reply
    StepFacts facts;
    std::string draftTitle;
    std::string narration; // empty when nothing was said
};

// One polishing run. Caller guarantees: allTitles and allFacts have one entry
// per step of the guide; every job's number lies in 1...count and names its
// own entry; ids and numbers are unique among the jobs.
struct Request {
    std::vector<Job> jobs;
    std::vector<std::string> allTitles;
    bool wantsGuideTitle = false;
    std::optional<std::string> goalHint;
    std::vector<std::optional<StepFacts>> allFacts;
    std::optional<std::filesystem::path> debugDirectory;
    // Whether sign-in details are hidden ("privacy.hideSignInDetails"): typed
    // e-mail addresses then count as private and never reach the model.
    bool hideSignInDetails = true;
};

struct StepEvent {
    Uuid id;
    PolishCheck::Outcome outcome;
    friend bool operator==(const StepEvent&, const StepEvent&) = default;
};
struct GuideTitleEvent {
    std::string title;
    friend bool operator==(const GuideTitleEvent&, const GuideTitleEvent&) = default;
};
using Event = std::variant<StepEvent, GuideTitleEvent>;

// Called once per event, in order, never concurrently; returns when the
// event has been applied. The run waits for it before it goes on.
using EventHandler = std::function<void(const Event&)>;

// Runs the whole request. Blocks the calling thread (run it on a worker:
// see PolishTask). Throws the engine's exception when a model call fails and
// PolishCancelledError when `stop` was requested before a chunk; the debug
// file is written first on every path that has jobs.
void polish(const Request& request, const std::filesystem::path& modelFolder, LanguageModelEngine& engine,
            const EventHandler& onEvent, std::stop_token stop = {});

// ---------------------------------------------------------------------------
// The chunk prompt.

struct InputStep {
    std::int64_t id = 0;
    std::string action;
    std::optional<std::string> target;
    std::optional<std::string> targetRole;
    std::optional<std::string> typedText;
    std::optional<bool> pressedEnter;
    std::optional<std::string> keys;
    std::optional<std::string> keyMeaning;
    std::optional<std::string> area;
    std::optional<std::string> hintText;
    std::optional<std::string> chosenFrom;
    std::optional<std::string> app;
    std::optional<std::string> website;
    std::optional<std::string> pageBefore;
    std::optional<std::string> pageAfter;
    std::string draftTitle;
    std::string narration;

    static InputStep make(const Job& job, const std::optional<std::string>& chunkApp);
};

struct ChunkInput {
    std::optional<std::string> app;
    std::optional<std::string> goalHint;
    bool writeGuideTitle = false;
    std::vector<std::string> before;
    std::vector<InputStep> steps;
    std::vector<std::string> after;
};

// Compact JSON, keys in declaration order, absent fields left out, "/" and
// non-ASCII characters written as themselves. "{}" when it cannot be written.
std::string chunkInputJson(const ChunkInput& input);

// "Rewrite these steps:\n" followed by the chunk's JSON.
std::string buildChunkPrompt(const std::vector<Job>& jobs, const Request& request, bool writeGuideTitle);

// ---------------------------------------------------------------------------
// The fixed texts of every chunk call.

const std::string& instructions();
const std::vector<ExamplePair>& examplePairs();
inline constexpr std::string_view kRetryNoteStart = "\n\nYour last answer for these steps was not used:\n";
inline constexpr std::string_view kRetryNoteEnd =
    "\nFix that: use only names from the input, keep typed text exactly (same letters and case), mention Enter "
    "when pressedEnter is true, and start each title with an action verb.";
// The chunk inputs and replies the example pairs are written from.
const std::vector<std::pair<ChunkInput, std::string>>& exampleSources();

// ---------------------------------------------------------------------------
// Objects shared between a run and its model calls, each with its own lock
// held for one operation at a time.

class HeldOutcomes {
public:
    struct Item {
        Job job;
        PolishCheck::Outcome outcome;
    };
    void hold(const Job& job, const PolishCheck::Outcome& outcome);
    std::vector<Item> items() const;

private:
    mutable std::mutex lock_;
    std::vector<Item> items_;
};

class RunState {
public:
    RunState(std::vector<std::string> titles, std::unordered_map<Uuid, std::int64_t> numbers);
    // An accepted or title-only step event puts its title at number - 1.
    void record(const Event& event);
    std::vector<std::string> titles() const;

private:
    mutable std::mutex lock_;
    std::vector<std::string> titles_;
    const std::unordered_map<Uuid, std::int64_t> numbers_;
};

// Delivers one event and returns when the run's handler has applied it.
using PublishEvent = std::function<void(const Event&)>;

// One model call for `jobs`: accepted steps are published while the reply
// streams, the others held; returns the jobs whose objects never came back.
std::vector<Job> runChunk(const std::vector<Job>& jobs, const Request& request,
                          const std::filesystem::path& modelFolder, LanguageModelEngine& engine,
                          PolishDebugLog& debugLog, HeldOutcomes& held,
                          const std::optional<std::string>& retryReasons, const PublishEvent& publishEvent);

// ---------------------------------------------------------------------------
// The guide title.

struct TitleInput {
    std::vector<std::string> names;    // at most 6, oldest first
    std::vector<std::string> endNames; // at most 3, oldest first
    std::optional<std::string> lastPage;
    std::optional<std::string> website;
};

TitleInput titleInput(const std::vector<std::optional<StepFacts>>& allFacts);

} // namespace StepPolisher

// The fixed instructions of both guide-title calls.
const std::string& titleSystemPrompt();

// The title prompt (the user message of the first title call).
std::string guideTitleMessage(const std::vector<std::string>& stepTitles, const std::vector<std::string>& apps,
                              const std::optional<std::string>& goalHint, const StepPolisher::TitleInput& input);

// Asks the model for a "How to ..." title (one retry, then a fallback).
std::optional<std::string> generateGuideTitle(const std::vector<std::string>& stepTitles,
                                              const std::vector<std::string>& apps,
                                              const std::optional<std::string>& goalHint,
                                              const std::vector<std::optional<StepFacts>>& allFacts,
                                              const std::string& runKnownText,
                                              const std::filesystem::path& modelFolder,
                                              LanguageModelEngine& engine, PolishDebugLog& debugLog);

// The cleaned title, or nothing when it is refused.
std::optional<std::string> checkGuideTitle(std::string_view rawTitle, std::string_view runKnownText);
bool titleNamesEnd(std::string_view title, const std::vector<std::string>& endNames,
                   const std::optional<std::string>& lastPage);
std::optional<std::string> fallbackGuideTitle(const std::vector<std::string>& endNames,
                                              const std::optional<std::string>& website);

} // namespace quorva
