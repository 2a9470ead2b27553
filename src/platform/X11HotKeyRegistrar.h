#pragma once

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
    // The desktop's own shortcuts are key grabs of the window manager: they
    // show up as refusals of the grab, never here.
    bool isUsedBySystem(std::uint32_t, std::uint32_t) override { return false; }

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
};

} // namespace quorva
