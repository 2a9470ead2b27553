#pragma once

#include "platform/DesktopShortcuts.h"
#include "platform/HotKeyRegistrar.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct xcb_connection_t;
class QSocketNotifier;

namespace quorva {

// Global shortcuts on an X display: a passive key grab on the root window
// for the combination with every variant of the lock modifiers (Caps Lock,
// Num Lock, Scroll Lock), so a lit lock key never disables the shortcut. A
// grab the server refuses (BadAccess: another client holds the combination)
// is undone completely and reported as a refusal. Presses arrive through the
// connection's socket on the Qt main loop; key repeat is not reported.
class X11HotKeyRegistrar final : public HotKeyRegistrar {
public:
    // `displayName` none: $DISPLAY. Without a display every registration is refused.
    explicit X11HotKeyRegistrar(std::optional<std::string> displayName = std::nullopt);
    ~X11HotKeyRegistrar() override;
    X11HotKeyRegistrar(const X11HotKeyRegistrar&) = delete;
    X11HotKeyRegistrar& operator=(const X11HotKeyRegistrar&) = delete;

    bool isConnected() const { return connection_ != nullptr; }

    std::optional<Handle> registerHotKey(std::uint32_t keyCode, std::uint32_t carbonModifiers,
                                         Pressed pressed) override;
    void unregisterHotKey(Handle handle) override;
    // Whether the desktop's settings hold the combination as one of its own
    // shortcuts (see DesktopShortcuts.h), read afresh, at most a second
    // long: one of them made by hand, or one that a compositor takes before
    // the X server sees it, would not show up as a refusal of the grab.
    // Nothing where the desktop keeps its shortcuts nowhere readable.
    bool isUsedBySystem(std::uint32_t keyCode, std::uint32_t carbonModifiers, std::string_view keyLabel) override;
    // Where the desktop's shortcuts are read from (the environment's places unless set).
    void setDesktopShortcutPlaces(DesktopShortcutPlaces places) { shortcutPlaces_ = std::move(places); }

    // Handles every event waiting on the connection (also run by the socket notifier).
    void processEvents();

private:
    struct Grab {
        std::uint8_t keycode = 0;
        std::uint16_t modifiers = 0;
        Pressed pressed;
        bool down = false;
    };
    void learnLockMasks();
    std::vector<std::uint16_t> lockVariants() const;
    void ungrab(std::uint8_t keycode, std::uint16_t modifiers, const std::vector<std::uint16_t>& variants);
    void scheduleDrain();

    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    std::uint16_t numLockMask_ = 0;
    std::uint16_t scrollLockMask_ = 0;
    std::map<Handle, Grab> grabs_;
    Handle nextHandle_ = 1;
    std::unique_ptr<QSocketNotifier> notifier_;
    DesktopShortcutPlaces shortcutPlaces_ = DesktopShortcutPlaces::fromEnvironment();
};

} // namespace quorva
