#include "generation/HoverActions.h"

#include "generation/Narration.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace quorva {

namespace {

constexpr double kTypingSlack = 0.2;
constexpr double kSmallestSide = 0.002;
constexpr double kLargestArea = 0.35;
constexpr double kFrameSlack = 0.005;
constexpr double kSamePlace = 0.02;
constexpr double kSpacing = 0.001;
constexpr double kBetweenSlack = 0.05;
constexpr double kOverlapShare = 0.4;
constexpr double kClickBeforeRest = 0.8;
constexpr double kCueClickBefore = 1.0;

constexpr std::array<std::string_view, 21> kClickableRoles{
    "AXButton",     "AXLink",       "AXCheckBox",    "AXRadioButton",        "AXMenuItem",  "AXMenuBarItem",
    "AXMenuButton", "AXPopUpButton", "AXComboBox",   "AXTab",                "AXCell",      "AXRow",
    "AXDisclosureTriangle", "AXSegmentedControl", "AXDockItem", "AXImage", "AXListItem", "AXTextField",
    "AXSearchField", "AXSwitch",    "AXIncrementor"};

constexpr std::array<std::string_view, 9> kIntentWords{"click", "hover", "here",   "press", "tap",
                                                       "select", "choose", "pick", "open"};

bool inUnitSquare(const NormalizedPoint& p)
{
    return p.x >= 0 && p.x <= 1 && p.y >= 0 && p.y <= 1;
}

double distance(const NormalizedPoint& a, const NormalizedPoint& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

NormalizedRect grownHoverRect(const NormalizedRect& r, double by)
{
    return {r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by};
}

double hoverAreaOf(const NormalizedRect& r)
{
    return std::max(0.0, r.width) * std::max(0.0, r.height);
}

// A control of sensible size: not missing, not a window or a whole page.
bool hasUsableFrame(const std::optional<UIElementInfo>& element)
{
    if (!element || !element->frame)
        return false;
    const NormalizedRect clamped = element->frame->clampedToUnit();
    return clamped.width > kSmallestSide && clamped.height > kSmallestSide
           && clamped.width * clamped.height < kLargestArea;
}

bool hasClickableRole(const std::optional<UIElementInfo>& element)
{
    return element && element->role
           && std::find(kClickableRoles.begin(), kClickableRoles.end(), *element->role) != kClickableRoles.end();
}

std::optional<std::string> labelOf(const std::optional<UIElementInfo>& element)
{
    return element ? element->label() : std::nullopt;
}

bool hoverStartsWithAny(const std::string& key, std::initializer_list<std::string_view> beginnings)
{
    return std::any_of(beginnings.begin(), beginnings.end(),
                       [&key](std::string_view b) { return std::string_view(key).starts_with(b); });
}

bool hoverDiffer(const std::optional<std::string>& a, const std::optional<std::string>& b)
{
    return a && b && *a != *b;
}

NormalizedRect unionOf(const NormalizedRect& a, const NormalizedRect& b)
{
    const double left = std::min(a.x, b.x);
    const double top = std::min(a.y, b.y);
    const double right = std::max(a.x + a.width, b.x + b.width);
    const double bottom = std::max(a.y + a.height, b.y + b.height);
    return {left, top, right - left, bottom - top};
}

} // namespace

const HoverSettings& HoverSettings::standard()
{
    static const HoverSettings settings;
    return settings;
}

bool sameHoverTarget(const UserAction& a, const UserAction& b)
{
    if (!a.area && !b.area) {
        if (a.element && a.element->frame && b.element && b.element->frame)
            return *a.element->frame == *b.element->frame;
        const auto labelA = labelOf(a.element);
        const auto labelB = labelOf(b.element);
        if (labelA && labelB)
            return *labelA == *labelB;
        return distance(a.location, b.location) < kSamePlace;
    }
    if (a.area && !b.area)
        return grownHoverRect(*a.area, kSamePlace).contains(b.location);
    if (!a.area && b.area)
        return grownHoverRect(*b.area, kSamePlace).contains(a.location);

    const NormalizedRect& ra = *a.area;
    const NormalizedRect& rb = *b.area;
    const double overlapWidth = std::min(ra.x + ra.width, rb.x + rb.width) - std::max(ra.x, rb.x);
    const double overlapHeight = std::min(ra.y + ra.height, rb.y + rb.height) - std::max(ra.y, rb.y);
    const double overlap = overlapWidth > 0 && overlapHeight > 0 ? overlapWidth * overlapHeight : 0;
    const double smaller = std::min(hoverAreaOf(ra), hoverAreaOf(rb));
    return overlap >= kOverlapShare * smaller || ra.contains(rb.center()) || rb.contains(ra.center());
}

std::vector<UserAction> addHoverActions(const std::vector<TimelineEvent>& events,
                                        const std::vector<UserAction>& actions,
                                        const std::vector<TranscriptWord>& words, const HoverSettings& settings)
{
    std::vector<const UserAction*> pointerActions;
    std::vector<const UserAction*> typingActions;
    for (const auto& action : actions) {
        if (action.isPointerAction())
            pointerActions.push_back(&action);
        else if (action.kind == UserAction::Kind::typing)
            typingActions.push_back(&action);
    }
    std::vector<std::string> wordKeys;
    wordKeys.reserve(words.size());
    for (const auto& word : words)
        wordKeys.push_back(Narration::wordKey(word.text));

    std::vector<UserAction> result;
    for (const auto& event : events) {
        if (event.kind != TimelineEvent::Kind::hover || !event.gesture || !inUnitSquare(event.location))
            continue;
        const double t = event.time;
        const bool circle = *event.gesture == HoverGesture::circle;
        const std::optional<UIElementInfo>& element = event.element;
        if (!event.pointingCursor.value_or(false) && !hasClickableRole(element) && !circle)
            continue;
        if (std::any_of(typingActions.begin(), typingActions.end(), [t](const UserAction* typing) {
                return typing->start - kTypingSlack <= t && t <= typing->end + kTypingSlack;
            }))
            continue;

        const bool usableFrame = hasUsableFrame(element);
        if (!circle) {
            bool clickedOnIt = false;
            for (const UserAction* click : pointerActions) {
                if (click->start < t - kClickBeforeRest || click->start > t + settings.clickLookAhead)
                    continue;
                if (usableFrame) {
                    if (grownHoverRect(*element->frame, kFrameSlack).contains(click->location)) {
                        clickedOnIt = true;
                        break;
                    }
                    continue;
                }
                const auto clickLabel = labelOf(click->element);
                const auto hoverLabel = labelOf(element);
                if ((clickLabel && hoverLabel && *clickLabel == *hoverLabel)
                    || distance(click->location, event.location) < kSamePlace) {
                    clickedOnIt = true;
                    break;
                }
            }
            if (clickedOnIt)
                continue;
        }

        bool cue = false;
        bool named = false;
        for (std::size_t i = 0; i < words.size(); ++i) {
            if (words[i].end < t - settings.wordsBefore || words[i].start > t + settings.wordsAfter)
                continue;
            if (hoverStartsWithAny(wordKeys[i], {"hover", "tooltip"}))
                named = true;
            if (std::any_of(kIntentWords.begin(), kIntentWords.end(),
                            [&](std::string_view w) { return std::string_view(wordKeys[i]).starts_with(w); }))
                cue = true;
        }
        if (!circle) {
            if (!cue)
                continue;
            if (std::any_of(pointerActions.begin(), pointerActions.end(), [&](const UserAction* click) {
                    return click->start >= t - kCueClickBefore && click->start <= t + settings.clickAfterWords;
                }))
                continue;
        }

        UserAction hover;
        hover.kind = UserAction::Kind::point;
        hover.location = event.location;
        if (circle) {
            hover.text = named ? "hover" : "circle";
            hover.start = event.gestureStart && *event.gestureStart < t ? *event.gestureStart : t;
        } else {
            hover.text = named ? "hover" : "click";
            hover.start = t;
            if (usableFrame)
                hover.location = element->frame->center();
        }

        std::optional<double> latestEnd;
        for (const auto& action : actions)
            if (action.kind != UserAction::Kind::point && action.end <= t)
                latestEnd = latestEnd ? std::max(*latestEnd, action.end) : action.end;
        if (latestEnd && *latestEnd >= hover.start)
            hover.start = std::min(*latestEnd + kSpacing, t);

        hover.end = t;
        hover.element = element;
        hover.repeatCount = 1;
        hover.gesture = event.gesture;
        hover.area = event.area;

        if (result.empty()) {
            result.push_back(std::move(hover));
            continue;
        }
        UserAction& last = result.back();
        if (t - last.end > settings.joinAfterEnd || t - last.start > settings.joinAfterStart) {
            result.push_back(std::move(hover));
            continue;
        }
        const bool somethingBetween = std::any_of(actions.begin(), actions.end(), [&](const UserAction& a) {
            return a.kind != UserAction::Kind::point && a.start > last.end - kBetweenSlack && a.start < t;
        });
        const bool otherPlace = last.element && element
                                && (hoverDiffer(last.element->windowTitle, element->windowTitle)
                                    || hoverDiffer(last.element->website, element->website));
        if (somethingBetween || otherPlace || !sameHoverTarget(last, hover)) {
            result.push_back(std::move(hover));
            continue;
        }
        if (!circle)
            continue; // the earlier hover already covers this one
        const bool lastIsCircle = last.gesture == HoverGesture::circle;
        if (!lastIsCircle || !last.area || !hover.area) {
            last = std::move(hover);
        } else {
            last.area = unionOf(*last.area, *hover.area);
            last.end = t;
        }
    }
    return result;
}

} // namespace quorva
