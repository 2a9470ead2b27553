#include "generation/StepDetection.h"

#include "generation/ScreenState.h"
#include "generation/StepWording.h"
#include "generation/UsefulLabel.h"
#include "model/Hasher.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace quorva {

namespace {

using DetectionKind = UserAction::Kind;

constexpr std::array<std::string_view, 4> kTextEntryRoles{"AXTextField", "AXTextArea", "AXSearchField",
                                                          "AXComboBox"};
constexpr std::array<std::string_view, 9> kBackgroundRoles{"AXWebArea",   "AXScrollArea", "AXWindow",
                                                           "AXSplitGroup", "AXLayoutArea", "AXUnknown",
                                                           "AXStaticText", "AXHeading",   "AXParagraph"};
constexpr std::array<std::string_view, 2> kWeakRoles{"AXGroup", "AXImage"};

// Saving and copying do their work off screen: the title's unsaved mark is
// all a save changes, a copy changes nothing. Their shortcuts are steps a
// person writes down whatever the screen shows.
bool worksOffScreen(const UserAction& action)
{
    const auto meaning = shortcutMeaning(action.text.value_or(""));
    return meaning && (*meaning == "Save" || *meaning == "Copy");
}

// A pick from a menu: an item of a menu (a menu path ends in one) or a
// choice from a pop-up list. Menus drawn light on light content change few
// fingerprint pixels, and closing a menu with a choice may bring the screen
// back to how it was: neither makes the choice, or the click that opened its
// menu, less of a step a person writes down.
bool choosesFromMenu(const UserAction* action)
{
    return action && action->kind == UserAction::Kind::click
           && (action->chosenFrom
               || (action->element && action->element->role && *action->element->role == "AXMenuItem"));
}

template <std::size_t N>
bool detectionRoleIn(const std::optional<UIElementInfo>& element, const std::array<std::string_view, N>& roles)
{
    return element && element->role && std::find(roles.begin(), roles.end(), *element->role) != roles.end();
}

NormalizedRect boxAround(const NormalizedPoint& p, double halfWidth, double halfHeight)
{
    return {p.x - halfWidth, p.y - halfHeight, 2 * halfWidth, 2 * halfHeight};
}

bool isUndoableKind(StepKind kind)
{
    return kind == StepKind::click || kind == StepKind::doubleClick || kind == StepKind::rightClick
           || kind == StepKind::shortcut || kind == StepKind::key;
}

std::string percent(double fraction)
{
    return fmt::format("{:g} %", fraction * 100);
}

std::string kindName(StepKind kind)
{
    return std::string(toString(kind));
}

// The name of a named control a person presses, when the action's element is one.
std::optional<std::string> pressedControlName(const std::optional<UIElementInfo>& element)
{
    if (!element || !element->role || !isActionableRole(*element->role))
        return std::nullopt;
    return usefulLabel(element);
}

// The positions (into `steps`) that stay, and for those that go why.
struct UndoneWalk {
    std::vector<std::size_t> kept;
    std::map<std::size_t, std::string> dropped;
};

bool overlap(const NormalizedRect& a, const NormalizedRect& b)
{
    return a.x <= b.x + b.width && b.x <= a.x + a.width && a.y <= b.y + b.height && b.y <= a.y + a.height;
}

// Where a click's own control stands: its box with a margin, else a box
// around the point clicked.
NormalizedRect clickTarget(const UserAction& action, const StepDetectionSettings& settings)
{
    const auto& element = action.element;
    if (element && element->frame)
        return {element->frame->x - 0.02, element->frame->y - 0.02, element->frame->width + 0.04,
                element->frame->height + 0.04};
    return boxAround(action.location, settings.targetHalfWidth, settings.targetHalfHeight);
}

UndoneWalk walkUndonePairs(const std::vector<DetectedStep>& steps, const FingerprintStore& fingerprints,
                           const StepDetectionSettings& settings, const FrameLook& look = {})
{
    // The screen came back as it was only when the first click's own
    // control did too: a list opened by a click and closed by the choice
    // made in it leaves the screen as it was but for the value the list's
    // button now shows, often too little for the fingerprints to tell.
    const auto controlChanged = [&](const DetectedStep& first, const DetectedStep& second) {
        if (!first.action)
            return false;
        const NormalizedRect target = clickTarget(*first.action, settings);
        const auto local = fingerprints.difference(first.beforeFrame, second.afterFrame, target);
        if (local.changedPixels >= settings.minimumLocalPixels)
            return true;
        if (!look || first.beforeFrame == second.afterFrame)
            return false;
        const auto seen = look(first.beforeFrame, second.afterFrame);
        return seen && overlap(*seen, target);
    };
    UndoneWalk walk;
    std::size_t i = 0;
    while (i < steps.size()) {
        if (i + 1 < steps.size()) {
            const DetectedStep& first = steps[i];
            const DetectedStep& second = steps[i + 1];
            // A choice closes its menu but undoes nothing; nor is a choice
            // undone by the click that closes what it opened (the dialog an
            // item showed, closed by its Close): the command was given.
            if (isUndoableKind(first.kind) && isUndoableKind(second.kind)
                && !choosesFromMenu(second.action ? &*second.action : nullptr)
                && !choosesFromMenu(first.action ? &*first.action : nullptr)
                && second.start - first.start < settings.undoWindow && first.globalChange >= settings.stateThreshold
                && fingerprints.difference(first.beforeFrame, second.afterFrame).changedFraction
                       < settings.stateThreshold
                && !controlChanged(first, second)) {
                walk.dropped[i] = "undone by the " + kindName(second.kind)
                                  + " after it (the screen came back as it was)";
                walk.dropped[i + 1] = "undid the " + kindName(first.kind)
                                      + " before it (the screen came back as it was)";
                i += 2;
                continue;
            }
        }
        walk.kept.push_back(i);
        ++i;
    }
    return walk;
}

class Detection {
public:
    Detection(const std::vector<TimelineEvent>& events, const FingerprintStore& fingerprints,
              const FrameTimeline& timeline, const StepDetectionSettings& settings, const FrameLook& look)
        : fingerprints_(fingerprints), timeline_(timeline), settings_(settings), look_(look)
    {
        for (const auto& event : events)
            if (event.kind == TimelineEvent::Kind::move || event.kind == TimelineEvent::Kind::drag)
                movements_.push_back(event.time);
        // Events may come out of order; the lookups below want the earliest
        // movement after a moment.
        std::sort(movements_.begin(), movements_.end());
    }

    std::optional<double> firstMovementAfter(double time) const
    {
        const auto it = std::upper_bound(movements_.begin(), movements_.end(), time);
        if (it == movements_.end())
            return std::nullopt;
        return *it;
    }

    // Why the last candidate was dropped.
    const std::string& reason() const { return reason_; }

    std::optional<DetectedStep> candidate(const UserAction& action, const UserAction* next)
    {
        reason_.clear();
        const double effectiveEnd = action.submitTime.value_or(action.end);
        double windowEnd = std::min(timeline_.duration, effectiveEnd + settings_.lookAhead);
        if (next)
            windowEnd = std::min(windowEnd, next->start > effectiveEnd ? next->start - 0.02 : effectiveEnd + 0.05);
        // A walk through a menu is shown at its choice: the menu open, the
        // item lit (before the walk's first click the menu was closed).
        const std::int64_t before = timeline_.frameIndex(action.chosenAt.value_or(action.start) - 0.03);
        const std::int64_t after = timeline_.settledFrame(effectiveEnd, windowEnd, settings_.settleTime);
        windows_.emplace_back(action.start - 0.3, windowEnd);
        const FrameDifference global = fingerprints_.difference(before, after);

        DetectedStep step;
        step.kind = action.stepKind();
        step.action = action;
        step.start = action.start;
        step.end = effectiveEnd;
        step.beforeFrame = before;
        step.shotFrame = before;
        step.afterFrame = after;
        step.changedBounds = global.changedBounds;
        step.globalChange = global.changedFraction;
        step.confidence = 0.6;
        // The menu a walk opened, where its items lie: GTK tells a menu bar's
        // items as children of their title, with no box for the menu itself.
        if (action.chosenAt && action.element && action.element->frame) {
            const NormalizedRect& item = *action.element->frame;
            step.openedMenu = fingerprints_
                                  .difference(timeline_.frameIndex(action.start - 0.03), before,
                                              NormalizedRect{item.x, 0, item.width, 1})
                                  .changedBounds;
        }

        switch (action.kind) {
        case DetectionKind::click:
        case DetectionKind::doubleClick:
        case DetectionKind::rightClick: return click(step, action, next, global, windowEnd);
        case DetectionKind::drag: {
            const NormalizedPoint dropPoint = action.endLocation.value_or(action.location);
            const auto local = fingerprints_.difference(
                before, after, boxAround(dropPoint, settings_.targetHalfWidth, settings_.targetHalfHeight));
            if (local.changedPixels < settings_.minimumLocalPixels
                && global.changedFraction < settings_.screenChangeFraction)
                return drop("nothing changed at the drop point, and less than "
                            + percent(settings_.screenChangeFraction) + " of the screen changed");
            return step;
        }
        case DetectionKind::scroll:
            if (global.changedFraction < settings_.scrollFraction)
                return drop("the scroll moved less than " + percent(settings_.scrollFraction) + " of the screen");
            step.confidence = 0.7;
            return step;
        case DetectionKind::shortcut:
            if (global.changedPixels < settings_.minimumKeyPixels) {
                if (!worksOffScreen(action))
                    return drop("the shortcut changed fewer than " + std::to_string(settings_.minimumKeyPixels)
                                + " fingerprint pixels");
                step.confidence = 0.6;
            } else {
                step.confidence = 0.75;
            }
            // Shown as the screen was when it was pressed, where it acts (what
            // it opened over that place is the next step's picture).
            return step;
        case DetectionKind::key:
            if (global.changedPixels < settings_.minimumKeyPixels)
                return drop("the key changed fewer than " + std::to_string(settings_.minimumKeyPixels)
                            + " fingerprint pixels");
            return step;
        case DetectionKind::typing: return typing(step, action, next, global);
        case DetectionKind::select: return choice(step, action, global);
        case DetectionKind::point: return pointing(step, action, next);
        }
        return drop("an action of no known kind");
    }

    bool insideActionWindow(double time) const
    {
        return std::any_of(windows_.begin(), windows_.end(),
                           [&](const auto& w) { return w.first <= time && time <= w.second; });
    }

private:
    std::nullopt_t drop(std::string reason)
    {
        reason_ = std::move(reason);
        return std::nullopt;
    }

    std::optional<DetectedStep> click(DetectedStep step, const UserAction& action, const UserAction* next,
                                      const FrameDifference& global, double windowEnd)
    {
        const auto& element = action.element;
        if (detectionRoleIn(element, kTextEntryRoles) && next && next->kind == DetectionKind::typing
            && next->start - action.end < settings_.fieldClickWindow)
            return drop("a click into a text field: the typing that follows shows it");
        const bool hasLabel = element && element->label().has_value();
        // The application told that the control changed (a check box
        // ticked, a switch turned, a slider moved): the click did what it
        // is for, whether or not the frames show it (a tick of a small box,
        // a change a busy application draws late) and whether or not the
        // control has a name.
        if (action.controlChanged) {
            step.confidence = hasLabel ? 0.85 : 0.75;
            return step;
        }
        if (action.kind != DetectionKind::rightClick) {
            const bool background = detectionRoleIn(element, kBackgroundRoles);
            const bool weak = detectionRoleIn(element, kWeakRoles) && !hasLabel;
            if ((background || weak) && global.changedFraction < settings_.weakClickFraction)
                return drop(std::string(background ? "a click on the background (" : "a click on an unnamed (")
                            + element->role.value_or("") + ") that changed less than "
                            + percent(settings_.weakClickFraction) + " of the screen");
        }
        const NormalizedRect target = clickTarget(action, settings_);
        const auto local = fingerprints_.difference(step.beforeFrame, step.afterFrame, target);
        const bool localChange = local.changedPixels >= settings_.minimumLocalPixels;
        const bool screenChange = global.changedFraction >= settings_.screenChangeFraction;
        // The choice made next in a menu shows this click opened that menu,
        // however little of the screen the menu changed.
        const bool openedMenu = !choosesFromMenu(&action) && choosesFromMenu(next)
                                && next->start - action.end < settings_.lookAhead;
        if (!localChange && !screenChange && !openedMenu) {
            // A named control a person presses did what it is for when
            // anything changed, however little and wherever: a keypad's key
            // changes a display elsewhere, a check box a dozen pixels, a
            // form's button one line of text. Without this a task of five
            // such clicks gave a guide with no steps.
            const auto name = pressedControlName(element);
            if (!name) {
                // A control without a name (a switch) that a slow
                // application redraws only after a frame that looked
                // settled: its own box changing before the next action
                // counts. Only its own box: nothing else tells that a
                // click there did anything.
                const bool control = element && element->role && isActionableRole(*element->role);
                const std::int64_t last = timeline_.frameIndex(windowEnd);
                if (control && last > step.afterFrame
                    && fingerprints_.difference(step.beforeFrame, last, target).changedPixels
                           >= settings_.minimumLocalPixels) {
                    step.afterFrame = last;
                    step.confidence = 0.55;
                    return step;
                }
                return drop("nothing changed at the click, and less than " + percent(settings_.screenChangeFraction)
                            + " of the screen changed");
            }
            auto seen = changeSeen(step.beforeFrame, step.afterFrame, global);
            // A slow application (a busy machine) may show what the press did
            // only after a frame that looked settled: a change in any frame
            // before the next action counts.
            if (!seen) {
                const std::int64_t last = timeline_.frameIndex(windowEnd);
                if (last > step.afterFrame) {
                    seen = changeSeen(step.beforeFrame, last, fingerprints_.difference(step.beforeFrame, last));
                    if (seen)
                        step.afterFrame = last;
                }
            }
            // A command chosen from a menu is a step a person writes down
            // even when its effect doesn't show (Copy, a setting's check
            // item): the menu it closed was all that changed.
            if (!seen && !choosesFromMenu(&action))
                return drop("a click on “" + *name + "” that changed nothing on screen");
            if (!step.changedBounds && seen)
                step.changedBounds = seen;
        }
        double confidence = screenChange ? 0.75 : 0.4;
        if (localChange)
            confidence += 0.15;
        if (hasLabel)
            confidence += 0.1;
        step.confidence = std::min(1.0, confidence);
        return step;
    }

    // Whether anything changed between two frames, however little: several
    // changed fingerprint pixels, else what a look at the pictures finds
    // (a blinking text cursor is no change). Without pictures to look at, a
    // single changed fingerprint pixel counts.
    std::optional<NormalizedRect> changeSeen(std::int64_t before, std::int64_t after, const FrameDifference& global)
    {
        if (before == after)
            return std::nullopt;
        if (global.changedPixels >= settings_.minimumLocalPixels)
            return global.changedBounds;
        if (look_ && looks_ < kMostFrameLooks) {
            ++looks_;
            return look_(before, after);
        }
        return global.changedPixels > 0 ? global.changedBounds : std::nullopt;
    }

    std::optional<DetectedStep> typing(DetectedStep step, const UserAction& action, const UserAction* next,
                                       const FrameDifference& global) const
    {
        const double t = action.end;
        double shot = t + settings_.typingSettle;
        if (auto movement = firstMovementAfter(t))
            shot = std::min(shot, *movement - 0.02);
        if (action.submitTime)
            shot = std::min(shot, *action.submitTime - 0.02);
        if (next)
            shot = std::min(shot, next->start - 0.02);
        shot = std::max(shot, t + 0.02);
        std::int64_t shotFrame = timeline_.frameIndex(shot);
        // The picture must show everything typed. A frame captured before the
        // last key was drawn shows half a word ("Shopping li"): then the last
        // frame of the settle time is taken, unless the next action or Enter
        // may already show in it. A pointer movement changes nothing typed.
        if (const auto at = frameTime(shotFrame); at && *at < t + settings_.keyDrawnDelay) {
            double bound = t + settings_.typingSettle;
            if (action.submitTime)
                bound = std::min(bound, *action.submitTime + settings_.nextActionEffectDelay);
            if (next)
                bound = std::min(bound, next->start + settings_.nextActionEffectDelay);
            const std::int64_t drawn = timeline_.frameIndex(bound);
            if (const auto drawnAt = frameTime(drawn); drawn > shotFrame && drawnAt && *drawnAt > t)
                shotFrame = drawn;
        }
        step.shotFrame = shotFrame;
        const auto difference = fingerprints_.difference(step.beforeFrame, shotFrame);
        step.changedBounds = difference.changedBounds ? difference.changedBounds : global.changedBounds;
        if (!action.submitKey)
            step.afterFrame = shotFrame;
        step.confidence = 0.85;
        return step;
    }

    std::optional<double> frameTime(std::int64_t frame) const
    {
        if (frame < 0 || frame >= std::int64_t(timeline_.times.size()))
            return std::nullopt;
        return timeline_.times[std::size_t(frame)];
    }

    std::optional<DetectedStep> choice(DetectedStep step, const UserAction& action, const FrameDifference& global)
    {
        const double t = action.end;
        double shot = t + settings_.typingSettle;
        if (auto movement = firstMovementAfter(t))
            shot = std::min(shot, *movement - 0.02);
        if (action.submitTime)
            shot = std::min(shot, *action.submitTime - 0.02);
        shot = std::max(shot, t + 0.02);
        const std::int64_t shotFrame = timeline_.frameIndex(shot);
        std::int64_t previous = timeline_.frameIndex(t - 0.03);
        if (previous == shotFrame)
            previous = step.beforeFrame;
        const auto difference = fingerprints_.difference(previous, shotFrame);
        if (difference.changedPixels < settings_.minimumLocalPixels
            && global.changedPixels < settings_.minimumKeyPixels)
            return drop("the choice changed nothing on screen");
        step.shotFrame = shotFrame;
        step.previousFrame = previous;
        step.changedBounds = difference.changedBounds
                                 ? difference.changedBounds
                                 : fingerprints_.difference(step.beforeFrame, shotFrame).changedBounds;
        step.confidence = 0.8;
        return step;
    }

    std::optional<DetectedStep> pointing(DetectedStep step, const UserAction& action, const UserAction* next) const
    {
        const double t = action.end;
        double shot = t;
        if (action.text && *action.text == "hover") {
            shot = t + 0.8;
            if (next)
                shot = std::min(shot, next->start - 0.02);
            shot = std::max(shot, t);
        }
        const std::int64_t frame = timeline_.frameIndex(shot);
        step.shotFrame = frame;
        step.afterFrame = frame;
        step.confidence = action.gesture == HoverGesture::circle ? 0.75 : 0.65;
        return step;
    }

    const FingerprintStore& fingerprints_;
    const FrameTimeline& timeline_;
    const StepDetectionSettings& settings_;
    const FrameLook& look_;
    int looks_ = 0;
    std::string reason_;
    std::vector<double> movements_;
    std::vector<std::pair<double, double>> windows_;
};

} // namespace

const StepDetectionSettings& StepDetectionSettings::standard()
{
    static const StepDetectionSettings settings;
    return settings;
}

std::vector<DetectedStep> dropUndonePairs(const std::vector<DetectedStep>& steps,
                                          const FingerprintStore& fingerprints,
                                          const StepDetectionSettings& settings)
{
    std::vector<DetectedStep> kept;
    for (std::size_t i : walkUndonePairs(steps, fingerprints, settings).kept)
        kept.push_back(steps[i]);
    return kept;
}

StepDetectionResult detectSteps(const std::vector<UserAction>& actions, const std::vector<TimelineEvent>& events,
                                const FingerprintStore& fingerprints, const FrameTimeline& timeline,
                                const StepDetectionSettings& settings, const FrameLook& look)
{
    StepDetectionResult result;
    if (timeline.times.empty() || fingerprints.width * fingerprints.height <= 0
        || fingerprints.frameCount() < static_cast<std::int64_t>(timeline.times.size())) {
        for (std::size_t i = 0; i < actions.size(); ++i)
            result.dropReasons[i] = "the recording has no frames to compare";
        return result;
    }

    Detection detection(events, fingerprints, timeline, settings, look);
    std::vector<DetectedStep> actionSteps;
    std::vector<std::size_t> actionOf; // the position of each candidate's action
    for (std::size_t i = 0; i < actions.size(); ++i) {
        const UserAction* next = i + 1 < actions.size() ? &actions[i + 1] : nullptr;
        if (auto step = detection.candidate(actions[i], next)) {
            actionSteps.push_back(std::move(*step));
            actionOf.push_back(i);
        } else {
            result.dropReasons[i] = detection.reason();
        }
    }
    const UndoneWalk walk = walkUndonePairs(actionSteps, fingerprints, settings, look);
    for (const auto& [candidate, reason] : walk.dropped)
        result.dropReasons[actionOf[candidate]] = reason;
    std::vector<DetectedStep> steps;
    steps.reserve(walk.kept.size());
    for (std::size_t candidate : walk.kept)
        steps.push_back(std::move(actionSteps[candidate]));

    const auto states = screenStates(fingerprints, timeline, settings.stateThreshold);
    if (!states.empty()) {
        std::int64_t lastStable = states.front().representative;
        for (const auto& state : states) {
            const double length = state.end - state.start;
            if (length < settings.settleTime || state.representative == lastStable)
                continue;
            if (length >= settings.screenChangeDuration && !detection.insideActionWindow(state.start)) {
                const auto difference = fingerprints.difference(lastStable, state.representative);
                if (difference.changedFraction >= settings.screenChangeMinimum) {
                    DetectedStep step;
                    step.kind = StepKind::screenChange;
                    step.start = state.start;
                    step.end = state.start;
                    step.beforeFrame = lastStable;
                    step.afterFrame = state.representative;
                    step.shotFrame = state.representative;
                    step.changedBounds = difference.changedBounds;
                    step.globalChange = difference.changedFraction;
                    step.confidence = 0.5;
                    steps.push_back(std::move(step));
                }
            }
            lastStable = state.representative;
        }
    }
    std::stable_sort(steps.begin(), steps.end(),
                     [](const DetectedStep& a, const DetectedStep& b) { return a.start < b.start; });

    result.steps = std::move(steps);
    if (!states.empty()) {
        result.finalFrame = states.back().representative;
        for (auto it = states.rbegin(); it != states.rend(); ++it) {
            if (it->end - it->start >= settings.settleTime) {
                result.finalFrame = it->representative;
                break;
            }
        }
    }
    return result;
}

void hashInto(Hasher& hasher, const DetectedStep& step)
{
    hasher.combine(static_cast<std::int64_t>(step.kind));
    hasher.combine(step.action.has_value());
    if (step.action)
        hashInto(hasher, *step.action);
    hasher.combine(step.start);
    hasher.combine(step.end);
    hasher.combine(step.beforeFrame);
    hasher.combine(step.afterFrame);
    hasher.combine(step.shotFrame);
    hasher.combine(step.changedBounds.has_value());
    if (step.changedBounds)
        hashInto(hasher, *step.changedBounds);
    hasher.combine(step.previousFrame.has_value());
    if (step.previousFrame)
        hasher.combine(*step.previousFrame);
    hasher.combine(step.globalChange);
    hasher.combine(step.confidence);
}

} // namespace quorva

std::size_t std::hash<quorva::DetectedStep>::operator()(const quorva::DetectedStep& step) const noexcept
{
    quorva::Hasher hasher;
    quorva::hashInto(hasher, step);
    return static_cast<std::size_t>(hasher.finalize());
}
