#pragma once

// The input tracker is an object of the main thread (its timers and queued
// hand-overs run there), while a recording starts and stops on a worker.
// This wrapper makes, starts, stops and ends the tracker on the main thread,
// the worker waiting for each call.

#include "capture/InputTracking.h"

#include <memory>

namespace quorva {

class MainThreadInputTracking final : public InputTracking {
public:
    explicit MainThreadInputTracking(std::unique_ptr<InputTracking> inner);
    ~MainThreadInputTracking() override;

    void start() override;
    std::vector<TimelineEvent> stop() override;
    bool capturesKeyboard() const override;
    std::vector<TimelineEvent> eventsSoFar() override;
    std::vector<TypingToConfirm> typingToConfirm() override;
    void setPressListener(std::function<void(double time)> listener) override;

    // A factory whose trackers are made by `factory` on the main thread and
    // wrapped.
    static InputTrackerFactory wrap(InputTrackerFactory factory);

private:
    std::unique_ptr<InputTracking> inner_;
};

} // namespace quorva
