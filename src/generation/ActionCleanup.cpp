#include "generation/ActionCleanup.h"

#include "generation/ActionCleanupPasses.h"
#include "generation/GenerationText.h"
#include "model/UnicodeText.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace quorva {

namespace {

using CleanupKind = UserAction::Kind;
using EventKind = TimelineEvent::Kind;

constexpr double kDoubleClickDistance = 0.01;
constexpr double kDragMinimumTime = 0.12;
constexpr double kKeyRepeatGap = 1.0;
constexpr double kMinimumScroll = 20;
// Positions and times are decimal fractions; a distance of exactly the limit
// must not become a drag through the last bit of rounding.
constexpr double kTolerance = 1e-9;

bool isArrowKey(std::string_view text)
{
    return text == "↑" || text == "↓" || text == "←" || text == "→";
}

bool cleanupInUnitSquare(const NormalizedPoint& p)
{
    return p.x >= 0 && p.x <= 1 && p.y >= 0 && p.y <= 1;
}

double cleanupDistance(const NormalizedPoint& a, const NormalizedPoint& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

UserAction actionAt(CleanupKind kind, const TimelineEvent& event)
{
    UserAction action;
    action.kind = kind;
    action.start = event.time;
    action.end = event.time;
    action.location = event.location;
    action.element = event.element;
    if (kind == CleanupKind::click) {
        action.modifiers = event.modifiers;
        action.controlChanged = event.controlChanged.value_or(false);
        action.turnedOn = event.turnedOn;
        action.nameToldAfterPress = event.nameToldAfterPress.value_or(false);
    }
    return action;
}

bool isLastKeyAction(const std::vector<UserAction>& actions)
{
    return !actions.empty() && actions.back().kind == CleanupKind::key;
}

// The state of one walk over the events.
class Conversion {
public:
    explicit Conversion(const ActionCleanupSettings& settings) : settings_(settings) {}

    void handle(const TimelineEvent& event)
    {
        switch (event.kind) {
        case EventKind::down: press(event); break;
        case EventKind::up: release(event); break;
        case EventKind::scroll: scroll(event); break;
        case EventKind::key: key(event); break;
        case EventKind::move:
        case EventKind::drag:
        case EventKind::hover: break;
        }
    }

    std::vector<UserAction> finish()
    {
        finishScrollBurst();
        finishTyping();
        if (pendingPress_) {
            const auto kind = pendingPress_->button == MouseButton::right ? CleanupKind::rightClick : CleanupKind::click;
            actions_.push_back(actionAt(kind, *pendingPress_));
            pendingPress_.reset();
        }
        std::stable_sort(actions_.begin(), actions_.end(),
                         [](const UserAction& a, const UserAction& b) { return a.start < b.start; });
        return std::move(actions_);
    }

private:
    void finishScrollBurst()
    {
        if (burst_.empty())
            return;
        double dx = 0, dy = 0;
        for (const auto& tick : burst_) {
            dx += tick.scrollDX.value_or(0);
            dy += tick.scrollDY.value_or(0);
        }
        const TimelineEvent& first = burst_.front();
        if (std::abs(dx) + std::abs(dy) >= kMinimumScroll && cleanupInUnitSquare(first.location)) {
            UserAction action = actionAt(CleanupKind::scroll, first);
            action.end = burst_.back().time;
            action.scrollDX = dx;
            action.scrollDY = dy;
            actions_.push_back(std::move(action));
        }
        burst_.clear();
    }

    void finishTyping()
    {
        if (typing_ && !gentext::trimmedBlanks(typing_->text.value_or("")).empty())
            actions_.push_back(*typing_);
        typing_.reset();
    }

    void press(const TimelineEvent& event)
    {
        finishScrollBurst();
        finishTyping();
        if (!cleanupInUnitSquare(event.location)) {
            pendingPress_.reset();
            return;
        }
        if (event.clickCount.value_or(0) >= 2 && !actions_.empty() && actions_.back().kind == CleanupKind::click
            && event.time - actions_.back().start < settings_.doubleClickTime
            && cleanupDistance(event.location, actions_.back().location) < kDoubleClickDistance) {
            actions_.back().kind = CleanupKind::doubleClick;
            pendingPress_.reset();
            return;
        }
        pendingPress_ = event;
    }

    void release(const TimelineEvent& event)
    {
        if (!pendingPress_)
            return;
        const TimelineEvent press = *pendingPress_;
        pendingPress_.reset();
        if (press.gesture == HoverGesture::circle || event.gesture == HoverGesture::circle)
            return;
        if (cleanupDistance(press.location, event.location) > settings_.dragDistance + kTolerance
            && event.time - press.time > kDragMinimumTime + kTolerance) {
            UserAction drag = actionAt(CleanupKind::drag, press);
            drag.end = event.time;
            drag.endLocation = event.location;
            actions_.push_back(std::move(drag));
            return;
        }
        actions_.push_back(actionAt(press.button == MouseButton::right ? CleanupKind::rightClick : CleanupKind::click, press));
    }

    void scroll(const TimelineEvent& event)
    {
        finishTyping();
        if (!burst_.empty() && event.time - burst_.back().time > settings_.scrollGap)
            finishScrollBurst();
        burst_.push_back(event);
    }

    void key(const TimelineEvent& event)
    {
        if (!event.key)
            return;
        finishScrollBurst();
        const KeyInfo& key = *event.key;
        switch (key.kind) {
        case KeyInfo::Kind::text: textKey(event, key); break;
        case KeyInfo::Kind::shortcut:
            finishTyping();
            if (key.isRepeat)
                return;
            appendKeyAction(CleanupKind::shortcut, event, key.text);
            break;
        case KeyInfo::Kind::special: specialKey(event, key); break;
        }
    }

    void textKey(const TimelineEvent& event, const KeyInfo& key)
    {
        if (typing_ && event.time - typing_->end <= settings_.typingGap) {
            typing_->text = typing_->text.value_or("") + key.text;
            typing_->end = event.time;
            if (event.element)
                typing_->element = event.element;
            return;
        }
        finishTyping();
        UserAction typing = actionAt(CleanupKind::typing, event);
        typing.text = key.text;
        typing_ = std::move(typing);
    }

    void specialKey(const TimelineEvent& event, const KeyInfo& key)
    {
        const std::string& name = key.text;
        const bool isReturn = name == "Return" || name == "Enter";
        if (name == "Delete" && typing_ && event.time - typing_->end <= settings_.typingGap) {
            const std::string text = typing_->text.value_or("");
            const std::size_t length = text::graphemeCount(text);
            typing_->text = text::prefixGraphemes(text, length > 0 ? length - 1 : 0);
            typing_->end = event.time;
            return;
        }
        if (isReturn && typing_ && event.time - typing_->end <= settings_.submitGap) {
            typing_->submitKey = "Enter";
            typing_->submitTime = event.time;
            finishTyping();
            return;
        }
        finishTyping();
        UserAction* last = actions_.empty() ? nullptr : &actions_.back();
        const bool lastIsArrow = isLastKeyAction(actions_) && last->text && isArrowKey(*last->text);
        if (isReturn && lastIsArrow && event.time - last->end <= settings_.arrowSubmitGap) {
            last->kind = CleanupKind::select;
            last->submitKey = "Enter";
            last->submitTime = event.time;
            return;
        }
        const bool arrow = isArrowKey(name);
        if (key.isRepeat && !arrow)
            return;
        if (arrow && lastIsArrow && event.time - last->end <= settings_.arrowRepeatGap) {
            last->repeatCount += 1;
            last->end = event.time;
            last->text = name;
            return;
        }
        if (isLastKeyAction(actions_) && last->text == name && event.time - last->end < kKeyRepeatGap) {
            last->repeatCount += 1;
            last->end = event.time;
            return;
        }
        appendKeyAction(CleanupKind::key, event, name);
    }

    void appendKeyAction(CleanupKind kind, const TimelineEvent& event, const std::string& text)
    {
        UserAction action = actionAt(kind, event);
        action.text = text;
        actions_.push_back(std::move(action));
    }

    const ActionCleanupSettings& settings_;
    std::optional<TimelineEvent> pendingPress_;
    std::optional<UserAction> typing_;
    std::vector<TimelineEvent> burst_;
    std::vector<UserAction> actions_;
};

} // namespace

const ActionCleanupSettings& ActionCleanupSettings::standard()
{
    static const ActionCleanupSettings settings;
    return settings;
}

std::vector<UserAction> cleanUpActions(const std::vector<TimelineEvent>& events,
                                       const ActionCleanupSettings& settings, PipelineDebugLog* log,
                                       double duration)
{
    std::vector<TimelineEvent> ordered = events;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const TimelineEvent& a, const TimelineEvent& b) { return a.time < b.time; });
    ordered = dropControlCentreClicks(ordered);

    const double cutOff = duration - settings.endTrim;
    Conversion conversion(settings);
    for (const auto& event : ordered) {
        if (event.time > cutOff)
            continue;
        conversion.handle(event);
    }
    std::vector<UserAction> actions = conversion.finish();

    actions = joinScrollActions(actions, settings.scrollJoinGap, log);
    actions = mergeTyping(actions, 6, log);
    actions = dropAbandonedTyping(actions, log);
    actions = mergeMenuPaths(actions, log);
    actions = mergeRepeatedClicks(actions, 1.5, log);
    actions = detectPickerChoices(actions, log);
    return actions;
}

} // namespace quorva
