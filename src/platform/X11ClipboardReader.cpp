#include "platform/X11ClipboardReader.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <vector>
#include <xcb/xcb.h>

namespace quorva {
namespace {

using Clock = std::chrono::steady_clock;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using XReply = std::unique_ptr<T, FreeDeleter>;

class SelectionReader {
public:
    SelectionReader(xcb_connection_t* connection, Clock::time_point deadline, const std::atomic<bool>& stop)
        : c_(connection), deadline_(deadline), stop_(stop)
    {
    }

    bool setUp()
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        if (!screen)
            return false;
        clipboard_ = atom("CLIPBOARD");
        targets_ = atom("TARGETS");
        incr_ = atom("INCR");
        property_ = atom("QUORVA_CLIPBOARD_COPY");
        window_ = xcb_generate_id(c_);
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, -10, -10, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c_);
        return clipboard_ && targets_ && incr_ && property_ && !xcb_connection_has_error(c_);
    }

    xcb_atom_t atom(const char* name)
    {
        XReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    std::string atomName(xcb_atom_t atom)
    {
        XReply<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(c_, xcb_get_atom_name(c_, atom), nullptr));
        if (!reply)
            return {};
        return std::string(xcb_get_atom_name_name(reply.get()), std::size_t(xcb_get_atom_name_name_length(reply.get())));
    }

    bool owned()
    {
        XReply<xcb_get_selection_owner_reply_t> reply(
            xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, clipboard_), nullptr));
        return reply && reply->owner != XCB_WINDOW_NONE;
    }

    // The owner's data for `target`: none when it refused; `timedOut` set
    // when it did not answer before the deadline (or the read was stopped).
    std::optional<std::string> convert(xcb_atom_t target, bool* timedOut)
    {
        *timedOut = false;
        xcb_delete_property(c_, window_, property_);
        xcb_convert_selection(c_, window_, clipboard_, target, property_, XCB_CURRENT_TIME);
        xcb_flush(c_);
        std::optional<bool> refused;
        while (!refused) {
            XReply<xcb_generic_event_t> event(nextEvent());
            if (!event) {
                *timedOut = true;
                return std::nullopt;
            }
            if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY)
                continue;
            const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event.get());
            if (notify->requestor != window_ || notify->selection != clipboard_ || notify->target != target)
                continue;
            refused = notify->property == XCB_ATOM_NONE;
        }
        if (*refused)
            return std::nullopt;
        xcb_atom_t type = XCB_ATOM_NONE;
        std::string bytes;
        if (!takeProperty(&type, &bytes))
            return std::nullopt;
        if (type != incr_)
            return bytes;
        // Large data comes in pieces: each piece is written to the property
        // after the previous one was deleted; an empty piece ends it.
        std::string whole;
        for (;;) {
            XReply<xcb_generic_event_t> event(nextEvent());
            if (!event) {
                *timedOut = true;
                return std::nullopt;
            }
            if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                continue;
            const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
            if (notify->window != window_ || notify->atom != property_ || notify->state != XCB_PROPERTY_NEW_VALUE)
                continue;
            std::string piece;
            if (!takeProperty(&type, &piece))
                return std::nullopt;
            if (piece.empty())
                return whole;
            whole += piece;
        }
    }

    // The list of formats the owner offers.
    std::optional<std::vector<xcb_atom_t>> offered(bool* timedOut)
    {
        const auto bytes = convert(targets_, timedOut);
        if (!bytes)
            return std::nullopt;
        std::vector<xcb_atom_t> atoms(bytes->size() / sizeof(xcb_atom_t));
        std::memcpy(atoms.data(), bytes->data(), atoms.size() * sizeof(xcb_atom_t));
        return atoms;
    }

private:
    // Reads and deletes the property (deleting it asks an owner sending in
    // pieces for the next one).
    bool takeProperty(xcb_atom_t* type, std::string* bytes)
    {
        XReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            c_, xcb_get_property(c_, 1, window_, property_, XCB_GET_PROPERTY_TYPE_ANY, 0, 0x1fffffff), nullptr));
        if (!reply)
            return false;
        *type = reply->type;
        const int length = xcb_get_property_value_length(reply.get());
        bytes->assign(static_cast<const char*>(xcb_get_property_value(reply.get())), std::size_t(std::max(length, 0)));
        xcb_flush(c_);
        return true;
    }

    // The next event, waiting at most until the deadline; none after it, when
    // stopped or when the connection broke.
    xcb_generic_event_t* nextEvent()
    {
        for (;;) {
            if (xcb_generic_event_t* event = xcb_poll_for_event(c_))
                return event;
            if (xcb_connection_has_error(c_) || stop_.load())
                return nullptr;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
            if (left <= 0)
                return nullptr;
            pollfd wait{xcb_get_file_descriptor(c_), POLLIN, 0};
            ::poll(&wait, 1, int(std::min<long long>(left, 50))); // looks at `stop` now and then
        }
    }

    xcb_connection_t* c_;
    Clock::time_point deadline_;
    const std::atomic<bool>& stop_;
    xcb_window_t window_ = XCB_WINDOW_NONE;
    xcb_atom_t clipboard_ = XCB_ATOM_NONE;
    xcb_atom_t targets_ = XCB_ATOM_NONE;
    xcb_atom_t incr_ = XCB_ATOM_NONE;
    xcb_atom_t property_ = XCB_ATOM_NONE;
};

bool isMimeName(const std::string& name)
{
    return name.find('/') != std::string::npos && !name.starts_with("application/x-qt-");
}

// The old STRING format is Latin-1.
std::string latin1ToUtf8(const std::string& latin1)
{
    std::string out;
    for (const unsigned char ch : latin1) {
        if (ch < 0x80) {
            out += char(ch);
        } else {
            out += char(0xc0 | (ch >> 6));
            out += char(0x80 | (ch & 0x3f));
        }
    }
    return out;
}

} // namespace

std::optional<ClipboardContent> readX11Clipboard(const char* displayName, double deadlineSeconds,
                                                 const std::atomic<bool>& stop, std::string* problem)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(static_cast<long long>(deadlineSeconds * 1000));
    struct Disconnect {
        void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
    };
    std::unique_ptr<xcb_connection_t, Disconnect> connection(xcb_connect(displayName, nullptr));
    SelectionReader reader(connection.get(), deadline, stop);
    if (xcb_connection_has_error(connection.get()) || !reader.setUp()) {
        *problem = "the X display could not be reached";
        return std::nullopt;
    }
    ClipboardContent content;
    if (!reader.owned())
        return content;
    bool timedOut = false;
    const auto targets = reader.offered(&timedOut);
    if (!targets) {
        if (!timedOut)
            return content; // an owner that offers no formats holds nothing to keep
        *problem = "the application holding the clipboard did not answer";
        return std::nullopt;
    }
    std::optional<xcb_atom_t> legacyText;
    bool hasPlainText = false;
    for (const xcb_atom_t target : *targets) {
        const std::string name = reader.atomName(target);
        if (name == "UTF8_STRING" || (name == "STRING" && !legacyText))
            legacyText = target;
        if (!isMimeName(name))
            continue;
        hasPlainText = hasPlainText || name == "text/plain";
        const auto bytes = reader.convert(target, &timedOut);
        if (timedOut) {
            *problem = "the application holding the clipboard did not hand over its “" + name + "” data";
            return std::nullopt;
        }
        if (bytes)
            content.formats.emplace_back(name, *bytes);
    }
    if (legacyText && !hasPlainText) {
        auto bytes = reader.convert(*legacyText, &timedOut);
        if (timedOut) {
            *problem = "the application holding the clipboard did not hand over its text";
            return std::nullopt;
        }
        if (bytes && reader.atomName(*legacyText) == "STRING")
            bytes = latin1ToUtf8(*bytes);
        if (bytes)
            content.formats.emplace(content.formats.begin(), "text/plain", *bytes);
    }
    return content;
}

} // namespace quorva
