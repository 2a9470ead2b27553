#include "capture/FocusTimeline.h"

#include <algorithm>

namespace quorva {

void FocusTimeline::noteChange(double time, std::optional<UIElementInfo> element)
{
    std::lock_guard lock(mutex_);
    // Notes come from one thread in the order heard; a note stamped earlier
    // than the last one still goes in its place.
    auto at = std::upper_bound(changes_.begin(), changes_.end(), time,
                               [](double t, const Change& change) { return t < change.time; });
    changes_.insert(at, Change{time, std::move(element)});
}

void FocusTimeline::noteAfterClick(double clickTime, double readTime, std::optional<UIElementInfo> element)
{
    std::lock_guard lock(mutex_);
    reads_.push_back(ClickRead{clickTime, readTime, std::move(element)});
}

std::optional<UIElementInfo> FocusTimeline::menuItemAt(double time, const NormalizedPoint& location,
                                                       double heardLate) const
{
    constexpr double kHighlightAge = 3.0; // a highlighted item is chosen within seconds
    std::lock_guard lock(mutex_);
    auto isMenuItem = [](const Change& change) {
        const std::string role = change.element ? change.element->role.value_or("") : "";
        return role == "AXMenuItem" || role == "AXMenuBarItem";
    };
    auto holds = [&location](const UIElementInfo& item) {
        if (!item.frame)
            return false;
        const NormalizedRect& f = *item.frame;
        return location.x >= f.x && location.y >= f.y && location.x <= f.x + f.width && location.y <= f.y + f.height;
    };
    // The last item highlighted before the press (or reported with it); a
    // focus that moved elsewhere before the press ends the highlight, one
    // after it (the dialog the item opened) does not.
    std::optional<UIElementInfo> found;
    for (const auto& change : changes_) {
        if (change.time > time + heardLate)
            break;
        if (isMenuItem(change)) {
            if (change.time >= time - kHighlightAge && holds(*change.element))
                found = change.element;
            else if (change.time <= time)
                found.reset();
        } else if (change.time <= time) {
            found.reset();
        }
    }
    return found;
}

double FocusTimeline::lastNote() const
{
    std::lock_guard lock(mutex_);
    double last = -1;
    if (!changes_.empty())
        last = changes_.back().time;
    for (const auto& read : reads_)
        last = std::max(last, read.readTime);
    return last;
}

FocusTimeline::Answer FocusTimeline::at(double keyTime, std::optional<Cause> cause, double causeTime, double wait) const
{
    std::lock_guard lock(mutex_);
    // The latest change heard in (after, until].
    auto latestIn = [&](double after, double until) -> const Change* {
        const Change* found = nullptr;
        for (const auto& change : changes_)
            if (change.time > after && change.time <= until)
                found = &change;
        return found;
    };
    auto firstIn = [&](double after, double until) -> const Change* {
        for (const auto& change : changes_)
            if (change.time > after && change.time <= until)
                return &change;
        return nullptr;
    };
    auto known = [](const Change* change) { return Answer{change->element, true}; };

    if (!cause || causeTime > keyTime) {
        if (const Change* before = latestIn(-1e300, keyTime))
            return known(before);
        return {};
    }
    // A change heard after the cause and by the key's time.
    if (const Change* after = latestIn(causeTime, keyTime))
        return known(after);
    // The change the cause made, heard only after the key was typed.
    if (const Change* late = firstIn(keyTime, causeTime + wait))
        return known(late);
    switch (*cause) {
    case Cause::tab:
        return {}; // the focus moved, and nobody said where
    case Cause::maybe:
        if (const Change* before = latestIn(-1e300, causeTime))
            return known(before);
        return {};
    case Cause::click:
        break;
    }
    // No change after the click: the focus read right after it tells, unless
    // it was read after yet another change.
    for (const auto& read : reads_) {
        if (read.clickTime != causeTime)
            continue;
        if (latestIn(causeTime, read.readTime))
            return {};
        return Answer{read.element, read.element.has_value()};
    }
    return {};
}

} // namespace quorva
