#include "platform/ControlChanges.h"

#include <utility>

namespace quorva {
namespace {

// A slider dragged or a clock's display tells many changes a second: the
// last few thousand cover the clicks still to be joined.
constexpr std::size_t kMostChanges = 4096;

} // namespace

void ControlChanges::note(std::string object, double time, std::optional<bool> on)
{
    std::lock_guard lock(mutex_);
    changes_.push_back({std::move(object), time, on});
    while (changes_.size() > kMostChanges)
        changes_.pop_front();
}

bool ControlChanges::changedBetween(const std::string& object, double from, double to) const
{
    std::lock_guard lock(mutex_);
    // Noted as they arrive, so in time order: the newest first, up to the
    // first one older than the span.
    for (auto change = changes_.rbegin(); change != changes_.rend() && change->time >= from; ++change)
        if (change->time <= to && change->object == object)
            return true;
    return false;
}

std::optional<bool> ControlChanges::turnedBetween(const std::string& object, double from, double to) const
{
    std::lock_guard lock(mutex_);
    for (auto change = changes_.rbegin(); change != changes_.rend() && change->time >= from; ++change)
        if (change->time <= to && change->object == object && change->on)
            return change->on;
    return std::nullopt;
}

ControlChanges& controlChanges()
{
    // Never destroyed: the watch may note a change while the process ends.
    static ControlChanges* changes = new ControlChanges;
    return *changes;
}

ControlChanges& selectedOptions()
{
    static ControlChanges* selected = new ControlChanges;
    return *selected;
}

ControlChanges& textChanges()
{
    static ControlChanges* texts = new ControlChanges;
    return *texts;
}

} // namespace quorva
