// Network work on threads of its own, apart from the global pool.

#include "app/AppRuntime.h"
#include "app/NetworkWork.h"

#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <vector>

namespace quorva {
namespace {

using namespace std::chrono_literals;

// Sign-in waits and uploads last minutes; on 2 cores they used to hold every
// thread of the global pool that recording stop and generation run on. With
// the global pool taken, network work still runs, and background work still
// goes to the global pool.
TEST(NetworkWork, RunsApartFromTheGlobalPool)
{
    QtAppRuntime runtime;
    QThreadPool* global = QThreadPool::globalInstance();
    const int threads = global->maxThreadCount();
    global->setMaxThreadCount(1);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> busy;
    global->start([&busy, released] {
        busy.set_value();
        released.wait();
    });
    busy.get_future().wait();

    std::atomic<bool> backgroundRan{false};
    runtime.background([&backgroundRan] { backgroundRan = true; });
    std::promise<bool> network;
    runNetworkWork(runtime, [&network] {
        network.set_value(QThreadPool::globalInstance()->activeThreadCount() >= 1);
    });
    auto answer = network.get_future();
    const bool ran = answer.wait_for(120s) == std::future_status::ready; // a deadline for a failure only
    const bool backgroundWaited = !backgroundRan.load();
    release.set_value();
    global->waitForDone();
    global->setMaxThreadCount(threads);

    ASSERT_TRUE(ran) << "network work waited for the global pool";
    EXPECT_TRUE(answer.get());
    EXPECT_TRUE(backgroundWaited) << "background work left the global pool";
    EXPECT_TRUE(backgroundRan.load());
    EXPECT_EQ(networkThreadPool().maxThreadCount(), 4);
}

// A test's runtime runs network work as its background work (tests drain it by hand).
TEST(NetworkWork, OnAnotherRuntimeIsBackgroundWork)
{
    struct QueueRuntime final : AppRuntime {
        std::vector<std::function<void()>> queued;
        Date now() override { return Date{}; }
        double continuousSeconds() override { return 0; }
        std::unique_ptr<TimerToken> schedule(double, bool, std::function<void()>) override { return nullptr; }
        void background(std::function<void()> work) override { queued.push_back(std::move(work)); }
        void post(std::function<void()>) override {}
        void waitUntil(const std::function<bool()>&) override {}
    } runtime;
    bool ran = false;
    runNetworkWork(runtime, [&ran] { ran = true; });
    ASSERT_EQ(runtime.queued.size(), 1u);
    EXPECT_FALSE(ran);
    runtime.queued.front()();
    EXPECT_TRUE(ran);
}

} // namespace
} // namespace quorva
