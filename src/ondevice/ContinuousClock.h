#pragma once

#include "ondevice/Cancellation.h"

#include <functional>
#include <memory>

namespace quorva {

// A clock that keeps counting while the machine sleeps (CLOCK_BOOTTIME), with
// sleeps that a cancel token ends early. Tests give a manual clock instead.
class ContinuousClock {
public:
    virtual ~ContinuousClock() = default;
    // Seconds since an arbitrary fixed point.
    virtual double now() const = 0;
    // Sleeps `seconds`; throws CancelledError when `token` is cancelled first.
    virtual void sleep(double seconds, const CancelToken* token) = 0;

    static std::shared_ptr<ContinuousClock> system();
};

// Runs a job once after a delay on the continuous clock unless it is cancelled
// first. The idle unload of the engines goes through it, so tests can move time.
class DelayedTask {
public:
    virtual ~DelayedTask() = default;
    virtual void cancel() = 0;
    virtual bool isCancelled() const = 0;
};

class DelayScheduler {
public:
    virtual ~DelayScheduler() = default;
    // `job` runs on a thread of the scheduler's own, at most once, unless it was
    // cancelled before it became due. Cancelling never blocks; a job that must
    // not act after a cancel checks `isCancelled` under its owner's lock.
    virtual std::shared_ptr<DelayedTask> after(double seconds, std::function<void()> job) = 0;

    // One background thread ordered by CLOCK_BOOTTIME deadlines.
    static std::shared_ptr<DelayScheduler> system();
};

} // namespace quorva
