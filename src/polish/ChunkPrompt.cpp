#include "polish/PolishText.h"
#include "polish/StepPolisher.h"

#include <map>
#include <nlohmann/json.hpp>

namespace quorva::StepPolisher {

using namespace polishtext;

namespace {

using ChunkJson = nlohmann::ordered_json;

template <class T>
void setIfPresent(ChunkJson& object, const char* key, const std::optional<T>& value)
{
    if (value)
        object[key] = *value;
}

std::optional<std::string> cutOptional(const std::optional<std::string>& value, std::size_t limit)
{
    if (!value)
        return std::nullopt;
    return cut(*value, limit);
}

} // namespace

InputStep InputStep::make(const Job& job, const std::optional<std::string>& chunkApp)
{
    const StepFacts& f = job.facts;
    InputStep s;
    s.id = job.number;
    s.action = f.action;
    s.target = cutOptional(f.target, 80);
    s.targetRole = f.role;
    s.typedText = cutOptional(f.typed, 120);
    if (f.pressedEnter)
        s.pressedEnter = true;
    s.keys = f.keys;
    s.keyMeaning = f.keyMeaning;
    s.area = f.area;
    s.hintText = f.hintText;
    if (f.chosenFrom) {
        s.chosenFrom = f.chosenFrom->empty()
                           ? std::string("the menu opened in the previous step")
                           : "the \u201C" + *f.chosenFrom + "\u201D menu opened in the previous step";
    }
    if (f.app && !(chunkApp && *chunkApp == *f.app))
        s.app = f.app;
    s.website = f.website;
    s.pageBefore = cutOptional(f.pageBefore, 80);
    s.pageAfter = cutOptional(f.pageAfter, 80);
    s.draftTitle = job.draftTitle;
    s.narration = cut(job.narration, 400);
    return s;
}

std::string chunkInputJson(const ChunkInput& input)
{
    try {
        ChunkJson root = ChunkJson::object();
        setIfPresent(root, "app", input.app);
        setIfPresent(root, "goalHint", input.goalHint);
        root["writeGuideTitle"] = input.writeGuideTitle;
        root["before"] = ChunkJson::array();
        for (const auto& t : input.before)
            root["before"].push_back(t);
        ChunkJson steps = ChunkJson::array();
        for (const InputStep& s : input.steps) {
            ChunkJson o = ChunkJson::object();
            o["id"] = s.id;
            o["action"] = s.action;
            setIfPresent(o, "target", s.target);
            setIfPresent(o, "targetRole", s.targetRole);
            setIfPresent(o, "typedText", s.typedText);
            setIfPresent(o, "pressedEnter", s.pressedEnter);
            setIfPresent(o, "keys", s.keys);
            setIfPresent(o, "keyMeaning", s.keyMeaning);
            setIfPresent(o, "area", s.area);
            setIfPresent(o, "hintText", s.hintText);
            setIfPresent(o, "chosenFrom", s.chosenFrom);
            setIfPresent(o, "app", s.app);
            setIfPresent(o, "website", s.website);
            setIfPresent(o, "pageBefore", s.pageBefore);
            setIfPresent(o, "pageAfter", s.pageAfter);
            o["draftTitle"] = s.draftTitle;
            o["narration"] = s.narration;
            steps.push_back(std::move(o));
        }
        root["steps"] = std::move(steps);
        root["after"] = ChunkJson::array();
        for (const auto& t : input.after)
            root["after"].push_back(t);
        // Strict UTF-8: invalid text throws instead of being written.
        std::string text = root.dump();
        if (!isValidUtf8(text))
            return "{}";
        return text;
    } catch (const std::exception&) {
        return "{}";
    }
}

std::string buildChunkPrompt(const std::vector<Job>& jobs, const Request& request, bool writeGuideTitle)
{
    ChunkInput input;

    // The app most jobs name; on a tie the one named first.
    std::map<std::string, int> counts;
    std::vector<std::string> order;
    for (const Job& job : jobs)
        if (job.facts.app) {
            if (counts[*job.facts.app]++ == 0)
                order.push_back(*job.facts.app);
        }
    int best = 0;
    for (const auto& app : order)
        if (counts[app] > best) {
            best = counts[app];
            input.app = app;
        }

    const auto count = static_cast<std::int64_t>(request.allTitles.size());
    if (!jobs.empty()) {
        const std::int64_t first = std::clamp<std::int64_t>(jobs.front().number - 1, 0, count);
        const std::int64_t last = std::clamp<std::int64_t>(jobs.back().number - 1, 0, count);
        for (std::int64_t i = std::max<std::int64_t>(0, first - 1); i < first; ++i)
            input.before.push_back(cut(request.allTitles[static_cast<std::size_t>(i)], 70));
        for (std::int64_t i = std::min(count, last + 1); i < std::min(count, last + 2); ++i)
            input.after.push_back(cut(request.allTitles[static_cast<std::size_t>(i)], 70));
    }
    input.goalHint = cutOptional(request.goalHint, 300);
    input.writeGuideTitle = writeGuideTitle;
    for (const Job& job : jobs)
        input.steps.push_back(InputStep::make(job, input.app));
    return "Rewrite these steps:\n" + chunkInputJson(input);
}

} // namespace quorva::StepPolisher
