#include "ondevice/ContinuousClock.h"
#include "ondevice/Http.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace quorva {
namespace {

TEST(SystemClockTest, SleepEndsWithCancellation)
{
    auto clock = ContinuousClock::system();
    auto token = CancelToken::make();
    token->cancel();
    EXPECT_THROW(clock->sleep(120, token.get()), CancelledError);
    const double before = clock->now();
    clock->sleep(0.01, nullptr);
    EXPECT_GE(clock->now(), before + 0.01);
}

TEST(SystemSchedulerTest, RunsDueJobsAndSkipsCancelledOnes)
{
    auto scheduler = DelayScheduler::system();
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> ran;
    auto record = [&](int n) {
        return [&, n] {
            std::lock_guard lock(mutex);
            ran.push_back(n);
            changed.notify_all();
        };
    };
    auto cancelled = scheduler->after(0.02, record(1));
    cancelled->cancel();
    EXPECT_TRUE(cancelled->isCancelled());
    scheduler->after(0.05, record(3));
    scheduler->after(0.03, record(2));
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return ran.size() == 2; }));
    EXPECT_EQ(ran, (std::vector<int>{2, 3})); // in deadline order, the cancelled one never
}

TEST(NetworkMonitorTest, CancelledWaitReturnsAtOnce)
{
    auto token = CancelToken::make();
    token->cancel();
    EXPECT_FALSE(NetworkMonitor::system()->waitForNetwork(token.get(), 600));
}

} // namespace
} // namespace quorva
