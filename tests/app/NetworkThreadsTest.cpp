// Work that waits on the network has threads of its own: a sign-in waiting
// for the browser or a stalled upload never holds back generation work.
// And no background work holds Qt's global pool, which Qt's own image
// scaling and painting wait for.

#include "app/AppRuntime.h"
#include "model/WorkPool.h"
#include "support/GlobalPoolProbe.h"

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
    waitForWorkPool(60000);
    EXPECT_TRUE(ran) << "generation waited for the network";
    EXPECT_EQ(waiting.load(), waits);
}

// The start of a recording waits, on a worker, for the interface thread,
// which paints through Qt's global pool; a recording's stop waits for the
// grabber's thread, which scales through it. On one processor that pool has
// one thread: background work held there left Qt's pieces queued behind it
// for ever.
TEST(NetworkThreads, BackgroundWorkLeavesQtsPoolToQt)
{
    test::OneThreadGlobalPool onOneProcessor;
    QtAppRuntime runtime;
    std::atomic<int> answers{0};
    std::atomic<int> starved{0};
    for (int i = 0; i < 3; ++i)
        runtime.background([&] {
            // As a stop joins the grabber's thread.
            std::thread grabber([&] {
                if (!test::globalPoolPieceRan())
                    ++starved;
            });
            grabber.join();
            ++answers;
        });
    ASSERT_TRUE(waitUntil([&] { return answers.load() == 3; }));
    EXPECT_EQ(starved.load(), 0) << "background work held Qt's pool while Qt's own pieces waited for it";
}

TEST(NetworkThreads, TheEndOfTheApplicationWaitsForWorkOnlyAsLongAsItIsToldTo)
{
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    runOnWorkPool([&] {
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return release; });
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(waitForWorkPool(200));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    {
        const std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    EXPECT_TRUE(waitForWorkPool(60000));
}

} // namespace
} // namespace quorva
