#include "platform/FocusSignalStamps.h"

#include "model/Logger.h"
#include "platform/ControlChanges.h"
#include "platform/ToldNames.h"
#include "platform/AtspiAccessibility.h"
#include "platform/UptimeClock.h"

#include <dbus/dbus.h>
#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

namespace quorva {
namespace {

constexpr std::size_t kMostStamps = 512;

// The first two arguments of a StateChanged signal: whether it tells
// `state` (or one whose name starts so) is now set.
bool gains(DBusMessage* message, const char* state)
{
    DBusMessageIter args;
    if (!dbus_message_iter_init(message, &args) || dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_STRING)
        return false;
    const char* told = nullptr;
    dbus_message_iter_get_basic(&args, &told);
    if (!told || std::strncmp(told, state, std::strlen(state)) != 0 || !dbus_message_iter_next(&args)
        || dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_INT32)
        return false;
    dbus_int32_t detail = 0;
    dbus_message_iter_get_basic(&args, &detail);
    return detail == 1;
}

// A check box's, radio button's or switch's on or off ("checked"), a toggle
// button's ("pressed": GTK 4, and pages' toggle buttons), or a value changed.
bool changesControl(DBusMessage* message)
{
    const bool state = dbus_message_is_signal(message, "org.a11y.atspi.Event.Object", "StateChanged");
    if (!state && !dbus_message_is_signal(message, "org.a11y.atspi.Event.Object", "PropertyChange"))
        return false;
    DBusMessageIter args;
    if (!dbus_message_iter_init(message, &args) || dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_STRING)
        return false;
    const char* name = nullptr;
    dbus_message_iter_get_basic(&args, &name);
    if (!name)
        return false;
    if (!state)
        return std::strcmp(name, "accessible-value") == 0;
    return std::strcmp(name, "checked") == 0 || std::strcmp(name, "pressed") == 0;
}

// Whether a check box, switch or toggle button was told turned on (true)
// or off (false); none for another change (a value).
std::optional<bool> toldOn(DBusMessage* message)
{
    if (!dbus_message_is_signal(message, "org.a11y.atspi.Event.Object", "StateChanged"))
        return std::nullopt;
    DBusMessageIter args;
    if (!dbus_message_iter_init(message, &args) || dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_STRING)
        return std::nullopt;
    const char* name = nullptr;
    dbus_message_iter_get_basic(&args, &name);
    if (!name || (std::strcmp(name, "checked") != 0 && std::strcmp(name, "pressed") != 0) || !dbus_message_iter_next(&args)
        || dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_INT32)
        return std::nullopt;
    dbus_int32_t detail = 0;
    dbus_message_iter_get_basic(&args, &detail);
    return detail == 1;
}

// The name an object was told it took (a PropertyChange of
// "accessible-name", the name in its fourth argument), if the signal is one.
std::optional<std::string> toldName(DBusMessage* message)
{
    if (!dbus_message_is_signal(message, "org.a11y.atspi.Event.Object", "PropertyChange"))
        return std::nullopt;
    DBusMessageIter args;
    if (!dbus_message_iter_init(message, &args) || dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_STRING)
        return std::nullopt;
    const char* property = nullptr;
    dbus_message_iter_get_basic(&args, &property);
    if (!property || std::strcmp(property, "accessible-name") != 0)
        return std::nullopt;
    for (int skipped = 0; skipped < 3; ++skipped)
        if (!dbus_message_iter_next(&args))
            return std::nullopt;
    if (dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_VARIANT)
        return std::nullopt;
    DBusMessageIter value;
    dbus_message_iter_recurse(&args, &value);
    if (dbus_message_iter_get_arg_type(&value) != DBUS_TYPE_STRING)
        return std::nullopt;
    const char* name = nullptr;
    dbus_message_iter_get_basic(&value, &name);
    return std::string(name ? name : "");
}

void watch(FocusSignalStamps* stamps)
{
    pthread_setname_np(pthread_self(), "quorva.a11y.time");
    const std::string address = accessibilityBusAddress(5.0, true); // the bus libatspi listens on
    if (address.empty())
        return;
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* bus = dbus_connection_open_private(address.c_str(), &error);
    if (!bus || !dbus_bus_register(bus, &error)) {
        Logger("Accessibility").notice("focus signals are timed when handled: {}", error.message ? error.message : "no bus");
        dbus_error_free(&error);
        if (bus) {
            dbus_connection_close(bus);
            dbus_connection_unref(bus);
        }
        return;
    }
    dbus_connection_set_exit_on_disconnect(bus, false);
    // The signals the accessibility thread listens to for the focus, and
    // those that tell a control changed its state, its name or its text, or
    // a list marked an option.
    for (const char* rule : {"type='signal',interface='org.a11y.atspi.Event.Object',member='StateChanged',arg0='focused'",
                             "type='signal',interface='org.a11y.atspi.Event.Focus'",
                             "type='signal',interface='org.a11y.atspi.Event.Window',member='Activate'",
                             "type='signal',interface='org.a11y.atspi.Event.Object',member='StateChanged',arg0='checked'",
                             "type='signal',interface='org.a11y.atspi.Event.Object',member='StateChanged',arg0='pressed'",
                             "type='signal',interface='org.a11y.atspi.Event.Object',member='PropertyChange',arg0='accessible-value'",
                             "type='signal',interface='org.a11y.atspi.Event.Object',member='PropertyChange',arg0='accessible-name'",
                             "type='signal',interface='org.a11y.atspi.Event.Object',member='TextChanged'",
                             "type='signal',interface='org.a11y.atspi.Event.Object',member='StateChanged',arg0='selected'"})
        dbus_bus_add_match(bus, rule, nullptr);
    dbus_connection_flush(bus);
    stamps->setListening(true);
    while (dbus_connection_read_write(bus, -1)) {
        while (DBusMessage* message = dbus_connection_pop_message(bus)) {
            const double now = hostUptimeSeconds();
            if (dbus_message_get_type(message) == DBUS_MESSAGE_TYPE_SIGNAL) {
                const char* sender = dbus_message_get_sender(message);
                const char* path = dbus_message_get_path(message);
                const bool stateChange = dbus_message_is_signal(message, "org.a11y.atspi.Event.Object", "StateChanged");
                // Only the focus signals: the bus also tells this connection
                // of its own name, a signal no handler will ever take.
                const char* interface = dbus_message_get_interface(message);
                const bool focusSignal = stateChange ? gains(message, "focused")
                                                     : interface && (std::strcmp(interface, "org.a11y.atspi.Event.Focus") == 0
                                                                     || dbus_message_is_signal(message, "org.a11y.atspi.Event.Window", "Activate"));
                if (sender && path && focusSignal)
                    stamps->note(sender, path, now);
                else if (sender && path && changesControl(message))
                    controlChanges().note(std::string(sender) + path, now, toldOn(message));
                else if (sender && path && stateChange && gains(message, "selected"))
                    selectedOptions().note(std::string(sender) + path, now);
                else if (sender && path && dbus_message_is_signal(message, "org.a11y.atspi.Event.Object", "TextChanged"))
                    textChanges().note(std::string(sender) + path, now);
                else if (auto name = sender && path ? toldName(message) : std::nullopt)
                    toldNames().note(std::string(sender) + path, now, std::move(*name));
            }
            dbus_message_unref(message);
        }
    }
    stamps->setListening(false);
    Logger("Accessibility").notice("the accessibility bus closed: focus signals are timed when handled");
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
}

} // namespace

void FocusSignalStamps::note(const std::string& sender, const std::string& path, double time)
{
    std::lock_guard lock(mutex_);
    // The signal this stamp stands for may have been handled already (the
    // watch's thread ran late): it is no longer waiting.
    const auto handled = std::find_if(unstamped_.begin(), unstamped_.end(), [&](const Stamp& signal) {
        return signal.sender == sender && signal.path == path;
    });
    if (handled != unstamped_.end()) {
        unstamped_.erase(handled);
        return;
    }
    stamps_.push_back({sender, path, time});
    while (stamps_.size() > kMostStamps)
        stamps_.pop_front();
}

double FocusSignalStamps::arrival(const std::string& sender, const std::string& path, double handled, double maxAge)
{
    std::lock_guard lock(mutex_);
    // Stamps too old to belong to any signal still to be handled go.
    while (!stamps_.empty() && stamps_.front().time < handled - maxAge)
        stamps_.pop_front();
    const auto it = std::find_if(stamps_.begin(), stamps_.end(), [&](const Stamp& stamp) {
        return stamp.time <= handled && stamp.sender == sender && stamp.path == path;
    });
    if (it == stamps_.end()) {
        // Its stamp, when it comes, is used up by this signal (one stamped
        // after the handling is left for the later signal it stands for).
        const bool laterStamp = std::any_of(stamps_.begin(), stamps_.end(), [&](const Stamp& stamp) {
            return stamp.sender == sender && stamp.path == path;
        });
        if (laterStamp)
            return handled;
        while (!unstamped_.empty() && unstamped_.front().time < handled - maxAge)
            unstamped_.pop_front();
        unstamped_.push_back({sender, path, handled});
        while (unstamped_.size() > kMostStamps)
            unstamped_.pop_front();
        return handled;
    }
    const double time = it->time;
    stamps_.erase(stamps_.begin(), std::next(it));
    return time;
}

double FocusSignalStamps::latest()
{
    std::lock_guard lock(mutex_);
    return stamps_.empty() ? -1 : stamps_.back().time;
}

std::optional<double> FocusSignalStamps::earliestSince(double since)
{
    std::lock_guard lock(mutex_);
    for (const Stamp& stamp : stamps_)
        if (stamp.time >= since)
            return stamp.time;
    return std::nullopt;
}

FocusSignalStamps& focusSignalStamps()
{
    // Never destroyed: the watch may be waiting on the bus when the process ends.
    static FocusSignalStamps* stamps = [] {
        auto* made = new FocusSignalStamps;
        std::thread(watch, made).detach();
        return made;
    }();
    return *stamps;
}

} // namespace quorva
