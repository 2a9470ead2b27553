#pragma once

// Who comes to the front: an observer reports the process of each window
// the desktop makes active, for as long as it lives. Dropping it stops the
// reports at once.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace quorva {

class ActivationObserver {
public:
    // The process owning the newly active window; none when the window
    // names no process (or no window is active).
    using Callback = std::function<void(std::optional<std::int64_t> processID)>;
    virtual ~ActivationObserver() = default;
};

} // namespace quorva
