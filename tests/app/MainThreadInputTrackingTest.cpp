#include "AppFakes.h"

#include "app/MainThreadInputTracking.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace quorva::test {
namespace {

// Notes the thread of every call.
class ThreadNotingTracker final : public InputTracking {
public:
    explicit ThreadNotingTracker(std::vector<QThread*>& threads) : threads_(threads) { threads_.push_back(QThread::currentThread()); }
    ~ThreadNotingTracker() override { threads_.push_back(QThread::currentThread()); }
    void start() override { threads_.push_back(QThread::currentThread()); }
    std::vector<TimelineEvent> stop() override
    {
        threads_.push_back(QThread::currentThread());
        return std::vector<TimelineEvent>(2);
    }
    bool capturesKeyboard() const override
    {
        threads_.push_back(QThread::currentThread());
        return true;
    }
    std::vector<TypingToConfirm> typingToConfirm() override
    {
        threads_.push_back(QThread::currentThread());
        return {TypingToConfirm{{1}, {"ls -la"}, 0.5, 0.6, 0.7}};
    }

private:
    std::vector<QThread*>& threads_;
};

// A recording started and stopped on a worker makes, starts, stops and ends
// its input tracker on the main thread, where its timers run.
TEST(MainThreadInputTracking, EveryCallRunsOnTheMainThread)
{
    ensureQtApplication();
    std::vector<QThread*> threads;
    const auto factory = MainThreadInputTracking::wrap(
        [&](const InputTrackingOptions&) { return std::make_unique<ThreadNotingTracker>(threads); });
    std::atomic<bool> done = false;
    std::size_t events = 0;
    bool keyboard = false;
    std::vector<TypingToConfirm> runs;
    std::thread worker([&] {
        auto tracker = factory(InputTrackingOptions{});
        tracker->start();
        keyboard = tracker->capturesKeyboard();
        events = tracker->stop().size();
        runs = tracker->typingToConfirm();
        tracker.reset();
        done = true;
    });
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    worker.join();
    EXPECT_TRUE(keyboard);
    EXPECT_EQ(events, 2u);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].texts, (std::vector<std::string>{"ls -la"}));
    ASSERT_EQ(threads.size(), 6u); // made, started, asked, stopped, asked for the runs, ended
    for (QThread* thread : threads)
        EXPECT_EQ(thread, QCoreApplication::instance()->thread());

    // A factory that makes nothing gives nothing.
    EXPECT_EQ(MainThreadInputTracking::wrap([](const InputTrackingOptions&) { return nullptr; })(InputTrackingOptions{}),
              nullptr);
}

} // namespace
} // namespace quorva::test
