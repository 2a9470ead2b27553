#pragma once

// Follows the window manager's active window on an X11 session: each change
// of _NET_ACTIVE_WINDOW on the root window is read on the interface thread
// (a socket notifier on a connection of its own) and reported with the
// window's process (_NET_WM_PID, else the input focus's). Without a display
// or a window manager it reports nothing.

#include "platform/ActivationObserver.h"

#include <QObject>

#include <string>

class QSocketNotifier;
struct xcb_connection_t;

namespace quorva {

class X11Windows;

class X11ActivationObserver final : public QObject, public ActivationObserver {
public:
    // `reportCurrent`: report the window active now as a first change.
    // `displayName` empty means $DISPLAY.
    explicit X11ActivationObserver(Callback onActivated, bool reportCurrent = false, std::string displayName = {});
    ~X11ActivationObserver() override;

    bool isListening() const { return notifier_ != nullptr; }

private:
    void readEvents();
    void report();

    Callback onActivated_;
    xcb_connection_t* connection_ = nullptr;
    std::uint32_t activeAtom_ = 0;
    QSocketNotifier* notifier_ = nullptr;
    std::unique_ptr<X11Windows> windows_;
};

} // namespace quorva
