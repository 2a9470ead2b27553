#include "platform/X11ActivationObserver.h"

#include "platform/X11Windows.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace quorva {

X11ActivationObserver::X11ActivationObserver(Callback onActivated, bool reportCurrent, std::string displayName)
    : onActivated_(std::move(onActivated))
{
    connection_ = xcb_connect(displayName.empty() ? nullptr : displayName.c_str(), nullptr);
    if (!connection_ || xcb_connection_has_error(connection_)) {
        // No X display: nothing to follow.
        if (connection_)
            xcb_disconnect(connection_);
        connection_ = nullptr;
        return;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    if (!screen)
        return;
    const char* name = "_NET_ACTIVE_WINDOW";
    if (auto* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, std::uint16_t(std::strlen(name)), name), nullptr)) {
        activeAtom_ = reply->atom;
        std::free(reply);
    }
    // Other clients may listen on the root too; event masks of different
    // clients don't interfere.
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection_, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_);
    windows_ = std::make_unique<X11Windows>(displayName);
    notifier_ = new QSocketNotifier(xcb_get_file_descriptor(connection_), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { readEvents(); });
    if (reportCurrent)
        report();
}

X11ActivationObserver::~X11ActivationObserver()
{
    delete notifier_;
    notifier_ = nullptr;
    if (connection_)
        xcb_disconnect(connection_);
}

void X11ActivationObserver::readEvents()
{
    bool changed = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
            reinterpret_cast<xcb_property_notify_event_t*>(event)->atom == activeAtom_)
            changed = true;
        std::free(event);
    }
    if (xcb_connection_has_error(connection_)) {
        // The display went away: stop listening.
        notifier_->setEnabled(false);
        return;
    }
    if (changed)
        report();
}

void X11ActivationObserver::report()
{
    if (onActivated_)
        onActivated_(windows_ ? windows_->focusedProcess() : std::nullopt);
}

} // namespace quorva
