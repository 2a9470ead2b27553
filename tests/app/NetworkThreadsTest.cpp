// Work that waits on the network has threads of its own: a sign-in waiting
// for the browser or a stalled upload never holds back generation work.

#include "app/AppRuntime.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace quorva {
namespace {

bool waitUntil(const std::function<bool()>& done)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return done();
}

TEST(NetworkThreads, GenerationRunsWhileEveryNetworkThreadWaits)
{
    QtAppRuntime runtime;
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::atomic<int> waiting{0};
    // More network waits than both pools have threads.
    const int waits = QThreadPool::globalInstance()->maxThreadCount() + QtAppRuntime::networkPool().maxThreadCount();
    for (int i = 0; i < waits; ++i)
        runtime.network([&] {
            ++waiting;
            std::unique_lock lock(mutex);
            released.wait(lock, [&] { return release; });
        });
    ASSERT_TRUE(waitUntil([&] { return waiting.load() >= QtAppRuntime::networkPool().maxThreadCount(); }));

    std::atomic<bool> generated{false};
    runtime.background([&] { generated.store(true); });
    const bool ran = waitUntil([&] { return generated.load(); });
    {
        const std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    QtAppRuntime::networkPool().waitForDone();
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(ran) << "generation waited for the network";
    EXPECT_EQ(waiting.load(), waits);
}

} // namespace
} // namespace quorva
