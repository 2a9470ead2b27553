#include "platform/X11ScreenSource.h"

#include "platform/UptimeClock.h"
#include "platform/X11CaptureConnection.h"

#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <pthread.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/composite.h>
#include <xcb/damage.h>
#include <xcb/shm.h>

namespace quorva {

namespace {

struct ScreenPixelRect {
    int x = 0, y = 0, width = 0, height = 0;
};

ScreenPixelRect pixelRect(const ScreenRect& r)
{
    return {static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.width), static_cast<int>(r.height)};
}

// Copies 32-bit Z-pixmap rows (blue, green, red, padding) into `canvas` at
// (left, top), clipped to it, with full opacity.
void blit(BgraImage& canvas, const std::uint8_t* data, int width, int height, int left, int top)
{
    const int x0 = std::max(0, left);
    const int y0 = std::max(0, top);
    const int x1 = std::min(canvas.width, left + width);
    const int y1 = std::min(canvas.height, top + height);
    for (int y = y0; y < y1; ++y) {
        const std::uint8_t* from = data + (static_cast<std::size_t>(y - top) * width + (x0 - left)) * 4;
        std::uint8_t* to = canvas.pixels.data() + (static_cast<std::size_t>(y) * canvas.width + x0) * 4;
        for (int x = x0; x < x1; ++x, from += 4, to += 4) {
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
            to[3] = 255;
        }
    }
}

BgraImage blackCanvas(int width, int height)
{
    BgraImage canvas;
    canvas.width = width;
    canvas.height = height;
    canvas.pixels.assign(static_cast<std::size_t>(width) * height * 4, 0);
    for (std::size_t i = 3; i < canvas.pixels.size(); i += 4)
        canvas.pixels[i] = 255;
    return canvas;
}

} // namespace

struct X11ScreenSource::Shm {
    xcb_connection_t* connection = nullptr;
    xcb_shm_seg_t segment = 0;
    void* address = nullptr;
    std::size_t size = 0;

    ~Shm()
    {
        if (segment)
            xcb_shm_detach(connection, segment);
        if (address)
            shmdt(address);
    }
};

X11ScreenSource::X11ScreenSource(std::optional<std::string> displayName, ContentFilter filter, int width, int height,
                                 double refreshInterval)
    : displayName_(std::move(displayName)),
      filter_(std::move(filter)),
      width_(width),
      height_(height),
      refreshInterval_(refreshInterval)
{
}

X11ScreenSource::~X11ScreenSource()
{
    stop();
    shm_.reset();
    if (damage_ && connection_ && !connection_->hasError()) {
        xcb_damage_destroy(connection_->get(), damage_);
        xcb_flush(connection_->get());
    }
    if (composite_ && connection_ && !connection_->hasError()) {
        xcb_composite_unredirect_subwindows(connection_->get(), connection_->root(),
                                            XCB_COMPOSITE_REDIRECT_AUTOMATIC);
        xcb_flush(connection_->get());
    }
}

void X11ScreenSource::start(FrameHandler onFrame, StopHandler onStop)
{
    connection_ = std::make_unique<X11CaptureConnection>(displayName_);
    xcb_connection_t* c = connection_->get();
    const ScreenPixelRect rect = pixelRect(filter_.display.frame);
    if (rect.width <= 0 || rect.height <= 0 || width_ <= 0 || height_ <= 0)
        throw CaptureError("Quorva couldn't find a display to record.");
    const std::uint8_t depth = connection_->screen()->root_depth;
    if (depth != 24 && depth != 32)
        throw CaptureError("This display's colour depth can't be recorded.");

    const bool wantsComposite = filter_.mode == ContentFilter::Mode::includingApplications
                                || !filter_.applications.empty();
    if (wantsComposite) {
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_composite_id);
        auto version = ext && ext->present
                           ? xcbReply(xcb_composite_query_version_reply(c, xcb_composite_query_version(c, 0, 4), nullptr))
                           : xcbReply<xcb_composite_query_version_reply_t>(nullptr);
        composite_ = version && (version->major_version > 0 || version->minor_version >= 2);
        if (composite_)
            xcb_composite_redirect_subwindows(c, connection_->root(), XCB_COMPOSITE_REDIRECT_AUTOMATIC);
        else if (filter_.mode == ContentFilter::Mode::includingApplications)
            throw CaptureError("This display can't record single windows (no Composite extension).");
    }

    const xcb_query_extension_reply_t* shmExt = xcb_get_extension_data(c, &xcb_shm_id);
    if (shmExt && shmExt->present) {
        auto shm = std::make_unique<Shm>();
        shm->connection = c;
        shm->size = static_cast<std::size_t>(rect.width) * rect.height * 4;
        const int id = shmget(IPC_PRIVATE, shm->size, IPC_CREAT | 0600);
        if (id >= 0) {
            void* address = shmat(id, nullptr, 0);
            if (address != reinterpret_cast<void*>(-1)) {
                shm->address = address;
                const xcb_shm_seg_t segment = xcb_generate_id(c);
                auto error = xcbReply(xcb_request_check(c, xcb_shm_attach_checked(c, segment, id, 0)));
                if (!error)
                    shm->segment = segment;
            }
            shmctl(id, IPC_RMID, nullptr); // freed once both sides let go
        }
        if (shm->segment)
            shm_ = std::move(shm);
    }
    watchDrawing();

    if (!grab())
        throw CaptureError(connection_->hasError() ? "The display connection was lost."
                                                   : "The display could not be read.");
    onFrame_ = std::move(onFrame);
    onStop_ = std::move(onStop);
    stopping_ = false;
    thread_ = std::thread([this] { run(); });
}

void X11ScreenSource::stop()
{
    if (!thread_.joinable())
        return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
    onFrame_ = nullptr;
    onStop_ = nullptr;
}

void X11ScreenSource::watchDrawing()
{
    xcb_connection_t* c = connection_->get();
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_damage_id);
    if (!ext || !ext->present)
        return;
    auto version = xcbReply(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
    if (!version)
        return;
    const xcb_damage_damage_t damage = xcb_generate_id(c);
    // Bounding-box reports: one event whenever the drawn area since the last
    // subtraction grows, enough to tell whether anything was drawn where we look.
    auto error = xcbReply(xcb_request_check(
        c, xcb_damage_create_checked(c, damage, connection_->root(), XCB_DAMAGE_REPORT_LEVEL_BOUNDING_BOX)));
    if (error)
        return;
    damage_ = damage;
    damageNotify_ = static_cast<std::uint8_t>(ext->first_event + XCB_DAMAGE_NOTIFY);
}

bool X11ScreenSource::drawnSinceLastLook()
{
    xcb_connection_t* c = connection_->get();
    // Events come before the reply to a later request: after this round trip
    // every report of drawing done so far has arrived.
    xcbReply(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    bool drawn = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
        if ((event->response_type & 0x7F) == damageNotify_) {
            const auto* notify = reinterpret_cast<const xcb_damage_notify_event_t*>(event);
            const ScreenRect area{static_cast<double>(notify->geometry.x + notify->area.x),
                                  static_cast<double>(notify->geometry.y + notify->area.y),
                                  static_cast<double>(notify->area.width), static_cast<double>(notify->area.height)};
            drawn = drawn || area.intersected(filter_.display.frame).area() > 0;
        }
        std::free(event);
    }
    return drawn;
}

void X11ScreenSource::run()
{
    pthread_setname_np(pthread_self(), "quorva-samples");
    using Clock = std::chrono::steady_clock;
    const auto interval = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kFrameInterval));
    auto next = Clock::now();
    int failures = 0;
    lastGrabWasWhole_ = false; // the first frame is always grabbed
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            if (wake_.wait_until(lock, next, [this] { return stopping_; }))
                return;
        }
        next += interval;
        if (next < Clock::now())
            next = Clock::now(); // a slow grab skips frames instead of bunching them
        const double time = hostUptimeSeconds();
        if (damage_ && !connection_->hasError()) {
            const bool drawn = drawnSinceLastLook();
            if (!drawn && lastGrabWasWhole_ && time - lastGrabTime_ < refreshInterval_) {
                ++skips_; // the same picture as the last frame
                continue;
            }
            // Reports start afresh from here; the grab below comes after this on the server.
            xcb_damage_subtract(connection_->get(), damage_, XCB_NONE, XCB_NONE);
        }
        auto frame = grabFrame(time);
        if (frame) {
            failures = 0;
            ++grabs_;
            onFrame_(std::move(*frame));
        } else if (connection_->hasError()) {
            if (onStop_)
                onStop_("The display connection was lost.");
            return;
        } else if (++failures == kFailuresBeforeGivingUp) {
            // The recorded monitor is gone or the screen shrank under it.
            if (onStop_)
                onStop_("The recorded display is no longer available.");
            return;
        }
    }
}

std::optional<BgraImage> X11ScreenSource::grab()
{
    auto frame = grabFrame(hostUptimeSeconds());
    if (!frame)
        return std::nullopt;
    return frame->takeImage();
}

std::optional<CapturedFrame> X11ScreenSource::grabFrame(double hostTime)
{
    lastGrabWasWhole_ = false;
    if (!connection_ || connection_->hasError())
        return std::nullopt;
    if (filter_.mode != ContentFilter::Mode::includingApplications && !(composite_ && excludedWindowShows())) {
        auto frame = grabWhole(hostTime);
        if (frame) {
            lastGrabWasWhole_ = true;
            lastGrabTime_ = hostTime;
        }
        return frame;
    }
    auto image = grabComposited(filter_.mode == ContentFilter::Mode::includingApplications);
    if (!image)
        return std::nullopt;
    if (image->width != width_ || image->height != height_)
        image = toCaptureSize({image->pixels.data(), image->width, image->height, image->bytesPerRow()});
    return CapturedFrame(std::move(*image), hostTime);
}

std::optional<CapturedFrame> X11ScreenSource::grabWhole(double hostTime)
{
    xcb_connection_t* c = connection_->get();
    const ScreenPixelRect r = pixelRect(filter_.display.frame);
    const std::size_t bytes = static_cast<std::size_t>(r.width) * r.height * 4;
    if (shm_) {
        auto reply = xcbReply(xcb_shm_get_image_reply(
            c,
            xcb_shm_get_image(c, connection_->root(), static_cast<std::int16_t>(r.x), static_cast<std::int16_t>(r.y),
                              static_cast<std::uint16_t>(r.width), static_cast<std::uint16_t>(r.height), ~0u,
                              XCB_IMAGE_FORMAT_Z_PIXMAP, shm_->segment, 0),
            nullptr));
        if (!reply || reply->size < bytes)
            return std::nullopt;
        // Rows of 32-bit pixels (blue, green, red, padding), packed.
        const FramePixels pixels{static_cast<const std::uint8_t*>(shm_->address), r.width, r.height, r.width * 4};
        if (r.width != width_ || r.height != height_)
            return CapturedFrame(toCaptureSize(pixels), hostTime);
        return CapturedFrame(pixels, hostTime); // valid until the next grab, which waits for the handler
    }
    auto reply = xcbReply(xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, connection_->root(), static_cast<std::int16_t>(r.x),
                      static_cast<std::int16_t>(r.y), static_cast<std::uint16_t>(r.width),
                      static_cast<std::uint16_t>(r.height), ~0u),
        nullptr));
    if (!reply || static_cast<std::size_t>(xcb_get_image_data_length(reply.get())) < bytes)
        return std::nullopt;
    CapturedFrame frame(FramePixels{xcb_get_image_data(reply.get()), r.width, r.height, r.width * 4}, hostTime);
    if (r.width != width_ || r.height != height_)
        return CapturedFrame(toCaptureSize(frame.pixels()), hostTime);
    return CapturedFrame(frame.takeImage(), hostTime); // the reply goes away here
}

bool X11ScreenSource::excludedWindowShows()
{
    for (const auto& top : connection_->topLevels())
        if (ownedByAny(top.owner, filter_.applications) && top.bounds.intersected(filter_.display.frame).area() > 0)
            return true;
    return false;
}

std::optional<BgraImage> X11ScreenSource::grabComposited(bool onlyIncluded)
{
    xcb_connection_t* c = connection_->get();
    const ScreenPixelRect r = pixelRect(filter_.display.frame);
    BgraImage canvas = blackCanvas(r.width, r.height);
    const auto tops = connection_->topLevels();
    if (connection_->hasError())
        return std::nullopt;
    for (const auto& top : tops) { // bottom to top: later windows cover earlier ones
        if (ownedByAny(top.owner, filter_.applications) != onlyIncluded)
            continue;
        if (top.bounds.intersected(filter_.display.frame).area() <= 0)
            continue;
        const xcb_pixmap_t pixmap = xcb_generate_id(c);
        xcb_composite_name_window_pixmap(c, top.frame, pixmap);
        const auto width = static_cast<std::uint16_t>(top.bounds.width);
        const auto height = static_cast<std::uint16_t>(top.bounds.height);
        auto reply = xcbReply(xcb_get_image_reply(
            c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, 0, 0, width, height, ~0u), nullptr));
        xcb_free_pixmap(c, pixmap);
        if (!reply || (reply->depth != 24 && reply->depth != 32)
            || static_cast<std::size_t>(xcb_get_image_data_length(reply.get()))
                   < static_cast<std::size_t>(width) * height * 4)
            continue; // the window went away meanwhile, or has a depth we don't paint
        blit(canvas, xcb_get_image_data(reply.get()), width, height, static_cast<int>(top.bounds.x) - r.x,
             static_cast<int>(top.bounds.y) - r.y);
    }
    return canvas;
}

BgraImage X11ScreenSource::toCaptureSize(const FramePixels& pixels) const
{
    const QImage wrapped(pixels.data, pixels.width, pixels.height, pixels.bytesPerRow, QImage::Format_RGB32);
    const QImage scaled = wrapped.scaled(width_, height_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_RGB32);
    BgraImage out;
    out.width = width_;
    out.height = height_;
    out.pixels.resize(static_cast<std::size_t>(width_) * height_ * 4);
    for (int y = 0; y < height_; ++y)
        std::memcpy(out.pixels.data() + static_cast<std::size_t>(y) * out.bytesPerRow(), scaled.constScanLine(y),
                    static_cast<std::size_t>(out.bytesPerRow()));
    for (std::size_t i = 3; i < out.pixels.size(); i += 4)
        out.pixels[i] = 255;
    return out;
}

// --- X11ScreenPlatform -------------------------------------------------------

X11ScreenPlatform::X11ScreenPlatform(std::optional<std::string> displayName) : displayName_(std::move(displayName)) {}

X11ScreenPlatform::~X11ScreenPlatform() = default;

X11CaptureConnection& X11ScreenPlatform::connection()
{
    if (!connection_ || connection_->hasError())
        connection_ = std::make_unique<X11CaptureConnection>(displayName_);
    return *connection_;
}

ShareableContent X11ScreenPlatform::shareableContent()
{
    X11CaptureConnection& x = connection();
    ShareableContent content;
    content.displays = x.displays();
    auto tops = x.topLevels();
    if (x.hasError())
        throw CaptureError("The display connection was lost.");
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) { // front to back
        content.windows.push_back({it->client, it->bounds, it->owner});
        if (it->owner && std::find(content.applications.begin(), content.applications.end(), *it->owner)
                             == content.applications.end())
            content.applications.push_back(*it->owner);
    }
    return content;
}

std::optional<std::uint32_t> X11ScreenPlatform::displayUnderPointer()
{
    try {
        X11CaptureConnection& x = connection();
        const auto displays = x.displays();
        if (displays.empty())
            return std::nullopt;
        auto pointer = xcbReply(xcb_query_pointer_reply(x.get(), xcb_query_pointer(x.get(), x.root()), nullptr));
        if (pointer)
            for (const auto& display : displays)
                if (display.frame.contains(pointer->root_x, pointer->root_y))
                    return display.displayID;
        return displays.front().displayID;
    } catch (const CaptureError&) {
        return std::nullopt;
    }
}

void X11ScreenPlatform::activate(const ShareableApplication& application)
{
    try {
        X11CaptureConnection& x = connection();
        const auto tops = x.topLevels();
        for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
            if (!ownedByAny(it->owner, {application}))
                continue;
            xcb_client_message_event_t event{};
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 32;
            event.window = it->client;
            event.type = x.atom("_NET_ACTIVE_WINDOW");
            event.data.data32[0] = 2; // from a pager-like tool: honour it
            event.data.data32[1] = XCB_CURRENT_TIME;
            xcb_send_event(x.get(), 0, x.root(),
                           XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char*>(&event));
            const std::uint32_t above = XCB_STACK_MODE_ABOVE;
            xcb_configure_window(x.get(), it->frame, XCB_CONFIG_WINDOW_STACK_MODE, &above);
            xcb_flush(x.get());
            return;
        }
    } catch (const CaptureError&) {
        // Nothing to bring forward without a display.
    }
}

std::unique_ptr<FrameSource> X11ScreenPlatform::makeFrameSource(const ContentFilter& filter, int width, int height)
{
    return std::make_unique<X11ScreenSource>(displayName_, filter, width, height);
}

} // namespace quorva
