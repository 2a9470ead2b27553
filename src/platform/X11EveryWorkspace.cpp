#include "platform/X11EveryWorkspace.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace quorva {

namespace {

constexpr std::uint32_t kAllWorkspaces = 0xFFFFFFFF;
constexpr std::uint32_t kAddState = 1;
constexpr std::uint32_t kFromApplication = 1; // the source indication of a request

xcb_connection_t* ownConnection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return found;
}

struct Atoms {
    xcb_atom_t desktop, state, sticky, above;
    bool ready() const { return desktop && state && sticky && above; }
};

Atoms atoms(xcb_connection_t* connection)
{
    return {atom(connection, "_NET_WM_DESKTOP"), atom(connection, "_NET_WM_STATE"),
            atom(connection, "_NET_WM_STATE_STICKY"), atom(connection, "_NET_WM_STATE_ABOVE")};
}

xcb_window_t rootOf(xcb_connection_t* connection, std::uint32_t window)
{
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    const xcb_window_t root = geometry ? geometry->root : 0;
    std::free(geometry);
    return root;
}

void sendToRoot(xcb_connection_t* connection, xcb_window_t root, std::uint32_t window, xcb_atom_t type,
                std::uint32_t d0, std::uint32_t d1, std::uint32_t d2, std::uint32_t d3)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    event.data.data32[0] = d0;
    event.data.data32[1] = d1;
    event.data.data32[2] = d2;
    event.data.data32[3] = d3;
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

} // namespace

void markForEveryWorkspace(std::uint32_t window)
{
    xcb_connection_t* connection = ownConnection();
    if (!connection || !window)
        return;
    const Atoms a = atoms(connection);
    if (!a.ready())
        return;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, a.desktop, XCB_ATOM_CARDINAL, 32, 1, &kAllWorkspaces);
    // The states set so far (the toolkit's own) stay; these two are added.
    std::vector<xcb_atom_t> states;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, a.state, XCB_ATOM_ATOM, 0, 64), nullptr);
    if (reply && reply->type == XCB_ATOM_ATOM && reply->format == 32) {
        const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        states.assign(values, values + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    for (xcb_atom_t wanted : {a.sticky, a.above})
        if (std::find(states.begin(), states.end(), wanted) == states.end())
            states.push_back(wanted);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, a.state, XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(states.size()), states.data());
    xcb_flush(connection);
}

void askForEveryWorkspace(std::uint32_t window)
{
    xcb_connection_t* connection = ownConnection();
    if (!connection || !window)
        return;
    const Atoms a = atoms(connection);
    const xcb_window_t root = rootOf(connection, window);
    if (!a.ready() || !root)
        return;
    sendToRoot(connection, root, window, a.desktop, kAllWorkspaces, kFromApplication, 0, 0);
    sendToRoot(connection, root, window, a.state, kAddState, a.sticky, a.above, kFromApplication);
    xcb_flush(connection);
}

} // namespace quorva
