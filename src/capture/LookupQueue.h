#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace quorva {

// A serial queue of element look-ups on the process's accessibility thread
// (every accessibility call of the process runs there): jobs run one at a
// time in the order queued, urgent ones first. Waiting for it is bounded, so
// an application that never answers cannot hold up the caller for good.
class LookupQueue {
public:
    LookupQueue();
    ~LookupQueue();
    LookupQueue(const LookupQueue&) = delete;
    LookupQueue& operator=(const LookupQueue&) = delete;

    // `urgent` jobs run before every ordinary job still waiting (in their
    // own order): a key's focused element must be read before a queue of
    // slower look-ups lets the focus move on.
    void async(std::function<void()> job, bool urgent = false);

    // Waits until every queued job has run, at most `limitSeconds`. When the
    // limit passes, jobs not yet started are dropped; answers whether all ran.
    bool drain(double limitSeconds);

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<std::function<void()>> jobs;
        std::deque<std::function<void()>> urgentJobs;
        bool running = false; // a job is executing
        bool quit = false;
    };
    std::shared_ptr<State> state_;
};

} // namespace quorva
