#include "platform/LinuxPermissions.h"

#include <QProcess>
#include <chrono>
#include <thread>
#include <QString>
#include <QStringList>
#include <cstdlib>
#include <cstring>
#include <dbus/dbus.h>
#include <filesystem>
#include <memory>
#include <pulse/pulseaudio.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace quorva {
namespace {

constexpr int kBusTimeoutMs = 2000;

struct XcbConnection {
    xcb_connection_t* c = nullptr;
    XcbConnection()
    {
        // A busy server now and then drops a connection as it is made.
        for (int attempt = 0; attempt < 5; ++attempt) {
            c = xcb_connect(nullptr, nullptr);
            if (c && !xcb_connection_has_error(c))
                return;
            if (c)
                xcb_disconnect(c);
            c = nullptr;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~XcbConnection()
    {
        if (c)
            xcb_disconnect(c);
    }
    bool ok() const { return c && !xcb_connection_has_error(c); }
};

bool screenReadable()
{
    XcbConnection x;
    if (!x.ok())
        return false;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x.c)).data;
    auto* reply = xcb_get_image_reply(
        x.c, xcb_get_image(x.c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, 1, 1, ~0u), nullptr);
    const bool ok = reply != nullptr;
    std::free(reply);
    return ok;
}

bool hasExtension(xcb_connection_t* c, const char* name)
{
    auto* reply = xcb_query_extension_reply(
        c, xcb_query_extension(c, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const bool present = reply && reply->present;
    std::free(reply);
    return present;
}

bool inputReadable()
{
    XcbConnection x;
    if (!x.ok())
        return false;
    return hasExtension(x.c, "XInputExtension") || hasExtension(x.c, "RECORD");
}

// A private connection to the session bus, closed on every path.
struct SessionBus {
    DBusConnection* c = nullptr;
    SessionBus()
    {
        DBusError error;
        dbus_error_init(&error);
        c = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
        dbus_error_free(&error);
        if (c)
            dbus_connection_set_exit_on_disconnect(c, false);
    }
    ~SessionBus()
    {
        if (c) {
            dbus_connection_close(c);
            dbus_connection_unref(c);
        }
    }
};

struct Message {
    DBusMessage* m;
    explicit Message(DBusMessage* message) : m(message) {}
    ~Message()
    {
        if (m)
            dbus_message_unref(m);
    }
};

DBusMessage* a11yPropertyCall(const char* method)
{
    return dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", method);
}

std::optional<bool> accessibilityEnabled()
{
    SessionBus bus;
    if (!bus.c)
        return std::nullopt;
    Message call(a11yPropertyCall("Get"));
    const char* interface = "org.a11y.Status";
    const char* property = "IsEnabled";
    dbus_message_append_args(call.m, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property, DBUS_TYPE_INVALID);
    DBusError error;
    dbus_error_init(&error);
    Message reply(dbus_connection_send_with_reply_and_block(bus.c, call.m, kBusTimeoutMs, &error));
    dbus_error_free(&error);
    if (!reply.m)
        return std::nullopt;
    DBusMessageIter iter;
    if (!dbus_message_iter_init(reply.m, &iter) || dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_VARIANT)
        return std::nullopt;
    DBusMessageIter variant;
    dbus_message_iter_recurse(&iter, &variant);
    if (dbus_message_iter_get_arg_type(&variant) != DBUS_TYPE_BOOLEAN)
        return std::nullopt;
    dbus_bool_t value = false;
    dbus_message_iter_get_basic(&variant, &value);
    return value != 0;
}

bool enableAccessibility()
{
    SessionBus bus;
    if (!bus.c)
        return false;
    Message call(a11yPropertyCall("Set"));
    const char* interface = "org.a11y.Status";
    const char* property = "IsEnabled";
    DBusMessageIter iter;
    dbus_message_iter_init_append(call.m, &iter);
    dbus_message_iter_append_basic(&iter, DBUS_TYPE_STRING, &interface);
    dbus_message_iter_append_basic(&iter, DBUS_TYPE_STRING, &property);
    DBusMessageIter variant;
    dbus_message_iter_open_container(&iter, DBUS_TYPE_VARIANT, DBUS_TYPE_BOOLEAN_AS_STRING, &variant);
    dbus_bool_t on = true;
    dbus_message_iter_append_basic(&variant, DBUS_TYPE_BOOLEAN, &on);
    dbus_message_iter_close_container(&iter, &variant);
    DBusError error;
    dbus_error_init(&error);
    Message reply(dbus_connection_send_with_reply_and_block(bus.c, call.m, kBusTimeoutMs, &error));
    dbus_error_free(&error);
    return reply.m != nullptr;
}

// One turn of the sound server's loop that waits no later than `deadline`;
// false when the loop failed or the deadline passed.
bool iterateUntil(pa_mainloop* loop, std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
        return false;
    if (pa_mainloop_prepare(loop, int(std::min<std::int64_t>(left.count(), 100'000))) < 0)
        return false;
    if (pa_mainloop_poll(loop) < 0)
        return false;
    return pa_mainloop_dispatch(loop) >= 0;
}

} // namespace

std::optional<int> soundSourceCount(std::chrono::milliseconds deadline)
{
    // A server that accepts and never answers is given up on at the deadline.
    const auto giveUp = std::chrono::steady_clock::now() + deadline;
    std::unique_ptr<pa_mainloop, decltype(&pa_mainloop_free)> loop(pa_mainloop_new(), &pa_mainloop_free);
    if (!loop)
        return std::nullopt;
    std::unique_ptr<pa_context, decltype(&pa_context_unref)> context(
        pa_context_new(pa_mainloop_get_api(loop.get()), "Quorva permissions"), &pa_context_unref);
    if (!context || pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return std::nullopt;
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(context.get());
        if (state == PA_CONTEXT_READY)
            break;
        if (!PA_CONTEXT_IS_GOOD(state) || !iterateUntil(loop.get(), giveUp)) {
            pa_context_disconnect(context.get());
            return std::nullopt;
        }
    }
    struct Count {
        int sources = 0;
        bool done = false;
    } count;
    pa_operation* operation = pa_context_get_source_info_list(
        context.get(),
        [](pa_context*, const pa_source_info* info, int eol, void* data) {
            auto* c = static_cast<Count*>(data);
            if (eol != 0)
                c->done = true;
            else if (info)
                ++c->sources;
        },
        &count);
    if (!operation) {
        pa_context_disconnect(context.get());
        return std::nullopt;
    }
    bool answered = true;
    while (!count.done && pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
        if (!iterateUntil(loop.get(), giveUp)) {
            answered = false;
            break;
        }
    }
    pa_operation_cancel(operation);
    pa_operation_unref(operation);
    pa_context_disconnect(context.get());
    if (!answered && !count.done)
        return std::nullopt;
    return count.sources;
}

namespace {

bool defaultLaunch(const std::vector<std::string>& argv)
{
    if (argv.empty())
        return false;
    QStringList arguments;
    for (std::size_t i = 1; i < argv.size(); ++i)
        arguments << QString::fromStdString(argv[i]);
    return QProcess::startDetached(QString::fromStdString(argv[0]), arguments);
}

} // namespace

bool programOnPath(const std::string& name)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (name.find('/') != std::string::npos)
        return ::access(name.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    if (!path)
        return false;
    std::string paths(path);
    std::size_t start = 0;
    while (start <= paths.size()) {
        const std::size_t end = paths.find(':', start);
        const std::string folder = paths.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!folder.empty()) {
            const fs::path candidate = fs::path(folder) / name;
            if (fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0)
                return true;
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}

LinuxPermissions::LinuxPermissions(Launcher launcher)
    : launcher_(launcher ? std::move(launcher) : Launcher(&defaultLaunch))
{
}

PermissionStatus LinuxPermissions::status(PermissionKind kind)
{
    switch (kind) {
    case PermissionKind::screenRecording:
        return screenReadable() ? PermissionStatus::granted : PermissionStatus::notGranted;
    case PermissionKind::inputMonitoring:
        return inputReadable() ? PermissionStatus::granted : PermissionStatus::notGranted;
    case PermissionKind::accessibility:
        return accessibilityEnabled().value_or(false) ? PermissionStatus::granted : PermissionStatus::notGranted;
    case PermissionKind::microphone: {
        const auto sources = soundSourceCount();
        return sources && *sources > 0 ? PermissionStatus::granted : PermissionStatus::notGranted;
    }
    }
    return PermissionStatus::notGranted;
}

bool LinuxPermissions::request(PermissionKind kind)
{
    // Only the accessibility bus can be switched on from here; the others
    // are properties of the session and can only be read again.
    if (kind == PermissionKind::accessibility && status(kind) != PermissionStatus::granted)
        enableAccessibility();
    return status(kind) == PermissionStatus::granted;
}

std::vector<std::vector<std::string>> LinuxPermissions::settingsCommands(PermissionKind kind)
{
    switch (kind) {
    case PermissionKind::accessibility:
        return {{"gnome-control-center", "universal-access"}, {"systemsettings", "kcm_access"}};
    case PermissionKind::microphone:
        return {{"pavucontrol", "--tab=4"}, {"gnome-control-center", "sound"}, {"systemsettings", "kcm_pulseaudio"}};
    case PermissionKind::screenRecording:
    case PermissionKind::inputMonitoring:
        return {};
    }
    return {};
}

std::string LinuxPermissions::instruction(PermissionKind kind)
{
    switch (kind) {
    case PermissionKind::screenRecording:
        return "Quorva records the screen through the X display. Log in to an X11 session (on the login screen, "
               "choose a session “on Xorg”) and start Quorva there.";
    case PermissionKind::inputMonitoring:
        return "Quorva reads clicks and key presses through the X display’s input extensions. Log in to an X11 "
               "session and start Quorva there.";
    case PermissionKind::accessibility:
        return "Turn on assistive technologies: run “gsettings set org.gnome.desktop.interface "
               "toolkit-accessibility true”, then start the apps you want to record again.";
    case PermissionKind::microphone:
        return "Connect a microphone, then choose it as the input device in your sound settings.";
    }
    return {};
}

std::optional<std::string> LinuxPermissions::openSettings(PermissionKind kind)
{
    for (const auto& command : settingsCommands(kind)) {
        if (programOnPath(command.front()) && launcher_(command))
            return std::nullopt;
    }
    return instruction(kind);
}

} // namespace quorva
