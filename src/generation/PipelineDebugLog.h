#pragma once

#include "generation/UserAction.h"
#include "model/IsoDate.h"
#include "model/TimelineEvent.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quorva {

// What one generation run decided, collected by its stages and written next
// to the guide as "pipeline-debug.json". One per run; every change goes
// through its lock, so stages on other threads may write to it.
class PipelineDebugLog {
public:
    static constexpr const char* kFileName = "pipeline-debug.json";
    static constexpr const char* kNoStepOutcome = "no step (no screen change, or folded into a neighbour)";

    struct ActionEntry {
        std::string kind;
        double start = 0;
        double end = 0;
        std::optional<std::string> label;
        std::optional<std::string> role;
        std::optional<std::string> website;
        std::optional<std::string> area;
        std::optional<std::string> text; // typing: first 80 characters; sign-in text masked
        std::optional<std::string> note;
        std::string outcome;
        // Pointer actions: how capture found the element ("look-up", "focus
        // timeline", "rest", "none", ...), from the press the action began with.
        std::optional<std::string> element;
        // Why the action became no step.
        std::optional<std::string> reason;

        friend bool operator==(const ActionEntry&, const ActionEntry&) = default;
    };

    struct UtteranceEntry {
        std::string text;
        double start = 0;
        double end = 0;
        std::optional<std::int64_t> step; // counting from 1
        std::string reason;

        friend bool operator==(const UtteranceEntry&, const UtteranceEntry&) = default;
    };

    struct StepEntry {
        std::int64_t number = 0; // from 1
        std::string kind;
        std::string title;
        double start = 0;
        double end = 0;
        std::string narration;
        std::optional<std::string> reviewReason;

        friend bool operator==(const StepEntry&, const StepEntry&) = default;
    };

    // Which element a click or key was given, and how (never what was typed).
    struct InputEntry {
        std::string kind; // "click" or "key"
        double time = 0;
        std::string how;  // "focus timeline", "look-up", "window list", "none", "could not read", "not recorded"
        std::optional<std::string> role;
        std::optional<std::string> label;
        // Clicks: the application told that the control changed its state.
        bool controlChanged = false;
        // Clicks: the button's name was told only after the press (checked against the screen).
        bool nameToldAfterPress = false;
        // Clicks, once the actions are logged: "step", or "no step: " and why.
        std::optional<std::string> outcome;

        friend bool operator==(const InputEntry&, const InputEntry&) = default;
    };

    PipelineDebugLog() = default;
    PipelineDebugLog(const PipelineDebugLog&) = delete;
    PipelineDebugLog& operator=(const PipelineDebugLog&) = delete;

    // One clean-up note.
    void appendRule(std::string note);
    // Replaces the action entries: one per action, "step" for the positions
    // given, the reason for those that have one. After `logInputs`, the
    // entries of pointer actions tell how their element was found, and every
    // click of the inputs tells what became of it.
    void logActions(const std::vector<UserAction>& actions, const std::set<std::size_t>& stepPositions,
                    const std::map<std::size_t, std::string>& reasons = {});
    void appendUtterance(UtteranceEntry entry);
    void appendStep(StepEntry entry);
    void setGoal(std::optional<std::string> goal);
    // One entry per click and key of the recording; counts the typed keys
    // hidden because the focus at their time was not known.
    void logInputs(const std::vector<TimelineEvent>& events);

    // Copies taken under the lock.
    std::vector<std::string> rules() const;
    std::vector<ActionEntry> actions() const;
    std::vector<UtteranceEntry> utterances() const;
    std::vector<StepEntry> steps() const;
    std::optional<std::string> goal() const;
    std::vector<InputEntry> inputs() const;
    std::int64_t keysWithUnknownFocus() const;

    // The file's JSON text: sorted keys, pretty printed, slashes unescaped.
    std::string encode(std::int64_t generatorVersion, Date createdAt) const;

    // Writes "pipeline-debug.json" into the folder, atomically. Best effort:
    // a failure leaves no file (or the earlier one) and is not reported.
    void write(const std::filesystem::path& folder, std::int64_t generatorVersion, Date createdAt = now()) const;

    // The entry an action gets in the log.
    static ActionEntry entryFor(const UserAction& action, bool becameStep);

private:
    mutable std::mutex lock_;
    std::vector<std::string> rules_;
    std::vector<ActionEntry> actions_;
    std::vector<UtteranceEntry> utterances_;
    std::vector<StepEntry> steps_;
    std::optional<std::string> goal_;
    std::vector<InputEntry> inputs_;
    std::int64_t keysWithUnknownFocus_ = 0;
};

} // namespace quorva
