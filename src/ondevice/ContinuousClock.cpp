#include "ondevice/ContinuousClock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <map>
#include <mutex>
#include <thread>

namespace quorva {

namespace {

double bootTimeSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

class SystemClock final : public ContinuousClock {
public:
    double now() const override { return bootTimeSeconds(); }

    void sleep(double seconds, const CancelToken* token) override
    {
        const double deadline = now() + seconds;
        for (;;) {
            if (token)
                token->throwIfCancelled();
            const double left = deadline - now();
            if (left <= 0)
                return;
            // Wake at least once a second: the steady clock stops while the
            // machine sleeps, the boot-time clock does not.
            const auto step = std::chrono::duration<double>(std::min(left, 1.0));
            if (token) {
                if (token->waitFor(step))
                    throw CancelledError();
            } else {
                std::this_thread::sleep_for(step);
            }
        }
    }
};

class SystemDelayedTask final : public DelayedTask {
public:
    void cancel() override { cancelled = true; }
    bool isCancelled() const override { return cancelled; }
    std::atomic<bool> cancelled = false;
    std::function<void()> job;
};

class SystemScheduler final : public DelayScheduler {
public:
    ~SystemScheduler() override
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }

    std::shared_ptr<DelayedTask> after(double seconds, std::function<void()> job) override
    {
        auto task = std::make_shared<SystemDelayedTask>();
        task->job = std::move(job);
        {
            std::lock_guard lock(mutex_);
            tasks_.emplace(bootTimeSeconds() + seconds, task);
            if (!thread_.joinable())
                thread_ = std::thread([this] { run(); });
        }
        wake_.notify_all();
        return task;
    }

private:
    void run()
    {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            if (tasks_.empty()) {
                wake_.wait(lock);
                continue;
            }
            const double left = tasks_.begin()->first - bootTimeSeconds();
            if (left > 0) {
                wake_.wait_for(lock, std::chrono::duration<double>(std::min(left, 1.0)));
                continue;
            }
            auto task = tasks_.begin()->second;
            tasks_.erase(tasks_.begin());
            lock.unlock();
            if (!task->cancelled && task->job)
                task->job();
            task->job = nullptr;
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::multimap<double, std::shared_ptr<SystemDelayedTask>> tasks_;
    std::thread thread_;
    bool stopping_ = false;
};

} // namespace

std::shared_ptr<ContinuousClock> ContinuousClock::system()
{
    static auto clock = std::make_shared<SystemClock>();
    return clock;
}

std::shared_ptr<DelayScheduler> DelayScheduler::system()
{
    static auto scheduler = std::make_shared<SystemScheduler>();
    return scheduler;
}

} // namespace quorva
