#pragma once

#include "model/UIElementInfo.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quorva {

enum class MouseButton { left, right, other };
enum class HoverGesture { rest, circle };

// One key press.
struct KeyInfo {
    enum class Kind { text, special, shortcut };

    Kind kind = Kind::text;
    std::string text;         // typed characters, a key name, or modifier symbols and a key
    std::int64_t keyCode = 0; // the stored (macOS) virtual key code; 36 is Return
    bool isRepeat = false;

    friend bool operator==(const KeyInfo&, const KeyInfo&) = default;
};

// One raw input event of a recording; "events.json" is an array of them.
struct TimelineEvent {
    enum class Kind { move, drag, down, up, scroll, key, hover };

    Kind kind = Kind::move;
    double time = 0; // seconds since the recording started
    NormalizedPoint location;
    std::optional<MouseButton> button;
    std::optional<std::int64_t> clickCount;
    // The modifier keys held with a press, as stored symbols ("⌃", "⌃⇧"); absent when none.
    std::optional<std::string> modifiers;
    std::optional<double> scrollDX;
    std::optional<double> scrollDY;
    std::optional<KeyInfo> key;
    std::optional<UIElementInfo> element;
    std::optional<HoverGesture> gesture;
    std::optional<bool> pointingCursor;
    std::optional<NormalizedRect> area;
    std::optional<double> gestureStart;
    // How `element` was found for a click, key, rest or scroll: "focus" (the
    // focus at the key's time), "lookup" (the element at the point), "window
    // list", "none" (nothing there, or the focus was not known) or "could not
    // read" (the application did not answer).
    std::optional<std::string> elementSource;
    // A press whose control its application told changed its state (turned
    // on or off, took another value) before the next press or key: true;
    // absent otherwise.
    std::optional<bool> controlChanged;
    // A press whose control its application told turned on (true) or off
    // (false) by it, as controlChanged: the last it told; absent otherwise.
    std::optional<bool> turnedOn;
    // A press whose button was first told the name `element` holds only
    // after the press, and never before it: the click may have renamed it
    // (a Start button that became Pause) before it was read. True; absent
    // otherwise.
    std::optional<bool> nameToldAfterPress;

    friend bool operator==(const TimelineEvent&, const TimelineEvent&) = default;
};

template <>
struct EnumNames<MouseButton> {
    static constexpr const char* typeName = "MouseButton";
    static constexpr std::array cases{std::pair{MouseButton::left, "left"}, std::pair{MouseButton::right, "right"},
                                      std::pair{MouseButton::other, "other"}};
};

template <>
struct EnumNames<HoverGesture> {
    static constexpr const char* typeName = "HoverGesture";
    static constexpr std::array cases{std::pair{HoverGesture::rest, "rest"},
                                      std::pair{HoverGesture::circle, "circle"}};
};

template <>
struct EnumNames<KeyInfo::Kind> {
    static constexpr const char* typeName = "KeyInfo.Kind";
    static constexpr std::array cases{std::pair{KeyInfo::Kind::text, "text"},
                                      std::pair{KeyInfo::Kind::special, "special"},
                                      std::pair{KeyInfo::Kind::shortcut, "shortcut"}};
};

template <>
struct EnumNames<TimelineEvent::Kind> {
    static constexpr const char* typeName = "TimelineEvent.Kind";
    using K = TimelineEvent::Kind;
    static constexpr std::array cases{std::pair{K::move, "move"},   std::pair{K::drag, "drag"},
                                      std::pair{K::down, "down"},   std::pair{K::up, "up"},
                                      std::pair{K::scroll, "scroll"}, std::pair{K::key, "key"},
                                      std::pair{K::hover, "hover"}};
};

template <>
struct JsonCoder<KeyInfo> {
    static Json encode(const KeyInfo& k);
    static KeyInfo decode(const Json& json, const std::string& path);
};

template <>
struct JsonCoder<TimelineEvent> {
    static Json encode(const TimelineEvent& e);
    static TimelineEvent decode(const Json& json, const std::string& path);
};

} // namespace quorva
