#include "platform/X11CaptureConnection.h"
#include "platform/X11Windows.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <xcb/randr.h>

namespace quorva {

X11CaptureConnection::X11CaptureConnection(const std::optional<std::string>& displayName)
{
    int screenNumber = 0;
    // A server busy closing other clients now and then drops a new
    // connection at once; a few quick retries get through.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20 * attempt));
        connection_ = xcb_connect(displayName ? displayName->c_str() : nullptr, &screenNumber);
        if (connection_ && !xcb_connection_has_error(connection_))
            break;
        if (connection_)
            xcb_disconnect(connection_);
        connection_ = nullptr;
    }
    if (!connection_)
        throw CaptureError("Quorva couldn't connect to the display.");
    auto it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(connection_);
        throw CaptureError("Quorva couldn't connect to the display.");
    }
    screen_ = it.data;
    root_ = screen_->root;
}

X11CaptureConnection::~X11CaptureConnection()
{
    if (connection_)
        xcb_disconnect(connection_);
}

xcb_atom_t X11CaptureConnection::atom(const char* name)
{
    if (auto known = atoms_.find(name); known != atoms_.end())
        return known->second;
    auto reply = xcbReply(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    if (value != XCB_ATOM_NONE)
        atoms_[name] = value;
    return value;
}

std::vector<ShareableDisplay> X11CaptureConnection::displays()
{
    std::vector<ShareableDisplay> out;
    auto reply = xcbReply(xcb_randr_get_monitors_reply(connection_, xcb_randr_get_monitors(connection_, root_, 1),
                                                       nullptr));
    if (reply) {
        for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem;
             xcb_randr_monitor_info_next(&it)) {
            const xcb_randr_monitor_info_t* m = it.data;
            const xcb_randr_output_t* outputs = xcb_randr_monitor_info_outputs(m);
            const std::uint32_t id = xcb_randr_monitor_info_outputs_length(m) > 0 ? static_cast<std::uint32_t>(outputs[0])
                                                                                : static_cast<std::uint32_t>(m->name);
            ShareableDisplay display{id, {double(m->x), double(m->y), double(m->width), double(m->height)}, 1};
            if (m->primary)
                out.insert(out.begin(), display);
            else
                out.push_back(display);
        }
    }
    if (out.empty())
        out.push_back({root_, {0, 0, double(screen_->width_in_pixels), double(screen_->height_in_pixels)}, 1});
    return out;
}

xcb_window_t X11CaptureConnection::findClient(xcb_window_t frame)
{
    const xcb_atom_t wmState = atom("WM_STATE");
    auto hasState = [&](xcb_window_t w) {
        auto r = xcbReply(xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, w, wmState, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr));
        return r && r->type != XCB_ATOM_NONE;
    };
    if (hasState(frame))
        return frame;
    auto tree = xcbReply(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, frame), nullptr));
    if (tree) {
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = xcb_query_tree_children_length(tree.get()) - 1; i >= 0; --i)
            if (hasState(children[i]))
                return children[i];
    }
    return frame;
}

namespace {

std::string propertyText(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type)
{
    auto r = xcbReply(xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, type, 0, 1024), nullptr));
    if (!r || r->format != 8)
        return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(r.get())),
                       static_cast<std::size_t>(xcb_get_property_value_length(r.get())));
}

} // namespace

std::optional<ShareableApplication> X11CaptureConnection::ownerOf(xcb_window_t client)
{
    ShareableApplication app;
    auto pid = xcbReply(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, client, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 0, 1), nullptr));
    if (pid && pid->format == 32 && xcb_get_property_value_length(pid.get()) == 4)
        app.processID = *static_cast<const std::uint32_t*>(xcb_get_property_value(pid.get()));
    const std::string wmClass = propertyText(connection_, client, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
    // WM_CLASS holds the instance name and the class name, each ending in NUL.
    const auto split = wmClass.find('\0');
    const std::string instance = wmClass.substr(0, split);
    std::string className = split == std::string::npos ? wmClass : wmClass.substr(split + 1);
    if (!className.empty() && className.back() == '\0')
        className.pop_back();
    if (className.empty())
        className = instance;
    // A GTK application names its desktop file on its windows. Otherwise the
    // desktop file is found as the window list finds it (by name, else by
    // its StartupWMClass), so that what the picker chose and what the
    // recorded elements belong to are named alike (xterm's class XTerm is
    // debian-xterm's, konsole's is org.kde.konsole's).
    const std::string applicationID = propertyText(connection_, client, atom("_GTK_APPLICATION_ID"), atom("UTF8_STRING"));
    if (auto entry = desktopEntryForApplicationID(applicationID))
        app.bundleID = entry->id;
    else if (auto byClass = desktopEntryForWindowClass(instance, className))
        app.bundleID = byClass->id;
    else
        app.bundleID = className;
    if (app.processID == 0 && app.bundleID.empty())
        return std::nullopt;
    return app;
}

std::vector<X11CaptureConnection::TopLevel> X11CaptureConnection::topLevels()
{
    std::vector<TopLevel> out;
    auto tree = xcbReply(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr));
    if (!tree)
        return out;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    std::vector<xcb_get_window_attributes_cookie_t> attributes(static_cast<std::size_t>(count));
    std::vector<xcb_get_geometry_cookie_t> geometry(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        attributes[i] = xcb_get_window_attributes(connection_, children[i]);
        geometry[i] = xcb_get_geometry(connection_, children[i]);
    }
    for (int i = 0; i < count; ++i) {
        auto a = xcbReply(xcb_get_window_attributes_reply(connection_, attributes[i], nullptr));
        auto g = xcbReply(xcb_get_geometry_reply(connection_, geometry[i], nullptr));
        if (!a || !g || a->map_state != XCB_MAP_STATE_VIEWABLE || a->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
            continue;
        TopLevel top;
        top.frame = children[i];
        top.bounds = {double(g->x), double(g->y), double(g->width + 2 * g->border_width),
                      double(g->height + 2 * g->border_width)};
        out.push_back(top);
    }
    // Forget windows that are gone, so that a reused window id is looked up afresh.
    std::erase_if(clients_, [&](const auto& entry) {
        return std::find(children, children + count, entry.first) == children + count;
    });
    std::erase_if(owners_, [&](const auto& entry) {
        return std::none_of(clients_.begin(), clients_.end(), [&](const auto& c) { return c.second == entry.first; });
    });
    for (auto& top : out) {
        auto client = clients_.find(top.frame);
        if (client == clients_.end())
            client = clients_.emplace(top.frame, findClient(top.frame)).first;
        top.client = client->second;
        auto owner = owners_.find(top.client);
        if (owner == owners_.end())
            owner = owners_.emplace(top.client, ownerOf(top.client)).first;
        top.owner = owner->second;
    }
    return out;
}

bool ownedByAny(const std::optional<ShareableApplication>& owner, const std::vector<ShareableApplication>& applications)
{
    if (!owner)
        return false;
    return std::any_of(applications.begin(), applications.end(), [&](const ShareableApplication& app) {
        return (owner->processID != 0 && owner->processID == app.processID)
               || (!owner->bundleID.empty() && owner->bundleID == app.bundleID);
    });
}

} // namespace quorva
