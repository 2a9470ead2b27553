#include "platform/X11HotKeyRegistrar.h"

#include "platform/BoundedCheck.h"
#include "platform/KeyCodeTable.h"

#include <QMetaObject>
#include <QSocketNotifier>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <xcb/xcb.h>
// xkb.h names a field "explicit"; keep the keyword out of its way.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

namespace quorva {
namespace {

constexpr std::uint32_t kNumLockKeysym = 0xff7f;
constexpr std::uint32_t kScrollLockKeysym = 0xff14;
// The modifiers a shortcut is made of; every other state bit (locks, mouse
// buttons, keyboard group) is ignored when a press is matched.
constexpr std::uint16_t kShortcutModifiers =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

template <class T>
struct Freed {
    T* p;
    explicit Freed(T* pointer) : p(pointer) {}
    ~Freed() { std::free(p); }
    Freed(const Freed&) = delete;
    Freed& operator=(const Freed&) = delete;
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

} // namespace

X11HotKeyRegistrar::X11HotKeyRegistrar(std::optional<std::string> displayName)
{
    // A busy server now and then drops a connection as it is made: try a few times.
    xcb_connection_t* connection = nullptr;
    for (int attempt = 0; attempt < 5 && !connection; ++attempt) {
        connection = xcb_connect(displayName ? displayName->c_str() : nullptr, nullptr);
        if (connection && xcb_connection_has_error(connection)) {
            xcb_disconnect(connection);
            connection = nullptr;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    if (!connection)
        return;
    connection_ = connection;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    learnLockMasks();

    // Held keys repeat as press/release pairs unless the server is asked to
    // report repeats as presses alone, which lets a repeat be told apart.
    Freed<xcb_xkb_use_extension_reply_t> xkb(
        xcb_xkb_use_extension_reply(connection_, xcb_xkb_use_extension(connection_, 1, 0), nullptr));
    if (xkb && xkb->supported) {
        Freed<xcb_xkb_per_client_flags_reply_t> flags(xcb_xkb_per_client_flags_reply(
            connection_,
            xcb_xkb_per_client_flags(connection_, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT,
                                     XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0, 0, 0),
            nullptr));
    }

    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { processEvents(); });
}

X11HotKeyRegistrar::~X11HotKeyRegistrar()
{
    notifier_.reset();
    if (connection_) {
        const auto variants = lockVariants();
        for (const auto& [handle, grab] : grabs_)
            ungrab(grab.keycode, grab.modifiers, variants);
        xcb_flush(connection_);
        xcb_disconnect(connection_);
    }
}

void X11HotKeyRegistrar::learnLockMasks()
{
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    const std::uint8_t first = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    Freed<xcb_get_keyboard_mapping_reply_t> keyboard(xcb_get_keyboard_mapping_reply(
        connection_, xcb_get_keyboard_mapping(connection_, first, static_cast<std::uint8_t>(count)), nullptr));
    Freed<xcb_get_modifier_mapping_reply_t> modifiers(
        xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr));
    if (!keyboard || !modifiers)
        return;
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(keyboard.p);
    const int perKey = keyboard->keysyms_per_keycode;
    auto keycodeHas = [&](xcb_keycode_t keycode, std::uint32_t keysym) {
        if (keycode < first || keycode >= first + count)
            return false;
        const int row = keycode - first;
        for (int i = 0; i < perKey; ++i) {
            if (keysyms[row * perKey + i] == keysym)
                return true;
        }
        return false;
    };
    const xcb_keycode_t* map = xcb_get_modifier_mapping_keycodes(modifiers.p);
    const int perModifier = modifiers->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            const xcb_keycode_t keycode = map[modifier * perModifier + i];
            if (keycode == 0)
                continue;
            if (keycodeHas(keycode, kNumLockKeysym))
                numLockMask_ |= static_cast<std::uint16_t>(1u << modifier);
            if (keycodeHas(keycode, kScrollLockKeysym))
                scrollLockMask_ |= static_cast<std::uint16_t>(1u << modifier);
        }
    }
}

std::vector<std::uint16_t> X11HotKeyRegistrar::lockVariants() const
{
    std::vector<std::uint16_t> variants;
    const std::uint16_t locks[] = {XCB_MOD_MASK_LOCK, numLockMask_, scrollLockMask_};
    for (unsigned bits = 0; bits < 8; ++bits) {
        std::uint16_t mask = 0;
        for (unsigned i = 0; i < 3; ++i) {
            if (bits & (1u << i))
                mask |= locks[i];
        }
        bool seen = false;
        for (auto v : variants)
            seen = seen || v == mask;
        if (!seen)
            variants.push_back(mask);
    }
    return variants;
}

void X11HotKeyRegistrar::ungrab(std::uint8_t keycode, std::uint16_t modifiers, const std::vector<std::uint16_t>& variants)
{
    for (auto lock : variants)
        xcb_ungrab_key(connection_, keycode, root_, static_cast<std::uint16_t>(modifiers | lock));
}

std::optional<HotKeyRegistrar::Handle> X11HotKeyRegistrar::registerHotKey(std::uint32_t keyCode,
                                                                          std::uint32_t carbonModifiers,
                                                                          Pressed pressed)
{
    if (!connection_ || xcb_connection_has_error(connection_))
        return std::nullopt;
    const auto xKeycode = keycodes::xKeycodeForStored(keyCode);
    if (!xKeycode || *xKeycode > 255)
        return std::nullopt;
    const auto keycode = static_cast<std::uint8_t>(*xKeycode);
    const auto modifiers = static_cast<std::uint16_t>(keycodes::xStateFromCarbonModifiers(carbonModifiers));

    // Every variant is asked for before any answer is read; a refusal of any
    // of them (BadAccess, another client's grab) undoes them all.
    const auto variants = lockVariants();
    std::vector<xcb_void_cookie_t> cookies;
    for (auto lock : variants)
        cookies.push_back(xcb_grab_key_checked(connection_, 0, root_, static_cast<std::uint16_t>(modifiers | lock),
                                               keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    bool refused = false;
    for (auto cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
            refused = true; // BadAccess (held elsewhere) or a key the server lacks
            std::free(error);
        }
    }
    scheduleDrain();
    if (refused) {
        // Ungrabbing a variant held by another client does not touch its grab.
        ungrab(keycode, modifiers, variants);
        xcb_flush(connection_);
        return std::nullopt;
    }
    const Handle handle = nextHandle_++;
    grabs_[handle] = Grab{keycode, modifiers, std::move(pressed), false};
    return handle;
}

void X11HotKeyRegistrar::unregisterHotKey(Handle handle)
{
    const auto it = grabs_.find(handle);
    if (it == grabs_.end())
        return;
    const Grab grab = it->second;
    grabs_.erase(it);
    if (!connection_)
        return;
    // Another of our registrations of the same combination keeps the grab.
    for (const auto& [other, g] : grabs_) {
        if (g.keycode == grab.keycode && g.modifiers == grab.modifiers)
            return;
    }
    ungrab(grab.keycode, grab.modifiers, lockVariants());
    xcb_flush(connection_);
}

void X11HotKeyRegistrar::scheduleDrain()
{
    // Waiting for a reply may have queued events that the socket will not
    // announce again.
    if (notifier_)
        QMetaObject::invokeMethod(notifier_.get(), [this] { processEvents(); }, Qt::QueuedConnection);
}

void X11HotKeyRegistrar::processEvents()
{
    if (!connection_)
        return;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        const std::uint8_t type = event->response_type & 0x7f;
        if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
            const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
            const auto state = static_cast<std::uint16_t>(key->state & kShortcutModifiers);
            std::vector<Pressed> toRun;
            for (auto& [handle, grab] : grabs_) {
                if (grab.keycode != key->detail)
                    continue;
                if (type == XCB_KEY_RELEASE) {
                    grab.down = false;
                    continue;
                }
                if (state != grab.modifiers || grab.down)
                    continue;
                grab.down = true;
                if (grab.pressed)
                    toRun.push_back(grab.pressed);
            }
            std::free(event);
            // The actions may register or unregister shortcuts.
            for (auto& run : toRun)
                run();
            continue;
        }
        std::free(event);
    }
}

bool X11HotKeyRegistrar::isUsedBySystem(std::uint32_t, std::uint32_t carbonModifiers, std::string_view keyLabel)
{
    // GSettings may wait on the session bus: the read has a deadline.
    constexpr double kDeadlineSeconds = 1.0;
    const BoundedCheck check([places = shortcutPlaces_, carbonModifiers, label = std::string(keyLabel)] {
        const auto held = readDesktopShortcuts(places);
        return held && holdsCombination(*held, carbonModifiers, label);
    });
    return check.ask(kDeadlineSeconds).value_or(false);
}

} // namespace quorva
