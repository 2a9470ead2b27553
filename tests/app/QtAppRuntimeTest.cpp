// The application's runtime: network work on threads of its own.

#include "app/AppRuntime.h"

#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

namespace quorva {
namespace {

using namespace std::chrono_literals;

// Sign-in waits and uploads last minutes; on 2 cores they used to hold every
// thread of the global pool that recording stop and generation run on. With
// the global pool taken, network work still runs, and background work still
// goes to the global pool.
TEST(QtAppRuntime, NetworkWorkRunsApartFromTheGlobalPool)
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
    runtime.network([&network] {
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
    EXPECT_EQ(runtime.networkPool().maxThreadCount(), 4);
}

} // namespace
} // namespace quorva
