#include "platform/X11SelectionGrab.h"

#include <X11/Xlib.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace quorva {

namespace {

std::int64_t steadyMillis()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

X11SelectionGrab::X11SelectionGrab(std::optional<std::string> displayName, double watchdogSeconds)
    : displayName_(std::move(displayName)), watchdogSeconds_(watchdogSeconds)
{
}

X11SelectionGrab::~X11SelectionGrab() { stop(); }

void X11SelectionGrab::heartbeat() { lastBeat_ = steadyMillis(); }

bool X11SelectionGrab::start()
{
    stop();
    Display* display = XOpenDisplay(displayName_ ? displayName_->c_str() : nullptr);
    if (!display)
        return false;
    const Window root = DefaultRootWindow(display);
    const Cursor cursor = XCreateFontCursor(display, XC_crosshair);
    const int pointer = XGrabPointer(display, root, False, ButtonPressMask | ButtonReleaseMask, GrabModeAsync,
                                     GrabModeAsync, None, cursor, CurrentTime);
    const int keyboard =
        pointer == GrabSuccess ? XGrabKeyboard(display, root, False, GrabModeAsync, GrabModeAsync, CurrentTime) : -1;
    XFreeCursor(display, cursor);
    if (pointer != GrabSuccess || keyboard != GrabSuccess) {
        XUngrabPointer(display, CurrentTime);
        XUngrabKeyboard(display, CurrentTime);
        XCloseDisplay(display); // gives back whatever was taken
        return false;
    }
    XSync(display, False);
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
        XCloseDisplay(display);
        return false;
    }
    wakeRead_ = pipeEnds[0];
    wakeWrite_ = pipeEnds[1];
    display_ = display;
    grabbing_ = true;
    quit_ = false;
    heartbeat();
    thread_ = std::thread([this] { run(); });
    return true;
}

void X11SelectionGrab::release()
{
    std::lock_guard lock(mutex_);
    if (!display_)
        return;
    auto* display = static_cast<Display*>(display_);
    XUngrabPointer(display, CurrentTime);
    XUngrabKeyboard(display, CurrentTime);
    XCloseDisplay(display);
    display_ = nullptr;
    grabbing_ = false;
}

void X11SelectionGrab::stop()
{
    quit_ = true;
    if (wakeWrite_ >= 0) {
        const char byte = 1;
        [[maybe_unused]] auto written = ::write(wakeWrite_, &byte, 1);
    }
    if (thread_.joinable())
        thread_.join();
    release();
    if (wakeRead_ >= 0)
        ::close(wakeRead_);
    if (wakeWrite_ >= 0)
        ::close(wakeWrite_);
    wakeRead_ = wakeWrite_ = -1;
}

X11SelectionGrab::Outcome X11SelectionGrab::decide(std::optional<Point>& pressed, const Event& event)
{
    Outcome outcome;
    switch (event.kind) {
    case Event::Kind::leftDown: pressed = event.at; break;
    case Event::Kind::leftUp:
        // Click and drag picks where the press was; a release whose press
        // came before the grab picks where it is.
        outcome.select = pressed.value_or(event.at);
        pressed.reset();
        break;
    case Event::Kind::rightUp:
    case Event::Kind::escape: outcome.cancel = true; break;
    case Event::Kind::rightDown: // swallowed; its release cancels
    case Event::Kind::otherKey: break;
    }
    return outcome;
}

void X11SelectionGrab::run()
{
    std::optional<Point> pressed;
    while (!quit_) {
        Display* display = nullptr;
        {
            std::lock_guard lock(mutex_);
            display = static_cast<Display*>(display_);
        }
        if (!display)
            return;
        if (XPending(display) == 0) {
            pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wakeRead_, POLLIN, 0}};
            ::poll(fds, 2, 100);
            if (quit_)
                return;
            if (steadyMillis() - lastBeat_ > static_cast<std::int64_t>(watchdogSeconds_ * 1000)) {
                // The interface thread stopped answering: never keep the
                // user's pointer and keyboard hostage.
                release();
                if (onReleasedByWatchdog)
                    onReleasedByWatchdog();
                return;
            }
            if (XPending(display) == 0)
                continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        std::optional<Event> seen;
        if (event.type == ButtonPress || event.type == ButtonRelease) {
            const Point at{event.xbutton.x_root, event.xbutton.y_root};
            const bool down = event.type == ButtonPress;
            if (event.xbutton.button == Button1)
                seen = Event{down ? Event::Kind::leftDown : Event::Kind::leftUp, at};
            else if (event.xbutton.button == Button3)
                seen = Event{down ? Event::Kind::rightDown : Event::Kind::rightUp, at};
        } else if (event.type == KeyPress) {
            seen = Event{XLookupKeysym(&event.xkey, 0) == XK_Escape ? Event::Kind::escape : Event::Kind::otherKey, {}};
        }
        if (!seen)
            continue;
        const Outcome outcome = decide(pressed, *seen);
        if (outcome.select && onSelect)
            onSelect(*outcome.select);
        if (outcome.cancel && onCancel)
            onCancel();
    }
}

} // namespace quorva
