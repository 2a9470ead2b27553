#pragma once

// A window that stands on every workspace of the desktop and above the other
// windows (the paste panel): asked of the window manager the way the
// desktop's own panels ask, over the extended window manager hints.

#include <cstdint>

namespace quorva {

// Before the window is mapped: marks the X window `window` (of the
// application's own X connection) for every workspace and above the others
// (_NET_WM_DESKTOP 0xFFFFFFFF, _NET_WM_STATE_STICKY and _NET_WM_STATE_ABOVE
// added to its states), as the window manager reads it when it takes the
// window. Does nothing off X11.
void markForEveryWorkspace(std::uint32_t window);

// Once the window is mapped: asks the window manager to keep it on every
// workspace and above the others (the requests a pager sends). Does nothing
// off X11.
void askForEveryWorkspace(std::uint32_t window);

} // namespace quorva
