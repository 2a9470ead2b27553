#pragma once

#include "model/JsonCoding.h"
#include "model/NormalizedRect.h"
#include "model/Step.h"
#include "model/TimelineEvent.h"
#include "model/UIElementInfo.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace quorva {

// One cleaned user action: what generation works on instead of raw events.
// Never stored; compared over all fields.
struct UserAction {
    enum class Kind { click, doubleClick, rightClick, drag, scroll, shortcut, typing, key, select, point };

    Kind kind = Kind::click;
    double start = 0;
    double end = 0;
    NormalizedPoint location;
    std::optional<NormalizedPoint> endLocation; // drags only
    std::optional<UIElementInfo> element;
    std::optional<std::string> text;            // typed text, shortcut or key text, hover word
    std::optional<std::string> submitKey;       // "Enter" when present
    std::optional<double> submitTime;
    std::int64_t repeatCount = 1;
    std::optional<HoverGesture> gesture;
    std::optional<NormalizedRect> area;
    std::optional<std::string> note;            // for whoever reviews the step
    std::optional<std::string> chosenFrom;      // the control a picker choice came from
    std::optional<std::string> modifiers;       // clicks: the modifier keys held, as stored symbols ("⌃")
    bool controlChanged = false;                // clicks: the application told the control changed its state
    std::optional<bool> turnedOn;               // clicks: what the application told the control turned to
    bool nameToldAfterPress = false;            // clicks: the button's name was told only after the press
    // Menu paths joined into one click: when the item that ends the path was
    // pressed. The step's picture shows the screen then (the menu open, the
    // item lit), not as it was before the path's first click.
    std::optional<double> chosenAt;
    double scrollDX = 0;
    double scrollDY = 0;                        // negative scrolls down

    // The step kind of the same name.
    StepKind stepKind() const;
    // click, doubleClick, rightClick or drag.
    bool isPointerAction() const;

    friend bool operator==(const UserAction&, const UserAction&) = default;
};

template <>
struct EnumNames<UserAction::Kind> {
    static constexpr const char* typeName = "UserAction.Kind";
    using K = UserAction::Kind;
    static constexpr std::array cases{
        std::pair{K::click, "click"},   std::pair{K::doubleClick, "doubleClick"},
        std::pair{K::rightClick, "rightClick"}, std::pair{K::drag, "drag"},
        std::pair{K::scroll, "scroll"}, std::pair{K::shortcut, "shortcut"},
        std::pair{K::typing, "typing"}, std::pair{K::key, "key"},
        std::pair{K::select, "select"}, std::pair{K::point, "point"},
    };
};

void hashInto(Hasher& hasher, const UIElementInfo& element);
void hashInto(Hasher& hasher, const UserAction& action);

} // namespace quorva

template <>
struct std::hash<quorva::UserAction> {
    std::size_t operator()(const quorva::UserAction& action) const noexcept;
};
