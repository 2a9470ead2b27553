#pragma once

#include <functional>
#include <thread>

typedef struct _GMainContext GMainContext;

namespace quorva {

// The one thread of the process that talks to the accessibility bus
// ("quorva.a11y"). libatspi and its D-Bus connections are not safe to use
// from two threads, and libatspi attaches the connections it opens to each
// application to the default GLib main context whatever context it was given.
// So this thread dispatches the default context itself, and the interface
// thread's main loop must leave that context alone (Qt without its GLib event
// dispatcher: see `keepMainLoopOffDefaultContext`). Where that cannot be
// ensured (another main loop already runs the default context) the thread
// falls back to a context of its own and says so in the log.
//
// The thread is started on first use and lives as long as the process: jobs
// posted to it run one at a time, in order, between the accessibility
// events it dispatches.
class AccessibilityThread {
public:
    static AccessibilityThread& shared();

    AccessibilityThread(const AccessibilityThread&) = delete;
    AccessibilityThread& operator=(const AccessibilityThread&) = delete;

    // Runs `job` on the thread, after the jobs posted before it.
    void post(std::function<void()> job);
    // The same, taking turns with the accessibility bus's signals: libatspi
    // hands its signals (the focus changes) to their listeners only when the
    // thread has nothing more urgent to do, so that behind a queue of jobs
    // posted with post() they wait until the queue is empty. A job posted
    // here runs after the signals that reached the process before it.
    void postBehindSignals(std::function<void()> job);
    bool isCurrent() const;
    // The context the thread dispatches: the accessibility connections belong to it.
    GMainContext* context() const { return context_; }
    // Whether that context is the process's default one (the safe arrangement).
    bool dispatchesDefaultContext() const { return ownsDefault_; }

private:
    AccessibilityThread();
    void run();

    GMainContext* context_ = nullptr;
    bool ownsDefault_ = false;
    std::thread::id id_;
};

// Called before the QApplication is made: keeps Qt's main loop off the default
// GLib context, which the accessibility thread dispatches.
void keepMainLoopOffDefaultContext();

} // namespace quorva
