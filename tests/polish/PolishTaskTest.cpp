#include "ScriptedEngine.h"
#include "polish/PolishTask.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QThreadPool>
#include <future>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quorva {
namespace {

using StepPolisher::Event;
using StepPolisher::StepEvent;

StepPolisher::Request taskGuide(int count)
{
    StepPolisher::Request r;
    for (int n = 1; n <= count; ++n) {
        StepPolisher::Job j;
        j.id = Uuid::random();
        j.number = n;
        j.facts.action = "click";
        j.facts.target = "Item" + std::string(1, static_cast<char>('A' + n - 1));
        j.draftTitle = "Click \u201C" + *j.facts.target + "\u201D";
        r.jobs.push_back(j);
        r.allTitles.push_back(j.draftTitle);
        r.allFacts.push_back(j.facts);
    }
    return r;
}

std::string taskReply(int count)
{
    nlohmann::ordered_json steps = nlohmann::ordered_json::array();
    for (int n = 1; n <= count; ++n) {
        const std::string t = "Item" + std::string(1, static_cast<char>('A' + n - 1));
        steps.push_back({{"id", n}, {"title", "Click " + t}, {"description", "Press the " + t + " control now."}});
    }
    return nlohmann::ordered_json{{"steps", steps}}.dump();
}

class PolishTaskTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "quorva_polish_tests";
            static char* argv[] = {name, nullptr};
            static QCoreApplication app(argc, argv);
        }
    }

    QThreadPool pool;
    std::shared_ptr<test::ScriptedEngine> engine = std::make_shared<test::ScriptedEngine>();

    struct Finish {
        PolishTask::Result result = PolishTask::Result::completed;
        QString error;
    };

    Finish waitForFinish(PolishTask& task)
    {
        Finish finish;
        QEventLoop loop;
        QObject::connect(&task, &PolishTask::finished, &loop, [&](PolishTask::Result r, const QString& e) {
            finish = {r, e};
            loop.quit();
        });
        loop.exec();
        return finish;
    }
};

TEST_F(PolishTaskTest, EventsArriveOnTheOwnersThreadInOrderThenFinished)
{
    engine->add(taskReply(3));
    PolishTask task(engine, &pool);
    std::vector<Event> events;
    bool allOnMainThread = true;
    QObject::connect(&task, &PolishTask::eventReady, [&](const Event& e) {
        allOnMainThread = allOnMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
        events.push_back(e);
    });
    const auto request = taskGuide(3);
    ASSERT_TRUE(task.start(request, "/m"));
    EXPECT_TRUE(task.isRunning());
    EXPECT_FALSE(task.start(request, "/m"));
    const auto finish = waitForFinish(task);
    EXPECT_EQ(finish.result, PolishTask::Result::completed);
    EXPECT_FALSE(task.isRunning());
    EXPECT_TRUE(allOnMainThread);
    ASSERT_EQ(events.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(std::get<StepEvent>(events[static_cast<std::size_t>(i)]).id, request.jobs[static_cast<std::size_t>(i)].id);
}

TEST_F(PolishTaskTest, StartReturnsWhileTheModelIsStillWriting)
{
    std::promise<void> release;
    auto released = release.get_future().share();
    engine->responder = [released](const GenerationRequest&) {
        released.wait();
        return taskReply(1);
    };
    PolishTask task(engine, &pool);
    ASSERT_TRUE(task.start(taskGuide(1), "/m"));
    // Reaching this line means the run did not take the interface thread.
    release.set_value();
    EXPECT_EQ(waitForFinish(task).result, PolishTask::Result::completed);
}

TEST_F(PolishTaskTest, EngineFailureFinishesAsFailedWithItsMessage)
{
    engine->addFailure(0);
    PolishTask task(engine, &pool);
    task.start(taskGuide(2), "/m");
    const auto finish = waitForFinish(task);
    EXPECT_EQ(finish.result, PolishTask::Result::failed);
    EXPECT_EQ(finish.error, "The stream failed.");
}

TEST_F(PolishTaskTest, CancelStopsTheRunAfterTheEventInHand)
{
    engine->responder = [](const GenerationRequest&) { return taskReply(12); };
    PolishTask task(engine, &pool);
    int events = 0;
    QObject::connect(&task, &PolishTask::eventReady, [&](const Event&) {
        if (++events == 2)
            task.cancel();
    });
    task.start(taskGuide(12), "/m");
    EXPECT_EQ(waitForFinish(task).result, PolishTask::Result::cancelled);
    EXPECT_EQ(events, 2);
    EXPECT_EQ(engine->requests.size(), 1u);
}

TEST_F(PolishTaskTest, EmptyRequestCompletesWithoutEvents)
{
    PolishTask task(engine, &pool);
    int events = 0;
    QObject::connect(&task, &PolishTask::eventReady, [&](const Event&) { ++events; });
    task.start(StepPolisher::Request{}, "/m");
    EXPECT_EQ(waitForFinish(task).result, PolishTask::Result::completed);
    EXPECT_EQ(events, 0);
    EXPECT_TRUE(engine->requests.empty());
}

TEST_F(PolishTaskTest, DestroyingTheTaskMidRunIsSafe)
{
    std::promise<void> release;
    std::promise<void> entered;
    auto released = release.get_future().share();
    engine->responder = [released, &entered](const GenerationRequest&) {
        entered.set_value();
        released.wait();
        return taskReply(2);
    };
    auto task = std::make_unique<PolishTask>(engine, &pool);
    task->start(taskGuide(2), "/m");
    entered.get_future().wait();
    task.reset();
    release.set_value();
    pool.waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(engine->requests.size(), 1u);
}

} // namespace
} // namespace quorva
