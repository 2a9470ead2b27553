#include "LoopbackServer.h"

#include "ondevice/LanguageEngine.h"
#include "ondevice/OnDeviceLanguageModelEngine.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <thread>

namespace quorva {
namespace {

struct FakeContainer final : LanguageModelContainer {
    explicit FakeContainer(std::filesystem::path folder) : folder(std::move(folder)) {}
    std::filesystem::path folder;
};

// A scripted runtime: loads can be held until released, and replies are the
// pieces the test gives.
class FakeLanguageRuntime final : public LanguageRuntime {
public:
    std::shared_ptr<LanguageModelContainer> load(const std::filesystem::path& folder) override
    {
        std::unique_lock lock(mutex);
        loads += 1;
        loadStarted.notify_all();
        released.wait(lock, [this] { return !holdLoads; });
        if (failLoads)
            throw std::runtime_error("no model here");
        return std::make_shared<FakeContainer>(folder);
    }
    void stream(LanguageModelContainer&, const std::string& instructions, const std::vector<ChatMessage>& messages,
                const GenerationParameters& parameters, int maxTokens,
                const std::function<bool(const std::string&)>& onText,
                const std::function<void(const CompletionInfo&)>& onCompletion) override
    {
        {
            std::lock_guard lock(mutex);
            lastInstructions = instructions;
            lastMessages = messages;
            lastParameters = parameters;
            lastMaxTokens = maxTokens;
        }
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            if (failAfter && i == *failAfter)
                throw std::runtime_error("stream broke");
            piecesRead += 1;
            if (!onText(pieces[i]))
                return;
        }
        if (failAfter && *failAfter >= pieces.size())
            throw std::runtime_error("stream broke");
        onCompletion({12, std::int64_t(pieces.size()), 0.5, 1.5});
    }
    void waitForLoads(int count)
    {
        std::unique_lock lock(mutex);
        loadStarted.wait(lock, [&] { return loads >= count; });
    }
    void release()
    {
        {
            std::lock_guard lock(mutex);
            holdLoads = false;
        }
        released.notify_all();
    }

    std::mutex mutex;
    std::condition_variable loadStarted, released;
    int loads = 0;
    bool holdLoads = false;
    bool failLoads = false;
    std::vector<std::string> pieces{"Hello", " world"};
    std::optional<std::size_t> failAfter;
    std::atomic<int> piecesRead = 0;
    std::string lastInstructions;
    std::vector<ChatMessage> lastMessages;
    GenerationParameters lastParameters;
    int lastMaxTokens = 0;
};

struct LanguageEngineFixture : ::testing::Test {
    std::shared_ptr<FakeLanguageRuntime> runtime = std::make_shared<FakeLanguageRuntime>();
    std::shared_ptr<test::ManualScheduler> scheduler = std::make_shared<test::ManualScheduler>();
    std::shared_ptr<LanguageEngine> engine = LanguageEngine::create(runtime, scheduler);
    const std::filesystem::path folderA = "/models/a";
    const std::filesystem::path folderB = "/models/b";

    GenerationStats run(const std::filesystem::path& folder, std::string* text = nullptr)
    {
        return engine->generate(folder, "Be brief.", {}, "Prompt", 50, [text](const std::string& piece) {
            if (text)
                *text += piece;
            return true;
        });
    }
};

TEST_F(LanguageEngineFixture, SendsInstructionsExamplesAndPromptWithFixedParameters)
{
    std::string text;
    engine->generate(folderA, "System", {{"u1", "a1"}, {"u2", "a2"}}, "Prompt", 60 + 45 * 2,
                     [&](const std::string& piece) {
                         text += piece;
                         return true;
                     });
    using Role = ChatMessage::Role;
    EXPECT_EQ(runtime->lastInstructions, "System");
    EXPECT_EQ(runtime->lastMessages, (std::vector<ChatMessage>{{Role::user, "u1"},
                                                               {Role::assistant, "a1"},
                                                               {Role::user, "u2"},
                                                               {Role::assistant, "a2"},
                                                               {Role::user, "Prompt"}}));
    EXPECT_EQ(runtime->lastMaxTokens, 150);
    const GenerationParameters& p = runtime->lastParameters;
    EXPECT_EQ(p.temperature, 0);
    EXPECT_EQ(p.topP, 1.0);
    EXPECT_EQ(p.topK, 0);
    EXPECT_EQ(p.minP, 0);
    EXPECT_FALSE(p.repetitionPenalty || p.presencePenalty || p.frequencyPenalty || p.seed || p.maxKVCacheSize
                 || p.kvCacheBits);
    EXPECT_EQ(p.penaltyContextSize, 20);
    EXPECT_EQ(p.kvCacheGroupSize, 64);
    EXPECT_EQ(text, "Hello world");
}

TEST_F(LanguageEngineFixture, NoExamplesSendsThePromptAlone)
{
    run(folderA);
    EXPECT_EQ(runtime->lastMessages, (std::vector<ChatMessage>{{ChatMessage::Role::user, "Prompt"}}));
}

TEST_F(LanguageEngineFixture, StatsComeFromTheCompletionRecord)
{
    const GenerationStats stats = run(folderA);
    EXPECT_EQ(stats.promptTokens, 12);
    EXPECT_EQ(stats.outputTokens, 2);
    EXPECT_EQ(stats.promptSeconds, 0.5);
    EXPECT_EQ(stats.generateSeconds, 1.5);
    ASSERT_TRUE(stats.firstTokenSeconds.has_value());
    EXPECT_GE(stats.seconds, *stats.firstTokenSeconds);
}

TEST_F(LanguageEngineFixture, StreamWithoutTextHasNoFirstTokenTime)
{
    runtime->pieces.clear();
    const GenerationStats stats = run(folderA);
    EXPECT_FALSE(stats.firstTokenSeconds.has_value());
    EXPECT_EQ(stats.promptTokens, 12);
    EXPECT_EQ(stats.outputTokens, 0);
}

TEST_F(LanguageEngineFixture, TwoGenerationsDuringOneLoadShareIt)
{
    runtime->holdLoads = true;
    auto first = std::async(std::launch::async, [&] { return run(folderA); });
    runtime->waitForLoads(1);
    auto second = std::async(std::launch::async, [&] { return run(folderA); });
    // The second waits for the load in flight and holds a job meanwhile.
    while (engine->activeJobs() < 2)
        std::this_thread::yield();
    runtime->release();
    first.get();
    second.get();
    EXPECT_EQ(runtime->loads, 1);
    EXPECT_EQ(engine->activeJobs(), 0);
}

TEST_F(LanguageEngineFixture, LoadForAnotherFolderDuringALoadGetsTheLoadInFlight)
{
    runtime->holdLoads = true;
    auto first = std::async(std::launch::async, [&] { return engine->load(folderA); });
    runtime->waitForLoads(1);
    auto second = std::async(std::launch::async, [&] { return engine->load(folderB); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    runtime->release();
    auto a = first.get();
    auto b = second.get();
    EXPECT_EQ(a, b);
    EXPECT_EQ(dynamic_cast<FakeContainer&>(*b).folder, folderA);
    EXPECT_EQ(runtime->loads, 1);
}

TEST_F(LanguageEngineFixture, LoadOfTheLoadedFolderReturnsAtOnceAndRestartsTheWait)
{
    auto first = engine->load(folderA);
    scheduler->advance(100);
    auto again = engine->load(folderA);
    EXPECT_EQ(first, again);
    EXPECT_EQ(runtime->loads, 1);
    scheduler->advance(100); // 200 s after the first load, 100 s after the second
    EXPECT_TRUE(engine->isLoaded());
    scheduler->advance(20);
    EXPECT_FALSE(engine->isLoaded());
}

TEST_F(LanguageEngineFixture, UnloadsOneHundredTwentySecondsAfterTheLastJob)
{
    run(folderA);
    scheduler->advance(119);
    EXPECT_TRUE(engine->isLoaded());
    run(folderA); // a job within the wait cancels it
    scheduler->advance(119);
    EXPECT_TRUE(engine->isLoaded());
    scheduler->advance(1);
    EXPECT_FALSE(engine->isLoaded());
    EXPECT_FALSE(engine->loadedFolder().has_value());
    run(folderA);
    EXPECT_EQ(runtime->loads, 2);
}

TEST_F(LanguageEngineFixture, UnloadIfIdleDuringAGenerationKeepsTheModel)
{
    std::atomic<bool> inside = false, proceed = false;
    auto job = std::async(std::launch::async, [&] {
        return engine->generate(folderA, "I", {}, "P", 10, [&](const std::string&) {
            inside = true;
            while (!proceed)
                std::this_thread::yield();
            return true;
        });
    });
    while (!inside)
        std::this_thread::yield();
    engine->unloadIfIdle();
    EXPECT_TRUE(engine->isLoaded());
    proceed = true;
    job.get();
    scheduler->advance(120);
    EXPECT_FALSE(engine->isLoaded());
}

TEST_F(LanguageEngineFixture, UnloadIfIdleWhenIdleUnloadsAtOnce)
{
    engine->load(folderA);
    engine->unloadIfIdle();
    EXPECT_FALSE(engine->isLoaded());
    EXPECT_EQ(scheduler->pending(), 0u);
}

TEST_F(LanguageEngineFixture, FailingLoadKeepsTheEarlierModel)
{
    engine->load(folderA);
    runtime->failLoads = true;
    EXPECT_THROW(run(folderB), std::runtime_error);
    EXPECT_EQ(engine->loadedFolder(), folderA);
    EXPECT_EQ(engine->activeJobs(), 0);
    // No load is left in flight: the next call tries again.
    runtime->failLoads = false;
    run(folderB);
    EXPECT_EQ(engine->loadedFolder(), folderB);
}

TEST_F(LanguageEngineFixture, StreamFailurePassesOnAndReleasesTheJob)
{
    runtime->failAfter = 1;
    EXPECT_THROW(run(folderA), std::runtime_error);
    EXPECT_EQ(engine->activeJobs(), 0);
    EXPECT_EQ(scheduler->pending(), 1u);
}

class TitleCollector final : public StreamedReplyCollector {
public:
    std::mutex& lock() override { return mutex_; }
    void feed(std::string_view piece) override { text += piece; }
    bool isComplete() const override { return text.find("\"title\"") != std::string::npos; }
    std::string text;

private:
    std::mutex mutex_;
};

TEST_F(LanguageEngineFixture, CollectorStopsReadingOnceComplete)
{
    runtime->pieces = {"{", "\"title\"", ":\"x\"}", "never read"};
    TitleCollector collector;
    const GenerationStats stats = engine->generate(folderA, "T", {}, "P", 40, collector);
    EXPECT_EQ(collector.text, "{\"title\"");
    EXPECT_EQ(runtime->piecesRead, 2);
    EXPECT_EQ(stats.outputTokens, 0);
    EXPECT_EQ(stats.promptTokens, 0);
    EXPECT_TRUE(stats.firstTokenSeconds.has_value());
}

TEST_F(LanguageEngineFixture, CallbackStopEndsTheJob)
{
    runtime->pieces = {"a", "b", "c"};
    std::string text;
    engine->generate(folderA, "I", {}, "P", 10, [&](const std::string& piece) {
        text += piece;
        return text.size() < 2;
    });
    EXPECT_EQ(text, "ab");
    EXPECT_EQ(engine->activeJobs(), 0);
}

TEST_F(LanguageEngineFixture, PolisherAdapterPassesTheRequestThrough)
{
    runtime->pieces = {"one", "two", "three"};
    OnDeviceLanguageModelEngine adapter(engine);
    GenerationRequest request{folderB, "System", {{"u", "a"}}, "Prompt", 40};
    std::string text;
    const GenerationStats stats = adapter.generate(request, [&](std::string_view piece) {
        text += piece;
        return text.size() < 6;
    });
    EXPECT_EQ(text, "onetwo");
    EXPECT_EQ(stats.outputTokens, 0); // stopped before the completion record
    EXPECT_EQ(runtime->lastMaxTokens, 40);
    EXPECT_EQ(runtime->lastMessages.size(), 3u);
    EXPECT_EQ(engine->loadedFolder(), folderB);
}

} // namespace
} // namespace quorva
