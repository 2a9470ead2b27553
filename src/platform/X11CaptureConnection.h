#pragma once

#include "platform/ScreenContent.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <xcb/xcb.h>

namespace quorva {

// Frees an xcb reply when it goes out of scope.
template <class T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
XcbReply<T> xcbReply(T* reply)
{
    return XcbReply<T>(reply, &std::free);
}

// One connection to the X server for screen capture, with the look-ups the
// recorder needs: monitors, top-level windows and their applications.
class X11CaptureConnection {
public:
    // Connects to `displayName` (none: $DISPLAY). Throws CaptureError.
    explicit X11CaptureConnection(const std::optional<std::string>& displayName);
    ~X11CaptureConnection();
    X11CaptureConnection(const X11CaptureConnection&) = delete;
    X11CaptureConnection& operator=(const X11CaptureConnection&) = delete;

    xcb_connection_t* get() const { return connection_; }
    xcb_window_t root() const { return root_; }
    const xcb_screen_t* screen() const { return screen_; }
    bool hasError() const { return xcb_connection_has_error(connection_) != 0; }

    // The monitors (RandR), the primary first; the whole screen when RandR
    // names none. Identifiers are RandR output ids.
    std::vector<ShareableDisplay> displays();

    // A top-level window (child of the root) as the stacking order shows it.
    struct TopLevel {
        xcb_window_t frame = 0;  // the root's child (a window manager's frame, or the window itself)
        xcb_window_t client = 0; // the application's window inside it
        ScreenRect bounds;       // outer bounds, border included
        std::optional<ShareableApplication> owner;
    };
    // Viewable top-level windows, bottom to top.
    std::vector<TopLevel> topLevels();

    // The owner of a client window: its process (_NET_WM_PID) and identity
    // (a desktop-file id, else the WM_CLASS class name); none when neither is known.
    std::optional<ShareableApplication> ownerOf(xcb_window_t client);

    xcb_atom_t atom(const char* name);

private:
    xcb_window_t findClient(xcb_window_t frame);

    std::map<xcb_window_t, xcb_window_t> clients_; // frame -> client, learnt once
    std::map<xcb_window_t, std::optional<ShareableApplication>> owners_; // client -> owner, learnt once
    std::map<std::string, xcb_atom_t> atoms_;
    xcb_connection_t* connection_ = nullptr;
    const xcb_screen_t* screen_ = nullptr;
    xcb_window_t root_ = 0;
};

// Whether a window's owner is one of the given applications: the same
// process, or the same identity (an application may run several processes).
bool ownedByAny(const std::optional<ShareableApplication>& owner, const std::vector<ShareableApplication>& applications);

} // namespace quorva
