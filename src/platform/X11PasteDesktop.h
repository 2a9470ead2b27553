#pragma once

#include "platform/PasteDesktop.h"

#include <optional>
#include <string>

struct xcb_connection_t;

namespace quorva {

// The paste keystroke and the window in front on an X display: the active
// window from the window manager (_NET_ACTIVE_WINDOW, else the input
// focus), its owner from _NET_WM_PID, the held modifiers from the pointer
// query, and Ctrl+V pressed through the XTest extension with the key codes
// of the current keyboard map (so a layout that moves V still pastes).
class X11PasteDesktop final : public PasteDesktop {
public:
    // `displayName` none: $DISPLAY. Without a display nothing can be posted.
    explicit X11PasteDesktop(std::optional<std::string> displayName = std::nullopt);
    ~X11PasteDesktop() override;
    X11PasteDesktop(const X11PasteDesktop&) = delete;
    X11PasteDesktop& operator=(const X11PasteDesktop&) = delete;

    bool canPostKeys() override;
    bool modifiersHeld() override;
    std::optional<FrontWindow> frontWindow() override;
    void postPasteKeystroke() override;

    // The key code that types `keysym` without modifiers; none when no key does.
    std::optional<std::uint8_t> keycodeFor(std::uint32_t keysym);

private:
    std::uint32_t atom(const char* name);
    std::optional<std::int64_t> processOf(std::uint32_t window);

    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
};

} // namespace quorva
