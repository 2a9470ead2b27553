#pragma once

// The pick of an element on screen: an active grab of the pointer and the
// keyboard on a connection of its own, read on a thread of its own. The
// left button gives the point where it went down (on release; where it came
// up when its press came before the grab); Esc and the right button's
// release cancel. The grab is released on every path: stop(), the
// destructor, a refused start, and a watchdog that lets go when the
// interface thread stops answering (heartbeat()) for `watchdogSeconds`.
// Closing the connection releases any grab the server still holds.

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace quorva {

class X11SelectionGrab {
public:
    struct Point {
        int x = 0;
        int y = 0;
    };

    // What the grab saw, and what it means (`pressed` is where the left
    // button went down since the grab began, if it did).
    struct Event {
        enum class Kind { leftDown, leftUp, rightDown, rightUp, escape, otherKey };
        Kind kind;
        Point at;
    };
    struct Outcome {
        std::optional<Point> select;
        bool cancel = false;
    };
    static Outcome decide(std::optional<Point>& pressed, const Event& event);

    // Called on the grab thread: hand them on to the interface thread.
    std::function<void(Point)> onSelect;
    std::function<void()> onCancel;
    // The watchdog let go (the interface thread stalled).
    std::function<void()> onReleasedByWatchdog;

    explicit X11SelectionGrab(std::optional<std::string> displayName = std::nullopt, double watchdogSeconds = 3.0);
    ~X11SelectionGrab();
    X11SelectionGrab(const X11SelectionGrab&) = delete;
    X11SelectionGrab& operator=(const X11SelectionGrab&) = delete;

    // False when the display can't be opened or another client holds a grab.
    bool start();
    void stop();
    bool isGrabbing() const { return grabbing_; }
    // The interface thread is alive.
    void heartbeat();

private:
    void run();
    void release();

    std::optional<std::string> displayName_;
    double watchdogSeconds_;
    void* display_ = nullptr; // Display*
    std::thread thread_;
    std::atomic<bool> quit_{false};
    std::atomic<bool> grabbing_{false};
    std::atomic<std::int64_t> lastBeat_{0};
    std::mutex mutex_; // guards display_ between stop() and the thread
    int wakeRead_ = -1, wakeWrite_ = -1;
};

} // namespace quorva
