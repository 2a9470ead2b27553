#include "platform/X11Windows.h"

#include "platform/SandboxedApps.h"

#include <xcb/res.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace quorva {
namespace {

template <typename T>
struct WindowsReply {
    T* value = nullptr;
    explicit WindowsReply(T* v) : value(v) {}
    ~WindowsReply() { std::free(value); }
    WindowsReply(const WindowsReply&) = delete;
    WindowsReply& operator=(const WindowsReply&) = delete;
    T* operator->() const { return value; }
    explicit operator bool() const { return value != nullptr; }
};

std::string lowered(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::vector<std::filesystem::path> applicationFolders()
{
    std::vector<std::filesystem::path> folders;
    if (const char* home = std::getenv("XDG_DATA_HOME"); home && *home)
        folders.emplace_back(std::filesystem::path(home) / "applications");
    else if (const char* h = std::getenv("HOME"); h && *h)
        folders.emplace_back(std::filesystem::path(h) / ".local/share/applications");
    std::string dirs = "/usr/local/share:/usr/share";
    if (const char* d = std::getenv("XDG_DATA_DIRS"); d && *d)
        dirs = d;
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const std::size_t end = dirs.find(':', start);
        const std::string part = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!part.empty())
            folders.emplace_back(std::filesystem::path(part) / "applications");
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return folders;
}

// Whether a name another program gave (a window class, an application id)
// can name a file in an applications folder without reaching elsewhere.
bool plainFileName(const std::string& name)
{
    if (name.empty() || name.size() > 255 || name.front() == '.')
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
    });
}

// Reads Name= and StartupWMClass= of the [Desktop Entry] group, and its
// Categories= when asked.
void readDesktopFile(const std::filesystem::path& file, std::optional<std::string>& name,
                     std::optional<std::string>& wmClass, std::optional<std::string>* categories = nullptr)
{
    std::ifstream in(file);
    std::string line;
    bool inEntry = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.front() == '[') {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry)
            continue;
        if (line.rfind("Name=", 0) == 0 && !name)
            name = line.substr(5);
        else if (line.rfind("StartupWMClass=", 0) == 0)
            wmClass = line.substr(15);
        else if (categories && line.rfind("Categories=", 0) == 0)
            *categories = line.substr(11);
    }
}

} // namespace

std::optional<DesktopEntry> desktopEntryForWindowClass(const std::string& instance, const std::string& windowClass)
{
    const auto folders = applicationFolders();
    const std::vector<std::string> candidates{windowClass, lowered(windowClass), instance, lowered(instance)};
    std::error_code ec;
    for (const auto& candidate : candidates) {
        if (!plainFileName(candidate))
            continue;
        for (const auto& folder : folders) {
            const auto file = folder / (candidate + ".desktop");
            if (std::filesystem::is_regular_file(file, ec)) {
                std::optional<std::string> name, wmClass;
                readDesktopFile(file, name, wmClass);
                return DesktopEntry{candidate, name};
            }
        }
    }
    for (const auto& folder : folders) {
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            if (it->path().extension() != ".desktop")
                continue;
            std::optional<std::string> name, wmClass;
            readDesktopFile(it->path(), name, wmClass);
            if (wmClass && (*wmClass == windowClass || *wmClass == instance))
                return DesktopEntry{it->path().stem().string(), name};
        }
    }
    return std::nullopt;
}

std::optional<DesktopEntry> desktopEntryForApplicationID(const std::string& id)
{
    if (!plainFileName(id))
        return std::nullopt;
    std::error_code ec;
    for (const auto& folder : applicationFolders()) {
        const auto file = folder / (id + ".desktop");
        if (std::filesystem::is_regular_file(file, ec)) {
            std::optional<std::string> name, wmClass;
            readDesktopFile(file, name, wmClass);
            return DesktopEntry{id, name};
        }
    }
    return std::nullopt;
}

bool desktopEntryIsTerminalEmulator(const std::string& id)
{
    if (!plainFileName(id))
        return false;
    std::error_code ec;
    for (const auto& folder : applicationFolders()) {
        const auto file = folder / (id + ".desktop");
        if (!std::filesystem::is_regular_file(file, ec))
            continue;
        std::optional<std::string> name, wmClass, categories;
        readDesktopFile(file, name, wmClass, &categories);
        if (!categories)
            return false;
        // A list of categories, each followed by ";".
        const std::string list = ";" + *categories + ";";
        return list.find(";TerminalEmulator;") != std::string::npos;
    }
    return false;
}

std::optional<std::string> desktopEntryName(const std::string& id)
{
    if (auto entry = desktopEntryForApplicationID(id))
        return entry->name;
    return std::nullopt;
}

struct X11Windows::Top {
    std::uint32_t window = 0; // child of the root (a frame under a window manager)
    ScreenRect bounds;
    bool overrideRedirect = false;
};

X11Windows::X11Windows(std::string displayName, std::filesystem::path procRoot) : procRoot_(std::move(procRoot))
{
    xcb_connection_t* c = xcb_connect(displayName.empty() ? nullptr : displayName.c_str(), nullptr);
    if (!c || xcb_connection_has_error(c)) {
        if (c)
            xcb_disconnect(c);
        return;
    }
    connection_ = c;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // A request of an extension the server lacks would close the connection.
    const xcb_query_extension_reply_t* res = xcb_get_extension_data(c, &xcb_res_id);
    resReady_ = res && res->present;
}

X11Windows::~X11Windows()
{
    if (connection_)
        xcb_disconnect(connection_);
}

std::uint32_t X11Windows::atom(const char* name)
{
    if (auto it = atoms_.find(name); it != atoms_.end())
        return it->second;
    WindowsReply reply(xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, std::strlen(name), name), nullptr));
    const std::uint32_t value = reply ? reply->atom : 0;
    atoms_[name] = value;
    return value;
}

std::optional<std::string> X11Windows::textProperty(std::uint32_t window, std::uint32_t property, std::uint32_t type)
{
    WindowsReply reply(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, property, type, 0, 1024), nullptr));
    if (!reply || reply->format != 8)
        return std::nullopt;
    const int length = xcb_get_property_value_length(reply.value);
    if (length <= 0)
        return std::nullopt;
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.value)), static_cast<std::size_t>(length));
}

std::optional<std::int64_t> X11Windows::clientProcessOf(std::uint32_t window)
{
    std::lock_guard lock(mutex_);
    if (!connection_ || !resReady_)
        return std::nullopt;
    xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    WindowsReply reply(xcb_res_query_client_ids_reply(connection_, xcb_res_query_client_ids(connection_, 1, &spec), nullptr));
    if (!reply)
        return std::nullopt; // no X-Resource extension, or the window is gone
    for (auto it = xcb_res_query_client_ids_ids_iterator(reply.value); it.rem > 0; xcb_res_client_id_value_next(&it)) {
        if (!(it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID))
            continue;
        if (xcb_res_client_id_value_value_length(it.data) >= 1)
            return *xcb_res_client_id_value_value(it.data);
    }
    return std::nullopt; // a client over the network
}

std::optional<std::int64_t> X11Windows::processOf(std::uint32_t window, int depth)
{
    WindowsReply reply(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 0, 1), nullptr));
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply.value) >= 4) {
        const std::int64_t claimed = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.value));
        // A sandboxed client claims a pid of its sandbox's numbering, which
        // here may name any other process: the server knows its real one.
        const auto client = clientProcessOf(window);
        return windowProcess(claimed, client, client && *client != claimed && flatpakAppID(*client, procRoot_));
    }
    // An application's own window that claims no pid (GTK claims none in a
    // sandbox with a numbering of its own): a sandboxed client is known by
    // the server's record of it. A frame or a helper window names no class,
    // or only empty names ("\0\0").
    if (const auto windowClass = textProperty(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
        windowClass && windowClass->find_first_not_of('\0') != std::string::npos) {
        const auto client = clientProcessOf(window);
        if (auto process = windowProcess(std::nullopt, client, client && flatpakAppID(*client, procRoot_)))
            return process;
    }
    if (depth <= 0)
        return std::nullopt;
    WindowsReply tree(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr));
    if (!tree)
        return std::nullopt;
    const xcb_window_t* children = xcb_query_tree_children(tree.value);
    const int count = xcb_query_tree_children_length(tree.value);
    for (int i = count - 1; i >= 0; --i) {
        if (auto pid = processOf(children[i], depth - 1))
            return pid;
    }
    return std::nullopt;
}

std::vector<X11Windows::Top> X11Windows::topLevels()
{
    std::vector<Top> tops;
    WindowsReply tree(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr));
    if (!tree)
        return tops;
    const xcb_window_t* children = xcb_query_tree_children(tree.value);
    const int count = xcb_query_tree_children_length(tree.value);
    // The root's children come bottom to top; ask for all attributes and
    // geometries at once, then read the replies.
    std::vector<xcb_get_window_attributes_cookie_t> attributes;
    std::vector<xcb_get_geometry_cookie_t> geometries;
    for (int i = 0; i < count; ++i) {
        attributes.push_back(xcb_get_window_attributes(connection_, children[i]));
        geometries.push_back(xcb_get_geometry(connection_, children[i]));
    }
    for (int i = 0; i < count; ++i) {
        WindowsReply attr(xcb_get_window_attributes_reply(connection_, attributes[i], nullptr));
        WindowsReply geometry(xcb_get_geometry_reply(connection_, geometries[i], nullptr));
        if (!attr || !geometry || attr->map_state != XCB_MAP_STATE_VIEWABLE || attr->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
            continue;
        Top top;
        top.window = children[i];
        top.bounds = {static_cast<double>(geometry->x), static_cast<double>(geometry->y),
                      static_cast<double>(geometry->width), static_cast<double>(geometry->height)};
        top.overrideRedirect = attr->override_redirect != 0;
        tops.push_back(top);
    }
    std::reverse(tops.begin(), tops.end());
    return tops;
}

std::vector<WindowListEntry> X11Windows::onScreenWindows()
{
    std::lock_guard lock(mutex_);
    std::vector<WindowListEntry> entries;
    if (!connection_)
        return entries;
    const std::uint32_t typeAtom = atom("_NET_WM_WINDOW_TYPE");
    const std::uint32_t desktopType = atom("_NET_WM_WINDOW_TYPE_DESKTOP");
    const std::uint32_t dockType = atom("_NET_WM_WINDOW_TYPE_DOCK");
    for (const Top& top : topLevels()) {
        WindowListEntry entry;
        entry.bounds = top.bounds;
        int layer = top.overrideRedirect ? 101 : 0;
        // Name and type live on the client window (the frame's child under a window manager).
        std::uint32_t client = top.window;
        if (!textProperty(client, atom("WM_CLASS"), XCB_ATOM_STRING)) {
            WindowsReply tree(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, top.window), nullptr));
            if (tree) {
                const xcb_window_t* children = xcb_query_tree_children(tree.value);
                for (int i = xcb_query_tree_children_length(tree.value) - 1; i >= 0; --i) {
                    if (textProperty(children[i], atom("WM_CLASS"), XCB_ATOM_STRING)) {
                        client = children[i];
                        break;
                    }
                }
            }
        }
        WindowsReply type(xcb_get_property_reply(connection_, xcb_get_property(connection_, 0, client, typeAtom, XCB_ATOM_ATOM, 0, 8), nullptr));
        bool isDesktop = false;
        if (type && type->format == 32) {
            const auto* atoms = static_cast<const std::uint32_t*>(xcb_get_property_value(type.value));
            const int n = xcb_get_property_value_length(type.value) / 4;
            for (int i = 0; i < n; ++i) {
                if (atoms[i] == desktopType)
                    isDesktop = true;
                else if (atoms[i] == dockType && layer == 0)
                    layer = 20;
            }
        }
        if (isDesktop)
            continue;
        entry.layer = layer;
        entry.name = textProperty(client, atom("_NET_WM_NAME"), atom("UTF8_STRING"));
        if (!entry.name)
            entry.name = textProperty(client, XCB_ATOM_WM_NAME, XCB_ATOM_ANY);
        entry.ownerProcessID = processOf(top.window, 2);
        if (entry.ownerProcessID) {
            entry.ownerName = application(*entry.ownerProcessID).name;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::optional<X11Windows::Hit> X11Windows::windowAt(double x, double y)
{
    std::lock_guard lock(mutex_);
    if (!connection_)
        return std::nullopt;
    for (const Top& top : topLevels()) {
        if (!top.bounds.contains(x, y) || !takesInputAt(top, x, y))
            continue;
        auto pid = processOf(top.window, 2);
        if (!pid)
            return std::nullopt; // a window without a known process hides what lies below it
        Hit hit{*pid, top.bounds, top.bounds, top.window, std::nullopt, top.overrideRedirect};
        const std::uint32_t client = clientOf(top.window);
        if (client != top.window) {
            WindowsReply geometry(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, client), nullptr));
            WindowsReply where(xcb_translate_coordinates_reply(connection_, xcb_translate_coordinates(connection_, client, root_, 0, 0),
                                                        nullptr));
            if (geometry && where)
                hit.client = {double(where->dst_x), double(where->dst_y), double(geometry->width), double(geometry->height)};
        }
        hit.title = textProperty(client, atom("_NET_WM_NAME"), atom("UTF8_STRING"));
        if (!hit.title)
            hit.title = textProperty(client, XCB_ATOM_WM_NAME, XCB_ATOM_ANY);
        return hit;
    }
    return std::nullopt;
}

std::vector<X11Windows::Hit> X11Windows::popupsOf(std::int64_t processID)
{
    std::lock_guard lock(mutex_);
    std::vector<Hit> popups;
    if (!connection_)
        return popups;
    for (const Top& top : topLevels()) {
        if (!top.overrideRedirect)
            continue;
        if (const auto pid = processOf(top.window, 2); pid && *pid == processID)
            popups.push_back(Hit{processID, top.bounds, top.bounds, top.window, std::nullopt, true});
    }
    return popups;
}

std::optional<X11Windows::Hit> X11Windows::activeWindow()
{
    std::lock_guard lock(mutex_);
    if (!connection_)
        return std::nullopt;
    WindowsReply active(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, root_, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1), nullptr));
    std::uint32_t client = 0;
    if (active && active->format == 32 && xcb_get_property_value_length(active.value) >= 4)
        client = *static_cast<const std::uint32_t*>(xcb_get_property_value(active.value));
    if (client == 0) {
        WindowsReply focus(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
        if (!focus || focus->focus == XCB_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT || focus->focus == root_)
            return std::nullopt;
        client = focus->focus;
    }
    const auto pid = processOf(client, 0);
    WindowsReply geometry(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, client), nullptr));
    WindowsReply where(
        xcb_translate_coordinates_reply(connection_, xcb_translate_coordinates(connection_, client, root_, 0, 0), nullptr));
    if (!pid || !geometry || !where)
        return std::nullopt;
    Hit hit;
    hit.processID = *pid;
    hit.client = {double(where->dst_x), double(where->dst_y), double(geometry->width), double(geometry->height)};
    hit.bounds = hit.client;
    hit.window = client;
    hit.title = textProperty(client, atom("_NET_WM_NAME"), atom("UTF8_STRING"));
    if (!hit.title)
        hit.title = textProperty(client, XCB_ATOM_WM_NAME, XCB_ATOM_ANY);
    return hit;
}

std::uint32_t X11Windows::windowIDAt(double x, double y)
{
    return topAt(x, y).window;
}

X11Windows::TopAt X11Windows::topAt(double x, double y)
{
    std::lock_guard lock(mutex_);
    if (!connection_)
        return {};
    for (const Top& top : topLevels()) {
        if (top.bounds.contains(x, y) && takesInputAt(top, x, y))
            return {top.window, top.overrideRedirect};
    }
    return {};
}

bool X11Windows::letsClicksThroughAt(std::uint32_t window, double x, double y)
{
    std::lock_guard lock(mutex_);
    if (!connection_)
        return false;
    for (const Top& top : topLevels()) {
        if (top.window == window)
            return top.bounds.contains(x, y) && !takesInputAt(top, x, y);
    }
    return false;
}

std::uint32_t X11Windows::clientOf(std::uint32_t top)
{
    if (textProperty(top, atom("WM_CLASS"), XCB_ATOM_STRING))
        return top;
    WindowsReply tree(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, top), nullptr));
    if (!tree)
        return top;
    const xcb_window_t* children = xcb_query_tree_children(tree.value);
    for (int i = xcb_query_tree_children_length(tree.value) - 1; i >= 0; --i) {
        if (textProperty(children[i], atom("WM_CLASS"), XCB_ATOM_STRING))
            return children[i];
    }
    return top;
}

bool X11Windows::popupAt(double x, double y)
{
    return topAt(x, y).popup;
}

bool X11Windows::takesInputAt(const Top& top, double x, double y)
{
    // The input region of the window, in its own coordinates; a window
    // without an input shape answers its whole box.
    WindowsReply rectangles(xcb_shape_get_rectangles_reply(
        connection_, xcb_shape_get_rectangles(connection_, top.window, XCB_SHAPE_SK_INPUT), nullptr));
    if (!rectangles)
        return true;
    const xcb_rectangle_t* boxes = xcb_shape_get_rectangles_rectangles(rectangles.value);
    const int count = xcb_shape_get_rectangles_rectangles_length(rectangles.value);
    const double localX = x - top.bounds.x;
    const double localY = y - top.bounds.y;
    for (int i = 0; i < count; ++i) {
        const xcb_rectangle_t& r = boxes[i];
        if (localX >= r.x && localX < r.x + r.width && localY >= r.y && localY < r.y + r.height)
            return true;
    }
    return false;
}

std::optional<std::pair<int, int>> X11Windows::pointer()
{
    std::lock_guard lock(mutex_);
    if (!connection_)
        return std::nullopt;
    WindowsReply where(xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr));
    if (!where || !where->same_screen)
        return std::nullopt;
    return std::pair<int, int>{where->root_x, where->root_y};
}

std::optional<std::int64_t> X11Windows::focusedProcess()
{
    std::lock_guard lock(mutex_);
    if (!connection_)
        return std::nullopt;
    WindowsReply active(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, root_, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1), nullptr));
    if (active && active->format == 32 && xcb_get_property_value_length(active.value) >= 4) {
        const auto window = *static_cast<const std::uint32_t*>(xcb_get_property_value(active.value));
        if (window != 0) {
            if (auto pid = processOf(window, 2))
                return pid;
        }
    }
    WindowsReply focus(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    if (!focus || focus->focus == XCB_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT || focus->focus == root_)
        return std::nullopt;
    // Climb from the focus window to its top-level, looking for the process.
    std::uint32_t window = focus->focus;
    for (int level = 0; level < 16 && window != 0 && window != root_; ++level) {
        if (auto pid = processOf(window, 0))
            return pid;
        WindowsReply tree(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr));
        if (!tree)
            break;
        window = tree->parent;
    }
    return std::nullopt;
}

bool X11Windows::activate(std::int64_t processID)
{
    std::lock_guard lock(mutex_);
    if (!connection_ || processID <= 0)
        return false;
    // A managed window first; a window of its own no manager looks after
    // (a pop-up, an unmanaged tool window) only when it has no other.
    std::optional<Top> chosen;
    for (const Top& top : topLevels()) {
        if (processOf(top.window, 2) != processID)
            continue;
        if (!top.overrideRedirect) {
            chosen = top;
            break;
        }
        if (!chosen)
            chosen = top;
    }
    if (chosen) {
        const Top& top = *chosen;
        // Under a window manager the client is the frame's child with WM_CLASS.
        std::uint32_t client = top.window;
        if (!textProperty(client, atom("WM_CLASS"), XCB_ATOM_STRING)) {
            WindowsReply tree(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, top.window), nullptr));
            if (tree) {
                const xcb_window_t* children = xcb_query_tree_children(tree.value);
                for (int i = xcb_query_tree_children_length(tree.value) - 1; i >= 0; --i) {
                    if (textProperty(children[i], atom("WM_CLASS"), XCB_ATOM_STRING)) {
                        client = children[i];
                        break;
                    }
                }
            }
        }
        if (top.overrideRedirect) {
            // No window manager looks after it: focus it directly.
            xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, client, XCB_CURRENT_TIME);
        } else {
            xcb_client_message_event_t event{};
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 32;
            event.window = client;
            event.type = atom("_NET_ACTIVE_WINDOW");
            event.data.data32[0] = 2; // on the user's behalf, as a pager would: honoured
            event.data.data32[1] = XCB_CURRENT_TIME;
            xcb_send_event(connection_, 0, root_,
                           XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char*>(&event));
        }
        const std::uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(connection_, top.window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        xcb_flush(connection_);
        return true;
    }
    return false;
}

std::optional<bool> X11Windows::isPointingCursor()
{
    std::lock_guard lock(mutex_);
    if (!connection_)
        return std::nullopt;
    if (!xfixesReady_) {
        WindowsReply version(xcb_xfixes_query_version_reply(connection_, xcb_xfixes_query_version(connection_, 4, 0), nullptr));
        if (!version)
            return std::nullopt;
        xfixesReady_ = true;
    }
    WindowsReply cursor(xcb_xfixes_get_cursor_image_and_name_reply(
        connection_, xcb_xfixes_get_cursor_image_and_name(connection_), nullptr));
    if (!cursor)
        return std::nullopt;
    const int length = xcb_xfixes_get_cursor_image_and_name_name_length(cursor.value);
    const std::string name(xcb_xfixes_get_cursor_image_and_name_name(cursor.value), static_cast<std::size_t>(std::max(length, 0)));
    if (name.empty())
        return std::nullopt;
    return name == "hand1" || name == "hand2" || name == "pointer" || name == "pointing_hand" || name == "pointinghand";
}

ApplicationInfo X11Windows::application(std::int64_t processID)
{
    std::lock_guard lock(mutex_);
    if (auto it = applications_.find(processID); it != applications_.end())
        return it->second;
    ApplicationInfo info;
    // A sandboxed application is known by its application id, also from the
    // processes that carry its connections and show no window of their own.
    if (auto sandboxed = flatpakAppID(processID, procRoot_)) {
        info.bundleID = *sandboxed;
        info.name = desktopEntryName(*sandboxed);
        if (!info.name)
            info.name = *sandboxed;
        applications_[processID] = info;
        return info;
    }
    // The identity the windows of `owner` give, in `info`.
    const auto fromWindowsOf = [&](std::int64_t owner) {
        if (!connection_)
            return;
        // Any top-level (or its client) of that process names the application.
        for (const Top& top : topLevels()) {
            std::vector<std::uint32_t> windows{top.window};
            WindowsReply tree(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, top.window), nullptr));
            if (tree) {
                const xcb_window_t* children = xcb_query_tree_children(tree.value);
                for (int i = 0; i < xcb_query_tree_children_length(tree.value); ++i)
                    windows.push_back(children[i]);
            }
            for (std::uint32_t window : windows) {
                if (processOf(window, 0) != owner)
                    continue;
                if (auto id = textProperty(window, atom("_GTK_APPLICATION_ID"), atom("UTF8_STRING"))) {
                    if (auto entry = desktopEntryForApplicationID(*id)) {
                        info.bundleID = entry->id;
                        info.name = entry->name ? entry->name : std::optional<std::string>(entry->id);
                        break;
                    }
                }
                auto wmClass = textProperty(window, atom("WM_CLASS"), XCB_ATOM_STRING);
                if (!wmClass)
                    continue;
                const std::size_t split = wmClass->find('\0');
                const std::string instance = wmClass->substr(0, split);
                std::string windowClass = split == std::string::npos ? std::string() : wmClass->substr(split + 1);
                if (auto nul = windowClass.find('\0'); nul != std::string::npos)
                    windowClass.resize(nul);
                if (windowClass.empty())
                    windowClass = instance;
                if (auto entry = desktopEntryForWindowClass(instance, windowClass)) {
                    info.bundleID = entry->id;
                    info.name = entry->name ? entry->name : std::optional<std::string>(windowClass);
                } else {
                    info.bundleID = windowClass;
                    info.name = windowClass;
                }
                break;
            }
            if (info.bundleID)
                break;
        }
    };
    fromWindowsOf(processID);
    // A helper process with no window of its own (a browser's page process,
    // WebKitGTK's among them, whose pages the accessibility bus tells of) is
    // the application that started it. Not kept: the process may yet show a
    // window of its own.
    bool inherited = false;
    std::int64_t parent = processID;
    for (int up = 0; up < 2 && !info.bundleID; ++up) {
        const auto next = parentProcess(parent, procRoot_);
        if (!next || *next <= 1)
            break;
        parent = *next;
        fromWindowsOf(parent);
        inherited = info.bundleID.has_value();
    }
    if (!info.name) {
        std::ifstream comm(procRoot_ / std::to_string(processID) / "comm");
        std::string name;
        if (std::getline(comm, name) && !name.empty())
            info.name = name;
    }
    // Only a process with a window has a settled identity; look again later otherwise.
    if (info.bundleID && !inherited)
        applications_[processID] = info;
    return info;
}

} // namespace quorva
