// The order in which the accessibility thread runs its jobs and the bus's
// signals: libatspi hands its signals on from an idle source of the default
// idle priority, which a queue of ordinary jobs keeps waiting.

#include "platform/AccessibilityThread.h"

#include <glib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorva {
namespace {

struct Order {
    std::mutex mutex;
    std::vector<std::string> ran;
    void note(std::string what)
    {
        std::lock_guard lock(mutex);
        ran.push_back(std::move(what));
    }
};

// Attaches to the thread's context what libatspi attaches when a signal
// comes: an idle source of the default idle priority.
void signalArrives(Order* order, const char* name)
{
    struct Signal {
        Order* order;
        std::string name;
    };
    GSource* source = g_idle_source_new();
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            auto* signal = static_cast<Signal*>(data);
            signal->order->note(signal->name);
            return G_SOURCE_REMOVE;
        },
        new Signal{order, name}, [](gpointer data) { delete static_cast<Signal*>(data); });
    g_source_attach(source, AccessibilityThread::shared().context());
    g_source_unref(source);
}

bool waitForJobs()
{
    std::atomic<bool> done{false};
    AccessibilityThread::shared().postBehindSignals([&done] { done = true; });
    for (int i = 0; i < 10000 && !done; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done;
}

TEST(AccessibilityThread, AJobPostedBehindSignalsTakesItsTurnAfterTheSignalsWaiting)
{
    Order order;
    std::atomic<bool> release{false};
    // The thread is busy (a look-up that waits for an application) while
    // the rest comes in.
    AccessibilityThread::shared().post([&] {
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        order.note("busy");
    });
    AccessibilityThread::shared().postBehindSignals([&] { order.note("first look-up"); });
    signalArrives(&order, "focus signal");
    AccessibilityThread::shared().postBehindSignals([&] { order.note("second look-up"); });
    AccessibilityThread::shared().post([&] { order.note("ordinary job"); });
    release = true;
    ASSERT_TRUE(waitForJobs());
    std::lock_guard lock(order.mutex);
    // An ordinary job still goes before every signal waiting; the look-ups
    // take their turns with the signal, in the order they came.
    EXPECT_EQ(order.ran, (std::vector<std::string>{"busy", "ordinary job", "first look-up", "focus signal",
                                                   "second look-up"}));
}

} // namespace
} // namespace quorva
