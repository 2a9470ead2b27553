#include "capture/LookupQueue.h"

#include "platform/AccessibilityThread.h"

#include <chrono>

namespace quorva {

LookupQueue::LookupQueue() : state_(std::make_shared<State>()) {}

LookupQueue::~LookupQueue()
{
    // A job stuck in another application must not hold up whoever drops the
    // queue: jobs not started are dropped, a running one ends on its own.
    std::lock_guard lock(state_->mutex);
    state_->quit = true;
    state_->jobs.clear();
    state_->urgentJobs.clear();
}

void LookupQueue::async(std::function<void()> job, bool urgent)
{
    {
        std::lock_guard lock(state_->mutex);
        if (state_->quit)
            return;
        (urgent ? state_->urgentJobs : state_->jobs).push_back(std::move(job));
    }
    // One turn on the accessibility thread per job; each turn runs the most
    // urgent job still waiting. The turns take theirs with the bus's signals:
    // a focus change heard while look-ups queue up is told in its order,
    // not only once every look-up is done.
    AccessibilityThread::shared().postBehindSignals([state = state_] {
        std::unique_lock lock(state->mutex);
        auto& lane = state->urgentJobs.empty() ? state->jobs : state->urgentJobs;
        if (lane.empty())
            return;
        auto next = std::move(lane.front());
        lane.pop_front();
        state->running = true;
        lock.unlock();
        next();
        next = nullptr;
        lock.lock();
        state->running = false;
        state->changed.notify_all();
    });
}

bool LookupQueue::drain(double limitSeconds)
{
    std::unique_lock lock(state_->mutex);
    const bool done = state_->changed.wait_for(lock, std::chrono::duration<double>(limitSeconds),
                                               [&] { return state_->jobs.empty() && state_->urgentJobs.empty() && !state_->running; });
    if (!done) {
        state_->jobs.clear();
        state_->urgentJobs.clear();
    }
    return done;
}

} // namespace quorva
