#pragma once

#include "platform/AccessibilityService.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

struct xcb_connection_t;

namespace quorva {

// The X11 window list: top-level windows front to back, which process owns
// the window under a point or the focused window, and the application that
// owns a process (desktop-file id, else the WM_CLASS class name). Works with
// and without a window manager. Every call is a few round trips to the X
// server only, never to another application. Calls are serialised.
class X11Windows final : public WindowList {
public:
    struct Hit {
        std::int64_t processID = 0;
        ScreenRect bounds;             // the top-level (the frame under a window manager)
        ScreenRect client;             // the application's own window inside it, in root coordinates
        std::uint32_t window = 0;      // the top-level's id: tells one window from the next
        std::optional<std::string> title;
        bool popup = false;            // a window no manager looks after (a menu, a drop-down list)
    };

    // `displayName` empty means $DISPLAY; processes are read under `procRoot`.
    explicit X11Windows(std::string displayName = {}, std::filesystem::path procRoot = "/proc");
    ~X11Windows() override;
    X11Windows(const X11Windows&) = delete;
    X11Windows& operator=(const X11Windows&) = delete;

    bool isConnected() const { return connection_ != nullptr; }

    std::vector<WindowListEntry> onScreenWindows() override;
    // The front-most mapped window (pop-up menus included) under a global point
    // whose process is known. Windows that let clicks through at the point
    // (an empty input region, as highlight overlays have) are looked through.
    std::optional<Hit> windowAt(double x, double y);
    // The X window of the top-level under a global point (0 when none): what a
    // look-up compares to tell whether a window came or went meanwhile.
    std::uint32_t windowIDAt(double x, double y);
    // Whether the front-most window taking input at a global point is a
    // pop-up no window manager looks after (a menu, a tooltip).
    bool popupAt(double x, double y);
    // Both at once, in one read of the window stack.
    struct TopAt {
        std::uint32_t window = 0;
        bool popup = false;
    };
    TopAt topAt(double x, double y);
    // Whether the top-level `window` still shows with its box over a global
    // point but lets clicks there through (the shadow around a popover).
    bool letsClicksThroughAt(std::uint32_t window, double x, double y);
    // The pop-ups no window manager looks after (menus, popovers) that a
    // process shows, front first.
    std::vector<Hit> popupsOf(std::int64_t processID);
    // Where the pointer is, in the server's pixels (x, y); none when unknown.
    std::optional<std::pair<int, int>> pointer();
    // The active window (the one with the input focus): its process, its
    // client window's box and title, as windowAt gives them.
    std::optional<Hit> activeWindow();
    // The process of the window that has the input focus (or is active).
    std::optional<std::int64_t> focusedProcess();
    // A process's application. A process of a sandbox (its windows' and its
    // accessibility connection's) is known by the sandbox's application id.
    ApplicationInfo application(std::int64_t processID);
    // The process of the client that made a window, as the server knows it
    // (X-Resource); none for a client over the network or without the extension.
    std::optional<std::int64_t> clientProcessOf(std::uint32_t window);
    // Brings the front-most window of the process forward: asks the window
    // manager (_NET_ACTIVE_WINDOW, as a pager would) and raises it; a window
    // no manager looks after gets the input focus instead. False when the
    // process shows no window.
    bool activate(std::int64_t processID);
    // Whether the current cursor is the pointing hand (by its cursor name);
    // none when the server cannot tell.
    std::optional<bool> isPointingCursor();

private:
    struct Top;
    std::vector<Top> topLevels();
    std::optional<std::string> textProperty(std::uint32_t window, std::uint32_t property, std::uint32_t type);
    std::optional<std::int64_t> processOf(std::uint32_t window, int depth);
    // The client window of a top-level (its child with WM_CLASS under a window manager).
    std::uint32_t clientOf(std::uint32_t top);
    // Whether a click at the root point (x, y) would reach `top` rather than pass through it.
    bool takesInputAt(const Top& top, double x, double y);
    std::uint32_t atom(const char* name);

    std::filesystem::path procRoot_;
    std::recursive_mutex mutex_;
    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    bool xfixesReady_ = false;
    bool resReady_ = false; // the server has the X-Resource extension
    std::map<std::string, std::uint32_t> atoms_;
    std::map<std::int64_t, ApplicationInfo> applications_;
};

// The desktop-file id for a WM_CLASS pair, searched in the XDG application
// folders (file name first, then StartupWMClass); none when no file matches.
struct DesktopEntry {
    std::string id;
    std::optional<std::string> name;
};
std::optional<DesktopEntry> desktopEntryForWindowClass(const std::string& instance, const std::string& windowClass);
// Whether the desktop entry "<id>.desktop" lists its application among the
// terminal emulators (its Categories hold TerminalEmulator).
bool desktopEntryIsTerminalEmulator(const std::string& id);
// The name the desktop entry "<id>.desktop" gives its application.
std::optional<std::string> desktopEntryName(const std::string& id);
// The desktop entry a GTK application gives its windows (_GTK_APPLICATION_ID,
// its desktop-file id), when that file is installed: GTK names a window's
// class after the program ("gnome-calculator"), not after its desktop file
// (org.gnome.Calculator.desktop). None for an id that is no plain file name.
std::optional<DesktopEntry> desktopEntryForApplicationID(const std::string& id);

} // namespace quorva
