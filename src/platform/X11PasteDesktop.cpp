#include "platform/X11PasteDesktop.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

namespace quorva {
namespace {

constexpr std::uint32_t kKeysymV = 0x76;
constexpr std::uint32_t kKeysymControlL = 0xffe3;
// Fallbacks of the usual evdev keyboard map.
constexpr std::uint8_t kEvdevV = 55;
constexpr std::uint8_t kEvdevControlL = 37;
constexpr std::uint16_t kHeldModifiers = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

template <class T>
struct PasteReply {
    T* value;
    explicit PasteReply(T* reply) : value(reply) {}
    ~PasteReply() { std::free(value); }
    PasteReply(const PasteReply&) = delete;
    PasteReply& operator=(const PasteReply&) = delete;
    T* operator->() const { return value; }
    explicit operator bool() const { return value != nullptr; }
};

} // namespace

X11PasteDesktop::X11PasteDesktop(std::optional<std::string> displayName)
{
    for (int attempt = 0; attempt < 5 && !connection_; ++attempt) {
        xcb_connection_t* connection = xcb_connect(displayName ? displayName->c_str() : nullptr, nullptr);
        if (connection && !xcb_connection_has_error(connection)) {
            connection_ = connection;
            break;
        }
        if (connection)
            xcb_disconnect(connection);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (connection_)
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
}

X11PasteDesktop::~X11PasteDesktop()
{
    if (connection_)
        xcb_disconnect(connection_);
}

bool X11PasteDesktop::canPostKeys()
{
    if (!connection_)
        return false;
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection_, &xcb_test_id);
    return extension && extension->present;
}

bool X11PasteDesktop::modifiersHeld()
{
    if (!connection_)
        return false;
    PasteReply<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr));
    return pointer && (pointer->mask & kHeldModifiers) != 0;
}

std::uint32_t X11PasteDesktop::atom(const char* name)
{
    PasteReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : std::uint32_t(XCB_ATOM_NONE);
}

std::optional<std::int64_t> X11PasteDesktop::processOf(std::uint32_t window)
{
    const std::uint32_t pidAtom = atom("_NET_WM_PID");
    // The focus may sit on a child of the client window: look a few levels up.
    for (int depth = 0; depth < 4 && window && window != root_; ++depth) {
        PasteReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply.value) >= 4)
            return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.value));
        PasteReply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr));
        if (!tree)
            break;
        window = tree->parent;
    }
    return std::nullopt;
}

std::optional<FrontWindow> X11PasteDesktop::frontWindow()
{
    if (!connection_)
        return std::nullopt;
    std::uint32_t window = 0;
    PasteReply<xcb_get_property_reply_t> active(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, root_, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1),
        nullptr));
    if (active && active->format == 32 && xcb_get_property_value_length(active.value) >= 4)
        window = *static_cast<const std::uint32_t*>(xcb_get_property_value(active.value));
    if (!window) {
        PasteReply<xcb_get_input_focus_reply_t> focus(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
        // None (0) and PointerRoot (1) name no window.
        if (focus && focus->focus > 1 && focus->focus != root_)
            window = focus->focus;
    }
    if (!window)
        return std::nullopt;
    return FrontWindow{window, processOf(window)};
}

std::optional<std::uint8_t> X11PasteDesktop::keycodeFor(std::uint32_t keysym)
{
    if (!connection_)
        return std::nullopt;
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    const int first = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    PasteReply<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(connection_,
        xcb_get_keyboard_mapping(connection_, static_cast<xcb_keycode_t>(first), static_cast<std::uint8_t>(count)),
        nullptr));
    if (!mapping || mapping->keysyms_per_keycode == 0)
        return std::nullopt;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping.value);
    const int per = mapping->keysyms_per_keycode;
    const int total = xcb_get_keyboard_mapping_keysyms_length(mapping.value);
    for (int i = 0; i < count && (i * per) < total; ++i) {
        if (syms[i * per] == keysym)
            return static_cast<std::uint8_t>(first + i);
    }
    return std::nullopt;
}

void X11PasteDesktop::postPasteKeystroke()
{
    if (!canPostKeys())
        return;
    const std::uint8_t control = keycodeFor(kKeysymControlL).value_or(kEvdevControlL);
    const std::uint8_t v = keycodeFor(kKeysymV).value_or(kEvdevV);
    auto fake = [this](std::uint8_t type, std::uint8_t keycode) {
        xcb_test_fake_input(connection_, type, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    };
    fake(XCB_KEY_PRESS, control);
    fake(XCB_KEY_PRESS, v);
    fake(XCB_KEY_RELEASE, v);
    fake(XCB_KEY_RELEASE, control);
    // Wait for the server to take the events, so they are in the queue
    // before anything else this application does.
    PasteReply<xcb_get_input_focus_reply_t> sync(
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

} // namespace quorva
