#pragma once

// Time as the paste engine and queue use it: a continuous clock and one-shot
// timers on the main thread. Tests drive a hand clock; the application hands
// in one over its own runtime.

#include <functional>
#include <memory>

namespace quorva {

// Cancels its timer when cancelled or destroyed.
class PasteTimer {
public:
    virtual ~PasteTimer() = default;
    virtual void cancel() = 0;
};

class PasteClock {
public:
    virtual ~PasteClock() = default;
    // Seconds on a clock that keeps counting while the machine sleeps.
    virtual double seconds() = 0;
    // Runs `action` once on the main thread after `seconds` (never inline),
    // unless the timer is cancelled or dropped first.
    virtual std::unique_ptr<PasteTimer> after(double seconds, std::function<void()> action) = 0;
};

// QTimer on the main thread's event loop and CLOCK_BOOTTIME.
class QtPasteClock final : public PasteClock {
public:
    double seconds() override;
    std::unique_ptr<PasteTimer> after(double seconds, std::function<void()> action) override;
};

} // namespace quorva
