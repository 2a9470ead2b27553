#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace quorva {

// The single-shot timer behind the document's debounced save. Starting it
// again replaces the pending shot. Tests hand the document a manual one.
class SaveTimer {
public:
    virtual ~SaveTimer() = default;
    virtual void start(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
    virtual void cancel() = 0;
};

// A timer on the calling thread's event loop; the shot is dropped when the
// timer is destroyed first.
std::unique_ptr<SaveTimer> makeEventLoopSaveTimer();

} // namespace quorva
