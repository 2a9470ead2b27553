// Follows the application in front: the window manager announces each change
// of the active window on the root window, and the window's process names
// the application.

#include "app/wiring/LinuxServices.h"

#include "platform/X11Windows.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace quorva {

namespace {

class ActiveWindowWatcher final : public QObject {
public:
    explicit ActiveWindowWatcher(std::function<void(std::optional<std::string>)> onChange)
        : onChange_(std::move(onChange))
    {
        connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection_)) {
            // No X display (or no window manager to ask): nothing to follow.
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
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(connection_, screen->root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_);
        notifier_ = new QSocketNotifier(xcb_get_file_descriptor(connection_), QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] { readEvents(); });
        report();
    }

    ~ActiveWindowWatcher() override
    {
        delete notifier_;
        if (connection_)
            xcb_disconnect(connection_);
    }

private:
    void readEvents()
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

    void report()
    {
        // Our own windows coming forward never count as another application.
        const auto process = windows_.focusedProcess();
        if (!process || *process == std::int64_t(::getpid()))
            return;
        auto application = windows_.application(*process).bundleID;
        if (reported_ && application == last_)
            return;
        reported_ = true;
        last_ = application;
        onChange_(std::move(application));
    }

    std::function<void(std::optional<std::string>)> onChange_;
    xcb_connection_t* connection_ = nullptr;
    xcb_atom_t activeAtom_ = XCB_ATOM_NONE;
    QSocketNotifier* notifier_ = nullptr;
    X11Windows windows_;
    std::optional<std::string> last_;
    bool reported_ = false;
};

} // namespace

std::unique_ptr<QObject> makeActiveApplicationWatcher(std::function<void(std::optional<std::string>)> onChange)
{
    return std::make_unique<ActiveWindowWatcher>(std::move(onChange));
}

} // namespace quorva
