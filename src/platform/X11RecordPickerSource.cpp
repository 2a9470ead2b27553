#include "platform/X11RecordPickerSource.h"

#include "platform/X11CaptureConnection.h"
#include "platform/X11ScreenSource.h"
#include "platform/X11Windows.h"

#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cstring>
#include <unistd.h>
#include <xcb/randr.h>
#include <xcb/xcb_ewmh.h>
#include <xcb/xcb_icccm.h>

namespace quorva {

struct X11RecordPickerSource::Ewmh {
    xcb_ewmh_connection_t c{};
    bool ready = false;
    ~Ewmh()
    {
        if (ready)
            xcb_ewmh_connection_wipe(&c);
    }
};

namespace {

std::string atomName(xcb_connection_t* c, xcb_atom_t atom)
{
    auto reply = xcbReply(xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr));
    if (!reply)
        return {};
    return std::string(xcb_get_atom_name_name(reply.get()),
                       static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get())));
}

QImage toQImage(const BgraImage& image)
{
    QImage out(image.width, image.height, QImage::Format_RGB32);
    for (int y = 0; y < image.height; ++y)
        std::memcpy(out.scanLine(y), image.pixels.data() + static_cast<std::size_t>(y) * image.bytesPerRow(),
                    static_cast<std::size_t>(image.bytesPerRow()));
    return out;
}

// Whether a compositing manager runs on the connection's screen (it owns
// the selection _NET_WM_CM_S<screen>): it keeps every window's contents,
// the covered parts too.
bool compositorRuns(X11CaptureConnection& x)
{
    int number = 0;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(x.get())); it.rem; xcb_screen_next(&it), ++number)
        if (it.data->root == x.root())
            break;
    const std::string name = "_NET_WM_CM_S" + std::to_string(number);
    auto reply = xcbReply(
        xcb_get_selection_owner_reply(x.get(), xcb_get_selection_owner(x.get(), x.atom(name.c_str())), nullptr));
    return reply && reply->owner != XCB_NONE;
}

} // namespace

double coveredShare(const ScreenRect& window, const std::vector<ScreenRect>& above)
{
    if (window.area() <= 0)
        return 0;
    constexpr int kGrid = 32;
    int covered = 0;
    for (int row = 0; row < kGrid; ++row)
        for (int column = 0; column < kGrid; ++column) {
            const double px = window.x + (column + 0.5) * window.width / kGrid;
            const double py = window.y + (row + 0.5) * window.height / kGrid;
            if (std::any_of(above.begin(), above.end(), [&](const ScreenRect& r) { return r.contains(px, py); }))
                ++covered;
        }
    return double(covered) / (kGrid * kGrid);
}

X11RecordPickerSource::X11RecordPickerSource(std::optional<std::string> displayName)
    : displayName_(std::move(displayName))
{
}

X11RecordPickerSource::~X11RecordPickerSource()
{
    ewmh_.reset();
}

X11CaptureConnection& X11RecordPickerSource::connection()
{
    if (connection_ && connection_->hasError()) {
        ewmh_.reset();
        connection_.reset();
    }
    if (!connection_) {
        // A busy server now and then drops a connection as it is made.
        for (int attempt = 0; !connection_; ++attempt) {
            try {
                connection_ = std::make_unique<X11CaptureConnection>(displayName_);
            } catch (const CaptureError&) {
                if (attempt >= 4)
                    throw;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        ewmh_ = std::make_unique<Ewmh>();
        ewmh_->ready = xcb_ewmh_init_atoms_replies(&ewmh_->c, xcb_ewmh_init_atoms(connection_->get(), &ewmh_->c),
                                                   nullptr) != 0;
    }
    return *connection_;
}

std::optional<PickerApplication> X11RecordPickerSource::applicationOf(std::uint32_t client)
{
    auto& x = connection();
    const auto owner = x.ownerOf(client);
    if (!owner)
        return std::nullopt;
    PickerApplication app{owner->bundleID, owner->bundleID, owner->processID};
    xcb_icccm_get_wm_class_reply_t wmClass;
    if (xcb_icccm_get_wm_class_reply(x.get(), xcb_icccm_get_wm_class(x.get(), client), &wmClass, nullptr)) {
        const std::string instance = wmClass.instance_name ? wmClass.instance_name : "";
        const std::string className = wmClass.class_name ? wmClass.class_name : "";
        xcb_icccm_get_wm_class_reply_wipe(&wmClass);
        // The owner's desktop file where it was found by the application's id.
        auto entry = desktopEntryForApplicationID(owner->bundleID);
        if (!entry || !entry->name)
            entry = desktopEntryForWindowClass(instance, className);
        app.name = entry && entry->name ? *entry->name : className;
    }
    return app;
}

std::optional<PickerWindow> X11RecordPickerSource::describe(std::uint32_t client, bool managed)
{
    auto& x = connection();
    xcb_connection_t* c = x.get();
    auto attributes = xcbReply(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, client), nullptr));
    auto geometry = xcbReply(xcb_get_geometry_reply(c, xcb_get_geometry(c, client), nullptr));
    if (!attributes || !geometry)
        return std::nullopt;
    auto position = xcbReply(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, client, x.root(), 0, 0), nullptr));

    PickerWindow window;
    window.windowID = client;
    window.frame = {position ? double(position->dst_x) : double(geometry->x),
                    position ? double(position->dst_y) : double(geometry->y), double(geometry->width),
                    double(geometry->height)};
    window.isOnScreen = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    // Menus, tooltips and other pop-ups bypass the window manager.
    window.layer = attributes->override_redirect && !managed ? 1 : 0;

    if (ewmh_ && ewmh_->ready) {
        auto& e = ewmh_->c;
        xcb_ewmh_get_utf8_strings_reply_t name;
        if (xcb_ewmh_get_wm_name_reply(&e, xcb_ewmh_get_wm_name(&e, client), &name, nullptr)) {
            window.title = std::string(name.strings, name.strings_len);
            xcb_ewmh_get_utf8_strings_reply_wipe(&name);
        }
        xcb_ewmh_get_atoms_reply_t types;
        if (xcb_ewmh_get_wm_window_type_reply(&e, xcb_ewmh_get_wm_window_type(&e, client), &types, nullptr)) {
            // The first type the window names is the one it prefers.
            if (types.atoms_len > 0) {
                const xcb_atom_t type = types.atoms[0];
                if (type != e._NET_WM_WINDOW_TYPE_NORMAL && type != e._NET_WM_WINDOW_TYPE_DIALOG)
                    window.layer = type == e._NET_WM_WINDOW_TYPE_DESKTOP ? -1 : 1;
            }
            xcb_ewmh_get_atoms_reply_wipe(&types);
        }
        xcb_ewmh_get_atoms_reply_t states;
        if (xcb_ewmh_get_wm_state_reply(&e, xcb_ewmh_get_wm_state(&e, client), &states, nullptr)) {
            for (std::uint32_t i = 0; i < states.atoms_len; ++i) {
                if (states.atoms[i] == e._NET_WM_STATE_HIDDEN)
                    window.isOnScreen = false;
                if (states.atoms[i] == e._NET_WM_STATE_ABOVE && window.layer == 0)
                    window.layer = 3; // kept above normal windows: a floating panel
            }
            xcb_ewmh_get_atoms_reply_wipe(&states);
        }
    }
    if (!window.title) {
        xcb_icccm_get_text_property_reply_t name;
        if (xcb_icccm_get_wm_name_reply(c, xcb_icccm_get_wm_name(c, client), &name, nullptr)) {
            window.title = std::string(name.name, name.name_len);
            xcb_icccm_get_text_property_reply_wipe(&name);
        }
    }
    window.owner = applicationOf(client);
    return window;
}

PickerContent X11RecordPickerSource::shareableContent()
{
    std::lock_guard lock(mutex_);
    auto& x = connection();
    PickerContent content;
    for (const auto& d : x.displays())
        content.displays.push_back({d.displayID, d.frame});

    std::vector<std::uint32_t> clients;
    bool managed = false;
    if (ewmh_->ready) {
        auto& e = ewmh_->c;
        xcb_ewmh_get_windows_reply_t list;
        if (xcb_ewmh_get_client_list_stacking_reply(&e, xcb_ewmh_get_client_list_stacking(&e, 0), &list, nullptr)) {
            clients.assign(list.windows, list.windows + list.windows_len); // bottom to top
            std::reverse(clients.begin(), clients.end());
            xcb_ewmh_get_windows_reply_wipe(&list);
            managed = true;
        } else if (xcb_ewmh_get_client_list_reply(&e, xcb_ewmh_get_client_list(&e, 0), &list, nullptr)) {
            clients.assign(list.windows, list.windows + list.windows_len);
            xcb_ewmh_get_windows_reply_wipe(&list);
            managed = true;
        }
    }
    if (!managed) {
        // No window manager: the root's viewable children, front to back.
        const auto tops = x.topLevels();
        for (auto it = tops.rbegin(); it != tops.rend(); ++it)
            clients.push_back(it->client ? it->client : it->frame);
    }

    windowOfProcess_.clear();
    for (auto client : clients) {
        auto window = describe(client, managed);
        if (!window)
            continue;
        if (window->owner) {
            windowOfProcess_.emplace(window->owner->processID, window->windowID);
            const auto known = std::find_if(content.applications.begin(), content.applications.end(),
                                            [&](const PickerApplication& a) { return a == *window->owner; });
            if (known == content.applications.end())
                content.applications.push_back(*window->owner);
        }
        content.windows.push_back(std::move(*window));
    }
    return content;
}

std::vector<PickerScreen> X11RecordPickerSource::screens()
{
    std::lock_guard lock(mutex_);
    auto& x = connection();
    std::vector<PickerScreen> out;
    auto reply = xcbReply(
        xcb_randr_get_monitors_reply(x.get(), xcb_randr_get_monitors(x.get(), x.root(), 1), nullptr));
    if (reply) {
        for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem; xcb_randr_monitor_info_next(&it)) {
            const xcb_randr_monitor_info_t* m = it.data;
            const xcb_randr_output_t* outputs = xcb_randr_monitor_info_outputs(m);
            // The same number the screen recorder gives the display.
            const std::uint32_t id = xcb_randr_monitor_info_outputs_length(m) > 0
                                         ? static_cast<std::uint32_t>(outputs[0])
                                         : static_cast<std::uint32_t>(m->name);
            PickerScreen screen{id, atomName(x.get(), m->name),
                                {double(m->x), double(m->y), double(m->width), double(m->height)}};
            if (m->primary)
                out.insert(out.begin(), screen);
            else
                out.push_back(screen);
        }
    }
    if (out.empty()) {
        const auto displays = x.displays();
        for (const auto& d : displays)
            out.push_back({d.displayID, {}, d.frame});
    }
    return out;
}

std::optional<std::pair<double, double>> X11RecordPickerSource::pointerLocation()
{
    std::lock_guard lock(mutex_);
    try {
        auto& x = connection();
        auto reply = xcbReply(xcb_query_pointer_reply(x.get(), xcb_query_pointer(x.get(), x.root()), nullptr));
        if (!reply || !reply->same_screen)
            return std::nullopt;
        return std::pair<double, double>(reply->root_x, reply->root_y);
    } catch (const CaptureError&) {
        return std::nullopt;
    }
}

std::optional<std::string> X11RecordPickerSource::ownBundleID()
{
    if (QCoreApplication::instance() == nullptr)
        return std::nullopt;
    const QString desktop = QGuiApplication::desktopFileName();
    if (desktop.isEmpty())
        return std::nullopt;
    return desktop.toStdString();
}

std::int64_t X11RecordPickerSource::ownProcessID()
{
    return ::getpid();
}

std::optional<QImage> X11RecordPickerSource::applicationIcon(std::int64_t processID)
{
    std::lock_guard lock(mutex_);
    const auto window = windowOfProcess_.find(processID);
    if (window == windowOfProcess_.end() || !ewmh_ || !ewmh_->ready)
        return std::nullopt;
    auto& e = ewmh_->c;
    xcb_ewmh_get_wm_icon_reply_t icons;
    if (!xcb_ewmh_get_wm_icon_reply(&e, xcb_ewmh_get_wm_icon(&e, window->second), &icons, nullptr))
        return std::nullopt;
    std::optional<QImage> best;
    for (auto it = xcb_ewmh_get_wm_icon_iterator(&icons); it.rem; xcb_ewmh_get_wm_icon_next(&it)) {
        if (it.width == 0 || it.height == 0 || it.width > 1024 || it.height > 1024)
            continue;
        // The smallest icon of at least 32 pixels, else the largest.
        const bool better = !best || (best->width() < 32 && int(it.width) > best->width())
                            || (int(it.width) >= 32 && int(it.width) < best->width());
        if (!better)
            continue;
        QImage image(int(it.width), int(it.height), QImage::Format_ARGB32);
        for (std::uint32_t y = 0; y < it.height; ++y)
            std::memcpy(image.scanLine(int(y)), it.data + y * it.width, it.width * 4);
        best = image;
    }
    xcb_ewmh_get_wm_icon_reply_wipe(&icons);
    return best;
}

std::optional<QImage> X11RecordPickerSource::captureDisplay(const PickerDisplay& display,
                                                            const std::vector<PickerApplication>& excluding,
                                                            int pixelWidth, int pixelHeight)
{
    ContentFilter filter;
    filter.display = ShareableDisplay{display.displayID, display.frame, 1};
    filter.mode = ContentFilter::Mode::excludingApplications;
    for (const auto& app : excluding)
        filter.applications.push_back({app.bundleID, app.processID});
    try {
        // The recorder's grabber, run just long enough for its first frame.
        X11ScreenSource grabber(displayName_, filter, pixelWidth, pixelHeight);
        std::mutex mutex;
        std::condition_variable arrived;
        std::optional<BgraImage> first;
        bool stopped = false;
        grabber.start(
            [&](CapturedFrame&& frame) {
                std::lock_guard lock(mutex);
                if (!first)
                    first = frame.takeImage();
                arrived.notify_all();
            },
            [&](const std::string&) {
                std::lock_guard lock(mutex);
                stopped = true;
                arrived.notify_all();
            });
        {
            std::unique_lock lock(mutex);
            arrived.wait_for(lock, std::chrono::seconds(2), [&] { return first.has_value() || stopped; });
        }
        grabber.stop();
        if (!first || !first->isValid())
            return std::nullopt;
        return toQImage(*first);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<QImage> X11RecordPickerSource::captureWindow(const PickerWindow& window, int pixelWidth,
                                                           int pixelHeight)
{
    std::lock_guard lock(mutex_);
    auto& x = connection();
    xcb_connection_t* c = x.get();
    auto geometry = xcbReply(xcb_get_geometry_reply(c, xcb_get_geometry(c, window.windowID), nullptr));
    auto position = xcbReply(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window.windowID, x.root(), 0, 0), nullptr));
    if (!geometry || !position)
        return std::nullopt;
    // Without a compositor the parts of a window that others cover have no
    // contents to read (they come back black): a window mostly covered gets
    // no picture, and its card shows its icon and title instead.
    if (!compositorRuns(x)) {
        const auto tops = x.topLevels(); // bottom to top
        const auto own = std::find_if(tops.begin(), tops.end(), [&](const X11CaptureConnection::TopLevel& t) {
            return t.client == window.windowID || t.frame == window.windowID;
        });
        if (own != tops.end()) {
            std::vector<ScreenRect> above;
            for (auto it = std::next(own); it != tops.end(); ++it)
                above.push_back(it->bounds);
            const ScreenRect area{double(position->dst_x), double(position->dst_y), double(geometry->width),
                                  double(geometry->height)};
            if (coveredShare(area, above) > kMostCoveredForAPicture)
                return std::nullopt;
        }
    }
    // Only the part of the window that lies on the screen can be read.
    const int screenWidth = x.screen()->width_in_pixels;
    const int screenHeight = x.screen()->height_in_pixels;
    const int left = std::max(0, -int(position->dst_x));
    const int top = std::max(0, -int(position->dst_y));
    const int right = std::min(int(geometry->width), screenWidth - int(position->dst_x));
    const int bottom = std::min(int(geometry->height), screenHeight - int(position->dst_y));
    if (right <= left || bottom <= top)
        return std::nullopt;
    auto reply = xcbReply(xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window.windowID, static_cast<std::int16_t>(left),
                      static_cast<std::int16_t>(top), static_cast<std::uint16_t>(right - left),
                      static_cast<std::uint16_t>(bottom - top), ~0u),
        nullptr));
    if (!reply || (reply->depth != 24 && reply->depth != 32))
        return std::nullopt;
    const int width = right - left;
    const int height = bottom - top;
    const int length = xcb_get_image_data_length(reply.get());
    if (length < width * height * 4)
        return std::nullopt;
    const int stride = length / height;
    QImage image(width, height, QImage::Format_RGB32);
    const std::uint8_t* data = xcb_get_image_data(reply.get());
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), data + static_cast<std::size_t>(y) * stride, static_cast<std::size_t>(width) * 4);
    return image.scaled(pixelWidth, pixelHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

std::optional<std::uint32_t> X11RecordPickerSource::activeWindow()
{
    std::lock_guard lock(mutex_);
    try {
        connection();
    } catch (const CaptureError&) {
        return std::nullopt;
    }
    if (!ewmh_->ready)
        return std::nullopt;
    xcb_window_t active = 0;
    if (!xcb_ewmh_get_active_window_reply(&ewmh_->c, xcb_ewmh_get_active_window(&ewmh_->c, 0), &active, nullptr)
        || active == 0)
        return std::nullopt;
    return active;
}

void X11RecordPickerSource::activateWindow(std::uint32_t windowID)
{
    std::lock_guard lock(mutex_);
    try {
        connection();
    } catch (const CaptureError&) {
        return;
    }
    if (!ewmh_->ready)
        return;
    // Source 2: a pager-like request, which window managers honour.
    xcb_ewmh_request_change_active_window(&ewmh_->c, 0, windowID, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER,
                                          XCB_CURRENT_TIME, XCB_NONE);
    xcb_flush(connection_->get());
}

} // namespace quorva
