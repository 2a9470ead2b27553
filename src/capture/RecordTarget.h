#pragma once

#include <cstdint>

namespace quorva {

// What a recording captures: a whole display, or every window of one
// window's application on the display that holds most of that window.
// Identifiers are the windowing system's: a RandR output (display) or an X
// window. Never stored.
struct RecordTarget {
    enum class Kind { display, window };

    Kind kind = Kind::display;
    std::uint32_t id = 0;

    static RecordTarget display(std::uint32_t displayID) { return {Kind::display, displayID}; }
    static RecordTarget window(std::uint32_t windowID) { return {Kind::window, windowID}; }

    friend bool operator==(const RecordTarget&, const RecordTarget&) = default;
};

} // namespace quorva
