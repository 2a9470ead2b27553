#include "capture/LookupQueue.h"

#include <chrono>
#include <pthread.h>

namespace quorva {

LookupQueue::LookupQueue() : state_(std::make_shared<State>())
{
    thread_ = std::thread([state = state_] {
        pthread_setname_np(pthread_self(), "quorva.elements");
        std::unique_lock lock(state->mutex);
        while (true) {
            state->changed.wait(lock, [&] { return state->quit || !state->jobs.empty() || !state->urgentJobs.empty(); });
            if (state->jobs.empty() && state->urgentJobs.empty() && state->quit)
                return;
            auto& lane = state->urgentJobs.empty() ? state->jobs : state->urgentJobs;
            auto job = std::move(lane.front());
            lane.pop_front();
            state->running = true;
            lock.unlock();
            job();
            job = nullptr;
            lock.lock();
            state->running = false;
            state->changed.notify_all();
        }
    });
}

LookupQueue::~LookupQueue()
{
    {
        std::lock_guard lock(state_->mutex);
        state_->quit = true;
        state_->jobs.clear();
        state_->urgentJobs.clear();
    }
    state_->changed.notify_all();
    // A job stuck in another application must not hold up whoever drops the
    // queue: the thread owns its state and ends on its own.
    std::unique_lock lock(state_->mutex);
    const bool idle = state_->changed.wait_for(lock, std::chrono::seconds(2), [&] { return !state_->running; });
    lock.unlock();
    if (idle)
        thread_.join();
    else
        thread_.detach();
}

void LookupQueue::async(std::function<void()> job, bool urgent)
{
    {
        std::lock_guard lock(state_->mutex);
        if (state_->quit)
            return;
        (urgent ? state_->urgentJobs : state_->jobs).push_back(std::move(job));
    }
    state_->changed.notify_all();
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
