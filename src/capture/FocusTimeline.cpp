#include "capture/FocusTimeline.h"

#include "capture/TypingDecision.h"
#include "model/PrivateField.h"

#include <algorithm>
#include <cmath>

namespace quorva {

FocusTimeline::FocusTimeline(Notes notes)
    : changes_(std::move(notes.changes)), reads_(std::move(notes.reads)),
      terminalTexts_(std::move(notes.terminalTexts))
{
}

FocusTimeline::Notes FocusTimeline::notes() const
{
    std::lock_guard lock(mutex_);
    return Notes{changes_, reads_, terminalTexts_};
}

void FocusTimeline::noteTerminalText(double time, std::string text)
{
    std::lock_guard lock(mutex_);
    auto at = std::upper_bound(terminalTexts_.begin(), terminalTexts_.end(), time,
                               [](double t, const TerminalText& entry) { return t < entry.time; });
    terminalTexts_.insert(at, TerminalText{time, std::move(text)});
}

std::optional<std::string> FocusTimeline::terminalTextAfter(double time) const
{
    std::lock_guard lock(mutex_);
    for (const auto& [at, text] : terminalTexts_)
        if (at >= time)
            return text;
    return std::nullopt;
}

std::optional<std::string> FocusTimeline::terminalTextBetween(double from, double to) const
{
    std::lock_guard lock(mutex_);
    for (const auto& [at, text] : terminalTexts_)
        if (at >= from && at <= to)
            return text;
    return std::nullopt;
}

void FocusTimeline::noteChange(double time, std::optional<UIElementInfo> element,
                               std::optional<std::int64_t> processID, bool terminal)
{
    std::lock_guard lock(mutex_);
    // Notes come from one thread in the order heard; a note stamped earlier
    // than the last one still goes in its place.
    auto at = std::upper_bound(changes_.begin(), changes_.end(), time,
                               [](double t, const Change& change) { return t < change.time; });
    changes_.insert(at, Change{time, std::move(element), processID, terminal});
}

void FocusTimeline::noteAfterClick(double clickTime, double readTime, std::optional<UIElementInfo> element,
                                   std::optional<std::int64_t> processID, bool terminal)
{
    std::lock_guard lock(mutex_);
    reads_.push_back(ClickRead{clickTime, readTime, std::move(element), processID, terminal});
}

void FocusTimeline::notePressed(double clickTime, UIElementInfo element)
{
    std::lock_guard lock(mutex_);
    pressed_.emplace_back(clickTime, std::move(element));
}

std::optional<UIElementInfo> FocusTimeline::menuItemAt(double time, const NormalizedPoint& location,
                                                       double heardLate, bool frameless, bool listItems,
                                                       double framelessSince) const
{
    constexpr double kHighlightAge = 3.0; // a highlighted item is chosen within seconds
    std::lock_guard lock(mutex_);
    auto isMenuItem = [listItems](const Change& change) {
        const std::string role = change.element ? change.element->role.value_or("") : "";
        return role == "AXMenuItem" || role == "AXMenuBarItem" || (listItems && role == "AXListItem");
    };
    auto holds = [&location, frameless, framelessSince](const UIElementInfo& item, double focusedAt) {
        if (!item.frame)
            return frameless && item.role != "AXListItem" && focusedAt >= framelessSince;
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
            if (change.time >= time - kHighlightAge && holds(*change.element, change.time))
                found = change.element;
            else if (change.time <= time)
                found.reset();
        } else if (change.time <= time) {
            found.reset();
        }
    }
    return found;
}

std::vector<std::optional<UIElementInfo>> FocusTimeline::focusedDuringPress(double pressTime, double releaseTime) const
{
    std::lock_guard lock(mutex_);
    std::vector<std::optional<UIElementInfo>> found;
    auto it = std::lower_bound(changes_.begin(), changes_.end(), pressTime,
                               [](const Change& change, double t) { return change.time < t; });
    for (; it != changes_.end() && it->time <= releaseTime; ++it)
        found.push_back(it->element);
    return found;
}

bool FocusTimeline::changedAfter(double time) const
{
    std::lock_guard lock(mutex_);
    return !changes_.empty() && changes_.back().time > time;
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

bool FocusTimeline::maySeeSecrets(const Change& change)
{
    if (!change.element || change.terminal)
        return true;
    const UIElementInfo& e = *change.element;
    if (e.subrole == "AXSecureTextField")
        return true;
    return matchPrivateFieldLabels(e.role, e.subrole, {e.title, e.elementDescription, e.placeholder, e.help},
                                   std::nullopt)
           == PrivateField::Kind::password;
}

bool FocusTimeline::sameField(const std::optional<UIElementInfo>& a, const std::optional<UIElementInfo>& b)
{
    if (!a || !b)
        return !a && !b;
    // A frame read twice may differ by a pixel or two (a page that settles).
    auto near = [](const std::optional<NormalizedRect>& p, const std::optional<NormalizedRect>& q) {
        if (!p || !q)
            return !p && !q;
        constexpr double kSlack = 0.01;
        return std::abs(p->x - q->x) < kSlack && std::abs(p->y - q->y) < kSlack
               && std::abs(p->width - q->width) < kSlack && std::abs(p->height - q->height) < kSlack;
    };
    return a->role == b->role && a->subrole == b->subrole && a->title == b->title
           && a->elementDescription == b->elementDescription && a->placeholder == b->placeholder
           && a->help == b->help && near(a->frame, b->frame) && a->bundleID == b->bundleID;
}

FocusTimeline::Answer FocusTimeline::at(double keyTime, std::optional<Cause> cause, double causeTime, double wait,
                                        double lag, double nextCauseTime) const
{
    Answer answer = answerAt(keyTime, cause, causeTime, wait, nextCauseTime);
    if (!answer.known || lag <= 0)
        return answer;
    std::lock_guard lock(mutex_);
    // A change heard after the next input that may move the focus is that
    // input's, unless more than one is heard within its wait: the field the
    // input settled on is the last of them, and an earlier one to another
    // field may have been made before the key (a page that moved the focus
    // by itself), only heard late.
    const double settleEnd = std::min(keyTime + lag, nextCauseTime + wait);
    const Change* settled = nullptr;
    for (const auto& change : changes_)
        if (change.time > nextCauseTime && change.time <= settleEnd)
            settled = &change;
    for (const auto& change : changes_) {
        if (change.time <= keyTime || change.time > keyTime + lag)
            continue;
        if (change.time > nextCauseTime && (change.time > settleEnd || !settled || sameField(change.element, settled->element)))
            continue;
        // A key that may have gone to a field where typing is secret (a
        // password field, a terminal, a field nobody described) instead.
        if (!sameField(change.element, answer.element) && maySeeSecrets(change))
            return {};
    }
    return answer;
}

FocusTimeline::Answer FocusTimeline::answerAt(double keyTime, std::optional<Cause> cause, double causeTime,
                                              double wait, double nextCauseTime) const
{
    // How late a busy look-up thread may hear the change a press made to the field pressed.
    constexpr double kPressedFieldHeardLate = 2.0;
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
    auto known = [](const Change* change) { return Answer{change->element, true, change->processID, change->terminal}; };

    if (!cause || causeTime > keyTime) {
        if (const Change* before = latestIn(-1e300, keyTime))
            return known(before);
        return {};
    }
    const auto pressed = std::find_if(pressed_.begin(), pressed_.end(),
                                      [causeTime](const auto& entry) { return entry.first == causeTime; });
    // A change heard after the cause and by the key's time.
    if (const Change* after = latestIn(causeTime, keyTime)) {
        // A page focuses its document (and its parts) as a press lands on
        // one of its text fields, and the field a moment later (Firefox): a
        // key typed in between went to the field pressed, when that is the
        // first field to take the focus after the key, and nothing where
        // typing may be secret took it before.
        const bool intoText = after->element && isTextInputRole(after->element->role.value_or(""));
        if (*cause == Cause::click && !intoText && pressed != pressed_.end()
            && isTextInputRole(pressed->second.role.value_or(""))) {
            const double until = std::min(causeTime + kPressedFieldHeardLate, nextCauseTime);
            for (const auto& change : changes_) {
                if (change.time <= keyTime || change.time > until)
                    continue;
                if (sameField(change.element, pressed->second))
                    return known(&change);
                if (maySeeSecrets(change) || isTextInputRole(change.element->role.value_or("")))
                    break;
            }
        }
        return known(after);
    }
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
    // The press moved the focus to the field it landed on as the button went
    // down, before the keys after it came: the first change heard after the
    // press (before the next input that may move the focus), naming that
    // very field, tells where they went however late it was heard, unless
    // the focus read after the press found another field before it.
    // A page's document read focused before its field was (Firefox focuses
    // it as the press lands, the field a moment later) was passed over on
    // the way: it says nothing against the field pressed.
    const Change* first = firstIn(causeTime, std::min(causeTime + kPressedFieldHeardLate, nextCauseTime));
    if (pressed != pressed_.end() && first && sameField(first->element, pressed->second)) {
        const bool intoText = isTextInputRole(pressed->second.role.value_or(""));
        const bool contradicted = std::any_of(reads_.begin(), reads_.end(), [&](const ClickRead& read) {
            if (read.clickTime != causeTime || read.readTime >= first->time || sameField(read.element, first->element))
                return false;
            const Change seen{read.readTime, read.element, read.processID, read.terminal};
            const bool onTheWay = intoText && !maySeeSecrets(seen) && !isTextInputRole(read.element->role.value_or(""));
            return !onTheWay;
        });
        if (!contradicted)
            return known(first);
    }
    // No change after the click: the focus read right after it tells, unless
    // it was read after yet another change.
    for (const auto& read : reads_) {
        if (read.clickTime != causeTime)
            continue;
        if (latestIn(causeTime, read.readTime))
            return {};
        return Answer{read.element, read.element.has_value(), read.processID, read.terminal};
    }
    return {};
}

} // namespace quorva
