#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace quorva {

// System-wide key combinations for this application. Key codes and modifier
// bits are the stored ones (positional virtual key codes; Command 0x100,
// Shift 0x200, Option 0x800, Control 0x1000). Main thread only.
class HotKeyRegistrar {
public:
    using Handle = std::uint64_t;
    using Pressed = std::function<void()>;

    virtual ~HotKeyRegistrar() = default;

    // Takes the combination for this application alone; `pressed` then runs
    // on the main thread for every press, whatever application is in front.
    // None when the system refuses (another application holds it, or the
    // key does not exist here).
    virtual std::optional<Handle> registerHotKey(std::uint32_t keyCode, std::uint32_t carbonModifiers,
                                                 Pressed pressed) = 0;
    // Gives the combination back. Unknown handles are ignored.
    virtual void unregisterHotKey(Handle handle) = 0;
    // Whether the desktop itself has the combination as one of its
    // shortcuts; `keyLabel` is the label the key is shown with.
    virtual bool isUsedBySystem(std::uint32_t keyCode, std::uint32_t carbonModifiers, std::string_view keyLabel) = 0;
};

} // namespace quorva
