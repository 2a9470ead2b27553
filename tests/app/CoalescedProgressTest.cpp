// Progress reports on their way from the pipeline's thread to the main
// thread: while a delivery waits, reports of the same stage only move its
// fraction on, so the main thread gets one call at a time however often the
// pipeline reports, and every stage's message still arrives, in order.

#include "AppFakes.h"

#include "app/CoalescedProgress.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <thread>

namespace quorva::test {
namespace {

using Applied = std::vector<std::pair<std::string, double>>;

TEST(CoalescedProgressTest, ReportsWaitingTogetherBecomeOneDelivery)
{
    struct Case {
        const char* name;
        Applied reported;
        Applied applied;
    };
    const std::vector<Case> cases{
        {"one report", {{"Loading", 0.05}}, {{"Loading", 0.05}}},
        {"one stage moving on", {{"Writing", 0.71}, {"Writing", 0.75}, {"Writing", 0.8}}, {{"Writing", 0.8}}},
        {"stages in turn",
         {{"Loading", 0.05}, {"Transcribing", 0.1}, {"Transcribing", 0.4}, {"Finding", 0.7}, {"Writing", 0.71},
          {"Writing", 0.88}},
         {{"Loading", 0.05}, {"Transcribing", 0.4}, {"Finding", 0.7}, {"Writing", 0.88}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRuntime runtime;
        Applied applied;
        auto reports = CoalescedProgress::make(
            runtime, [&](const std::string& message, double fraction) { applied.emplace_back(message, fraction); });
        for (const auto& [message, fraction] : c.reported)
            reports->report(message, fraction);
        EXPECT_EQ(runtime.mainWork.size(), 1u); // one call waits, whatever came
        EXPECT_TRUE(applied.empty());           // nothing applied on the reporting thread
        runtime.drain();
        EXPECT_EQ(applied, c.applied);

        // Once delivered, the next report is a delivery of its own.
        applied.clear();
        reports->report("Done", 1.0);
        EXPECT_EQ(runtime.mainWork.size(), 1u);
        runtime.drain();
        EXPECT_EQ(applied, (Applied{{"Done", 1.0}}));
    }
}

// A worker that reports a hundred thousand times while the main thread is
// busy elsewhere goes on without waiting for it; the main thread then gets
// one call, with each stage's newest fraction.
TEST(CoalescedProgressTest, AWorkerNeverWaitsAndTheMainThreadIsNotFlooded)
{
    ensureQtApplication();
    QtAppRuntime runtime;
    Applied applied;
    auto reports = CoalescedProgress::make(
        runtime, [&](const std::string& message, double fraction) { applied.emplace_back(message, fraction); });
    std::thread worker([&] {
        for (int i = 1; i <= 100000; ++i)
            reports->report(i <= 50000 ? "Transcribing" : "Writing", i / 100000.0);
    });
    worker.join(); // the main thread ran no events meanwhile
    EXPECT_TRUE(applied.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(applied, (Applied{{"Transcribing", 0.5}, {"Writing", 1.0}}));
}

} // namespace
} // namespace quorva::test
