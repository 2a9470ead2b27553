#include "document/GuideMerge.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace quorva {

namespace {

template <class T>
void take(T& result, const T& from, const T& to)
{
    if (!(from == to))
        result = to;
}

std::vector<Uuid> idsOf(const std::vector<Step>& steps)
{
    std::vector<Uuid> ids;
    ids.reserve(steps.size());
    for (const Step& s : steps)
        ids.push_back(s.id);
    return ids;
}

Step mergeStep(const Step& current, const Step& from, const Step& to)
{
    if (from == to)
        return current;
    if (current == from)
        return to;
    // Both sides changed this step: merge member by member through its
    // stored form, which names every field.
    try {
        const Json c = JsonCoder<Step>::encode(current);
        const Json f = JsonCoder<Step>::encode(from);
        const Json t = JsonCoder<Step>::encode(to);
        Json merged = c;
        std::set<std::string> keys;
        for (const auto& [k, v] : f.items())
            keys.insert(k);
        for (const auto& [k, v] : t.items())
            keys.insert(k);
        for (const std::string& k : keys) {
            const bool inF = f.contains(k);
            const bool inT = t.contains(k);
            if (inF == inT && (!inF || f.at(k) == t.at(k)))
                continue;
            if (inT)
                merged[k] = t.at(k);
            else
                merged.erase(k);
        }
        return JsonCoder<Step>::decode(merged, "");
    } catch (const std::exception&) {
        return to;
    }
}

} // namespace

Guide mergeGuideChange(const Guide& current, const Guide& from, const Guide& to)
{
    Guide result = current;
    take(result.id, from.id, to.id);
    take(result.recordingID, from.recordingID, to.recordingID);
    take(result.title, from.title, to.title);
    take(result.createdAt, from.createdAt, to.createdAt);
    take(result.updatedAt, from.updatedAt, to.updatedAt);
    take(result.notes, from.notes, to.notes);
    take(result.finalFrameIndex, from.finalFrameIndex, to.finalFrameIndex);
    take(result.generatorVersion, from.generatorVersion, to.generatorVersion);
    take(result.templateTitle, from.templateTitle, to.templateTitle);
    take(result.goalHint, from.goalHint, to.goalHint);
    if (from.steps == to.steps)
        return result;

    std::unordered_map<Uuid, const Step*> inFrom, inTo, inCurrent;
    for (const Step& s : from.steps)
        inFrom.emplace(s.id, &s);
    for (const Step& s : to.steps)
        inTo.emplace(s.id, &s);
    for (const Step& s : current.steps)
        inCurrent.emplace(s.id, &s);

    // The order: `to`'s when the change reordered or added/removed steps,
    // else `current`'s; steps that only `current` knows keep their place
    // after the step they followed there.
    const bool reordered = idsOf(from.steps) != idsOf(to.steps);
    std::vector<Uuid> order;
    if (reordered) {
        for (const Step& s : to.steps) {
            const bool added = !inFrom.contains(s.id);
            if (added || inCurrent.contains(s.id))
                order.push_back(s.id);
        }
        for (std::size_t i = 0; i < current.steps.size(); ++i) {
            const Uuid& id = current.steps[i].id;
            if (inFrom.contains(id) || inTo.contains(id))
                continue;
            std::size_t at = 0;
            for (std::size_t k = i; k-- > 0;) {
                const auto it = std::find(order.begin(), order.end(), current.steps[k].id);
                if (it != order.end()) {
                    at = static_cast<std::size_t>(it - order.begin()) + 1;
                    break;
                }
            }
            order.insert(order.begin() + static_cast<std::ptrdiff_t>(at), id);
        }
    } else {
        order = idsOf(current.steps);
    }

    std::vector<Step> steps;
    steps.reserve(order.size());
    std::unordered_set<Uuid> seen;
    for (const Uuid& id : order) {
        if (!seen.insert(id).second)
            continue;
        const auto c = inCurrent.find(id);
        const auto f = inFrom.find(id);
        const auto t = inTo.find(id);
        if (t == inTo.end() && f != inFrom.end())
            continue; // the change removed it
        if (c != inCurrent.end() && f != inFrom.end() && t != inTo.end())
            steps.push_back(mergeStep(*c->second, *f->second, *t->second));
        else if (c != inCurrent.end())
            steps.push_back(*c->second);
        else if (t != inTo.end())
            steps.push_back(*t->second);
    }
    result.steps = std::move(steps);
    return result;
}

} // namespace quorva
