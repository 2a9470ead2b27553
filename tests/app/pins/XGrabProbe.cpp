#include "XGrabProbe.h"

#include <X11/Xlib.h>

namespace quorva::test {

bool anotherClientCanGrab()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const Window root = DefaultRootWindow(display);
    const int pointer =
        XGrabPointer(display, root, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
    const int keyboard = XGrabKeyboard(display, root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    XUngrabPointer(display, CurrentTime);
    XUngrabKeyboard(display, CurrentTime);
    XCloseDisplay(display);
    return pointer == GrabSuccess && keyboard == GrabSuccess;
}

PointerHolder::PointerHolder()
{
    Display* display = XOpenDisplay(nullptr);
    display_ = display;
    if (!display)
        return;
    holds_ = XGrabPointer(display, DefaultRootWindow(display), False, ButtonPressMask, GrabModeAsync, GrabModeAsync,
                          None, None, CurrentTime)
             == GrabSuccess;
    XSync(display, False);
}

PointerHolder::~PointerHolder() { release(); }

void PointerHolder::release()
{
    if (!display_)
        return;
    auto* display = static_cast<Display*>(display_);
    XUngrabPointer(display, CurrentTime);
    XCloseDisplay(display);
    display_ = nullptr;
    holds_ = false;
}

} // namespace quorva::test
