#include "generation/PipelineDebugLog.h"

#include "generation/PrivateTyping.h"
#include "model/AtomicFile.h"
#include "model/JsonCoding.h"
#include "model/Logger.h"
#include "model/UnicodeText.h"

#include <fmt/format.h>

#include <algorithm>

namespace quorva {

namespace {

constexpr std::size_t kTypedTextLimit = 80;

// The shared text writer escapes "/" as "\/"; this file keeps slashes plain.
std::string unescapeSlashes(const std::string& json)
{
    std::string out;
    out.reserve(json.size());
    bool inString = false;
    for (std::size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (!inString) {
            if (c == '"')
                inString = true;
            out.push_back(c);
            continue;
        }
        if (c == '\\' && i + 1 < json.size()) {
            if (json[i + 1] != '/')
                out.push_back(c);
            out.push_back(json[i + 1]);
            ++i;
            continue;
        }
        if (c == '"')
            inString = false;
        out.push_back(c);
    }
    return out;
}

} // namespace

void PipelineDebugLog::appendRule(std::string note)
{
    std::lock_guard guard(lock_);
    rules_.push_back(std::move(note));
}

PipelineDebugLog::ActionEntry PipelineDebugLog::entryFor(const UserAction& action, bool becameStep)
{
    ActionEntry entry;
    entry.kind = std::string(toString(action.kind));
    entry.start = action.start;
    entry.end = action.end;
    if (action.element) {
        entry.label = action.element->label();
        entry.role = action.element->role;
        entry.website = action.element->website;
        entry.area = action.element->area;
    }
    entry.text = recordableTypedText(action);
    if (entry.text && action.kind == UserAction::Kind::typing)
        entry.text = text::prefixGraphemes(*entry.text, kTypedTextLimit);
    entry.note = action.note;
    entry.outcome = becameStep ? "step" : kNoStepOutcome;
    return entry;
}

void PipelineDebugLog::logActions(const std::vector<UserAction>& actions, const std::set<std::size_t>& stepPositions,
                                  const std::map<std::size_t, std::string>& reasons)
{
    std::vector<ActionEntry> entries;
    entries.reserve(actions.size());
    for (std::size_t i = 0; i < actions.size(); ++i) {
        ActionEntry entry = entryFor(actions[i], stepPositions.contains(i));
        if (const auto reason = reasons.find(i); reason != reasons.end() && !stepPositions.contains(i))
            entry.reason = reason->second;
        entries.push_back(std::move(entry));
    }
    std::lock_guard guard(lock_);
    // Each click of the inputs goes with the pointer action it began or was
    // joined into (a double click, repeated clicks, a walk through a menu).
    for (auto& input : inputs_) {
        if (input.kind != "click")
            continue;
        std::optional<std::size_t> owner;
        for (std::size_t i = 0; i < actions.size() && !owner; ++i) {
            const UserAction& action = actions[i];
            const bool pointer = action.isPointerAction() || action.kind == UserAction::Kind::point;
            const double last = action.kind == UserAction::Kind::doubleClick ? std::max(action.end, action.start + 0.5)
                                                                            : action.end;
            if (pointer && action.start <= input.time && input.time <= last)
                owner = i;
        }
        if (!owner) {
            input.outcome = "no step: dropped or joined by the clean-up (see the rules)";
            continue;
        }
        const ActionEntry& entry = entries[*owner];
        std::string outcome = entry.outcome == "step" ? "step" : "no step: " + entry.reason.value_or("no reason known");
        if (actions[*owner].start != input.time)
            outcome += fmt::format(" (joined into the {} at {:.2f} s)", entry.kind, actions[*owner].start);
        input.outcome = std::move(outcome);
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!actions[i].isPointerAction())
            continue;
        for (const auto& input : inputs_)
            if (input.kind == "click" && input.time == actions[i].start) {
                entries[i].element = input.how;
                break;
            }
    }
    actions_ = std::move(entries);
}

void PipelineDebugLog::appendUtterance(UtteranceEntry entry)
{
    std::lock_guard guard(lock_);
    utterances_.push_back(std::move(entry));
}

void PipelineDebugLog::appendStep(StepEntry entry)
{
    std::lock_guard guard(lock_);
    steps_.push_back(std::move(entry));
}

void PipelineDebugLog::setGoal(std::optional<std::string> goal)
{
    std::lock_guard guard(lock_);
    goal_ = std::move(goal);
}

std::vector<std::string> PipelineDebugLog::rules() const
{
    std::lock_guard guard(lock_);
    return rules_;
}

std::vector<PipelineDebugLog::ActionEntry> PipelineDebugLog::actions() const
{
    std::lock_guard guard(lock_);
    return actions_;
}

std::vector<PipelineDebugLog::UtteranceEntry> PipelineDebugLog::utterances() const
{
    std::lock_guard guard(lock_);
    return utterances_;
}

std::vector<PipelineDebugLog::StepEntry> PipelineDebugLog::steps() const
{
    std::lock_guard guard(lock_);
    return steps_;
}

std::optional<std::string> PipelineDebugLog::goal() const
{
    std::lock_guard guard(lock_);
    return goal_;
}

void PipelineDebugLog::logInputs(const std::vector<TimelineEvent>& events)
{
    std::vector<InputEntry> entries;
    std::int64_t unknown = 0;
    for (const auto& event : events) {
        if (event.kind != TimelineEvent::Kind::down && event.kind != TimelineEvent::Kind::key)
            continue;
        InputEntry entry;
        entry.kind = event.kind == TimelineEvent::Kind::down ? "click" : "key";
        entry.time = event.time;
        const std::string source = event.elementSource.value_or("");
        if (source == "focus")
            entry.how = "focus timeline";
        else if (source == "lookup")
            entry.how = "look-up";
        else if (source.empty())
            entry.how = event.element ? "not recorded" : "none";
        else
            entry.how = source;
        if (event.element) {
            entry.role = event.element->role;
            entry.label = event.element->label();
        }
        entry.controlChanged = event.controlChanged.value_or(false);
        entry.nameToldAfterPress = event.nameToldAfterPress.value_or(false);
        if (event.kind == TimelineEvent::Kind::key && source == "none" && event.key
            && event.key->kind == KeyInfo::Kind::text && !event.element)
            ++unknown;
        entries.push_back(std::move(entry));
    }
    std::lock_guard guard(lock_);
    inputs_ = std::move(entries);
    keysWithUnknownFocus_ = unknown;
}

std::vector<PipelineDebugLog::InputEntry> PipelineDebugLog::inputs() const
{
    std::lock_guard guard(lock_);
    return inputs_;
}

std::int64_t PipelineDebugLog::keysWithUnknownFocus() const
{
    std::lock_guard guard(lock_);
    return keysWithUnknownFocus_;
}

std::string PipelineDebugLog::encode(std::int64_t generatorVersion, Date createdAt) const
{
    std::vector<std::string> rules;
    std::vector<ActionEntry> actions;
    std::vector<UtteranceEntry> utterances;
    std::vector<StepEntry> steps;
    std::optional<std::string> goal;
    std::vector<InputEntry> inputs;
    std::int64_t keysWithUnknownFocus = 0;
    {
        std::lock_guard guard(lock_);
        inputs = inputs_;
        keysWithUnknownFocus = keysWithUnknownFocus_;
        rules = rules_;
        actions = actions_;
        utterances = utterances_;
        steps = steps_;
        goal = goal_;
    }

    Json actionList = Json::array();
    for (const auto& a : actions) {
        JsonObjectWriter w;
        w.set("kind", a.kind);
        w.set("start", a.start);
        w.set("end", a.end);
        w.setIfPresent("label", a.label);
        w.setIfPresent("role", a.role);
        w.setIfPresent("website", a.website);
        w.setIfPresent("area", a.area);
        w.setIfPresent("text", a.text);
        w.setIfPresent("note", a.note);
        w.set("outcome", a.outcome);
        w.setIfPresent("element", a.element);
        w.setIfPresent("reason", a.reason);
        actionList.push_back(w.take());
    }
    Json utteranceList = Json::array();
    for (const auto& u : utterances) {
        JsonObjectWriter w;
        w.set("text", u.text);
        w.set("start", u.start);
        w.set("end", u.end);
        w.setIfPresent("step", u.step);
        w.set("reason", u.reason);
        utteranceList.push_back(w.take());
    }
    Json stepList = Json::array();
    for (const auto& s : steps) {
        JsonObjectWriter w;
        w.set("number", s.number);
        w.set("kind", s.kind);
        w.set("title", s.title);
        w.set("start", s.start);
        w.set("end", s.end);
        w.set("narration", s.narration);
        w.setIfPresent("reviewReason", s.reviewReason);
        stepList.push_back(w.take());
    }

    Json inputList = Json::array();
    for (const auto& i : inputs) {
        JsonObjectWriter w;
        w.set("kind", i.kind);
        w.set("time", i.time);
        w.set("element", i.how);
        w.setIfPresent("role", i.role);
        w.setIfPresent("label", i.label);
        if (i.controlChanged)
            w.set("controlChanged", true);
        if (i.nameToldAfterPress)
            w.set("nameToldAfterPress", true);
        w.setIfPresent("outcome", i.outcome);
        inputList.push_back(w.take());
    }

    JsonObjectWriter file;
    file.set("createdAt", createdAt);
    file.set("keysWithUnknownFocus", keysWithUnknownFocus);
    file.set("generatorVersion", generatorVersion);
    file.set("rules", rules);
    file.setIfPresent("goalHint", goal);
    Json object = file.take();
    object["actions"] = std::move(actionList);
    object["utterances"] = std::move(utteranceList);
    object["steps"] = std::move(stepList);
    object["inputs"] = std::move(inputList);
    return unescapeSlashes(writeJsonText(object, true));
}

void PipelineDebugLog::write(const std::filesystem::path& folder, std::int64_t generatorVersion, Date createdAt) const
{
    try {
        writeFileAtomically(folder / kFileName, encode(generatorVersion, createdAt), kRecordFileWrite);
    } catch (const std::exception& error) {
        // Best effort by design: the guide matters, this record does not.
        Logger("Generation").debug("pipeline-debug.json not written: {}", error.what());
    }
}

} // namespace quorva
