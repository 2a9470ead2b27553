#include "platform/BoundedCheck.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace quorva {

struct BoundedCheck::State {
    std::mutex mutex;
    std::condition_variable done;
    bool running = false;
    unsigned finishedRuns = 0;
    bool answer = false;
};

BoundedCheck::BoundedCheck(std::function<bool()> check)
    : check_(std::move(check)), state_(std::make_shared<State>())
{
}

std::optional<bool> BoundedCheck::ask(double deadlineSeconds) const
{
    if (!check_)
        return std::nullopt;
    std::unique_lock lock(state_->mutex);
    if (!state_->running) {
        state_->running = true;
        std::thread([state = state_, check = check_] {
            bool answer = false;
            try {
                answer = check();
            } catch (...) {
                answer = false;
            }
            std::lock_guard guard(state->mutex);
            state->answer = answer;
            state->running = false;
            ++state->finishedRuns;
            state->done.notify_all();
        }).detach();
    }
    const unsigned awaited = state_->finishedRuns + 1;
    const bool answered = state_->done.wait_for(lock, std::chrono::duration<double>(std::max(0.0, deadlineSeconds)),
                                                [&] { return state_->finishedRuns >= awaited; });
    if (!answered)
        return std::nullopt;
    return state_->answer;
}

} // namespace quorva
