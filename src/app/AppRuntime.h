#pragma once

// Time, timers and threads as the application state uses them, behind one
// small interface so that tests drive time by hand and run work inline.

#include "model/IsoDate.h"

#include <functional>
#include <memory>

class QThreadPool;

namespace quorva {

// Cancels its timer when destroyed or cancelled.
class TimerToken {
public:
    virtual ~TimerToken() = default;
    virtual void cancel() = 0;
};

class AppRuntime {
public:
    virtual ~AppRuntime() = default;

    // Wall-clock time.
    virtual Date now() = 0;
    // Seconds on a clock that keeps counting while the machine sleeps.
    virtual double continuousSeconds() = 0;
    // Runs `action` on the main thread after `seconds` (once, or every
    // `seconds` when `repeating`) until the token is cancelled or dropped.
    virtual std::unique_ptr<TimerToken> schedule(double seconds, bool repeating, std::function<void()> action) = 0;
    // Runs `work` off the main thread.
    virtual void background(std::function<void()> work) = 0;
    // Runs work that mostly waits on the network (a sign-in waits up to five
    // minutes, an upload as long as the line needs) on threads of its own,
    // so that it never holds back the work above (recording stop,
    // generation). By default the same as `background`.
    virtual void network(std::function<void()> work) { background(std::move(work)); }
    // Runs `action` on the main thread later (never inline); safe from any thread.
    virtual void post(std::function<void()> action) = 0;

    // Blocks the main thread until `done` holds, still running the calls
    // posted to it meanwhile, so that work on a worker that waits for the main
    // thread can finish (used when the application ends, after its loop).
    virtual void waitUntil(const std::function<bool()>& done) = 0;

    // One-shot timer that keeps itself alive until it fired.
    void after(double seconds, std::function<void()> action);
};

// Qt event loop, QTimer, QThreadPool, CLOCK_BOOTTIME.
class QtAppRuntime final : public AppRuntime {
public:
    Date now() override;
    double continuousSeconds() override;
    std::unique_ptr<TimerToken> schedule(double seconds, bool repeating, std::function<void()> action) override;
    void background(std::function<void()> work) override;
    void network(std::function<void()> work) override;
    // The threads of `network`, apart from the shared pool.
    static QThreadPool& networkPool();
    void post(std::function<void()> action) override;
    void waitUntil(const std::function<bool()>& done) override;
};

} // namespace quorva
