#include "LoopbackServer.h"

#include "ondevice/SpeechEngine.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <thread>

namespace quorva {
namespace {

class FakePipeline final : public SpeechPipeline {
public:
    std::vector<TranscriptionResult> transcribe(const std::filesystem::path&, const DecodingOptions& options,
                                                const TranscriptionProgress& progress) override
    {
        lastOptions = options;
        if (progress)
            for (double done : told)
                progress(done);
        if (fail)
            throw std::runtime_error("cannot decode");
        return results;
    }
    std::vector<TranscriptionResult> results;
    DecodingOptions lastOptions;
    std::vector<double> told; // the progress this pipeline tells
    bool fail = false;
};

class FakeSpeechRuntime final : public SpeechRuntime {
public:
    std::shared_ptr<SpeechPipeline> createPipeline(const SpeechPipelineConfiguration& configuration) override
    {
        std::unique_lock lock(mutex);
        creations += 1;
        lastConfiguration = configuration;
        started.notify_all();
        released.wait(lock, [this] { return !hold; });
        if (failFor && configuration.modelFolder == *failFor)
            throw std::runtime_error("bad model");
        return pipeline;
    }
    void release()
    {
        {
            std::lock_guard lock(mutex);
            hold = false;
        }
        released.notify_all();
    }
    std::mutex mutex;
    std::condition_variable started, released;
    int creations = 0;
    bool hold = false;
    std::optional<std::filesystem::path> failFor;
    SpeechPipelineConfiguration lastConfiguration;
    std::shared_ptr<FakePipeline> pipeline = std::make_shared<FakePipeline>();
};

struct SpeechEngineFixture : ::testing::Test {
    std::shared_ptr<FakeSpeechRuntime> runtime = std::make_shared<FakeSpeechRuntime>();
    std::shared_ptr<test::ManualScheduler> scheduler = std::make_shared<test::ManualScheduler>();
    std::shared_ptr<SpeechEngine> engine = SpeechEngine::create(runtime, scheduler);
    SpeechModelLocation locationA{"/models/a", "/models/a/tokenizer"};
    SpeechModelLocation locationB{"/models/b", "/models"};
};

TranscriptionSegment segment(float start, float end, std::string text,
                             std::optional<std::vector<WordTiming>> words = std::nullopt)
{
    return {start, end, std::move(text), std::move(words)};
}

TEST(TranscriptWordsTest, WordRules)
{
    struct Case {
        const char* name;
        std::vector<TranscriptionSegment> segments;
        double offset;
        std::vector<TranscriptWord> words;
    };
    const Case cases[] = {
        {"spread evenly", {segment(1.0f, 2.0f, "open the  menu")}, 0.5,
         {{"open", 1.5, 1.5 + 1.0 / 3}, {"the", 1.5 + 1.0 / 3, 1.5 + 2.0 / 3}, {"menu", 1.5 + 2.0 / 3, 2.5}}},
        {"special tokens only", {segment(0, 1, "<|en|> <|0.00|>")}, 0, {}},
        {"timed words trimmed, blanks and specials skipped",
         {segment(0, 3, "ignored", std::vector<WordTiming>{{" ", 0, 0.1f}, {" Hello,", 0.5f, 1.0f}, {"<|endoftext|>", 1, 2}})},
         10, {{"Hello,", 10.5, 11.0}}},
        {"empty timing list spreads the text", {segment(2, 4, "a b", std::vector<WordTiming>{})}, 0,
         {{"a", 2, 3}, {"b", 3, 4}}},
        {"zero-length segment", {segment(5, 5, "x y")}, 0, {{"x", 5, 5}, {"y", 5, 5}}},
        {"overlapping segments sorted", {segment(3, 4, "late"), segment(1, 2, "early")}, 0,
         {{"early", 1, 2}, {"late", 3, 4}}},
    };
    for (const auto& c : cases) {
        const auto words = transcriptWords({TranscriptionResult{"", c.segments}}, c.offset);
        ASSERT_EQ(words.size(), c.words.size()) << c.name;
        for (std::size_t i = 0; i < words.size(); ++i) {
            EXPECT_EQ(words[i].text, c.words[i].text) << c.name;
            EXPECT_NEAR(words[i].start, c.words[i].start, 1e-6) << c.name;
            EXPECT_NEAR(words[i].end, c.words[i].end, 1e-6) << c.name;
        }
    }
}

TEST(DictationTextTest, JoinsAndCollapsesWhitespace)
{
    auto results = [](std::vector<std::string> texts) {
        std::vector<TranscriptionResult> out;
        for (auto& t : texts)
            out.push_back({t, {}});
        return out;
    };
    EXPECT_EQ(dictationText(results({"Hello ", " world"})), "Hello world");
    EXPECT_EQ(dictationText(results({"", ""})), "");
    EXPECT_EQ(dictationText(results({})), "");
    EXPECT_EQ(dictationText(results({"\n line\tone  ", "two\n"})), "line one two");
}

TEST(DecodingOptionsTest, DictationAndRecordingColumns)
{
    const auto dictation = DecodingOptions::forDictation();
    const auto recording = DecodingOptions::forRecording();
    EXPECT_TRUE(dictation.withoutTimestamps);
    EXPECT_FALSE(dictation.wordTimestamps);
    EXPECT_EQ(dictation.chunkingStrategy, ChunkingStrategy::none);
    EXPECT_FALSE(recording.withoutTimestamps);
    EXPECT_TRUE(recording.wordTimestamps);
    EXPECT_EQ(recording.chunkingStrategy, ChunkingStrategy::voiceActivityDetection);
    for (const auto& o : {dictation, recording}) {
        EXPECT_EQ(o.temperature, 0);
        EXPECT_FLOAT_EQ(o.temperatureIncrementOnFallback, 0.2f);
        EXPECT_EQ(o.temperatureFallbackCount, 5);
        EXPECT_EQ(o.sampleLength, 224);
        EXPECT_EQ(o.topK, 5);
        EXPECT_TRUE(o.detectLanguage);
        EXPECT_FALSE(o.language.has_value());
        EXPECT_FLOAT_EQ(o.compressionRatioThreshold, 2.4f);
        EXPECT_FLOAT_EQ(o.noSpeechThreshold, 0.6f);
    }
}

TEST(TranscriberErrorTest, Message)
{
    EXPECT_STREQ(TranscriberError::modelNotReady().what(),
                 "Quorva is still downloading its required resources. Narration will be added automatically when "
                 "they\u2019re ready.");
}

TEST_F(SpeechEngineFixture, TranscribeRecordingPassesTheLocationAndRecordingOptions)
{
    runtime->pipeline->results = {{"", {segment(0, 1, "hi there")}}};
    const auto words = engine->transcribeRecording("/tmp/a.caf", locationA, 2.0);
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0].start, 2.0);
    EXPECT_EQ(runtime->lastConfiguration.modelFolder, locationA.modelFolder);
    EXPECT_EQ(runtime->lastConfiguration.tokenizerFolder, locationA.tokenizerBase);
    EXPECT_EQ(runtime->lastConfiguration.computeOptions, SpeechEngine::computeOptions());
    EXPECT_FALSE(runtime->lastConfiguration.prewarm);
    EXPECT_FALSE(runtime->lastConfiguration.download);
    EXPECT_TRUE(runtime->pipeline->lastOptions.wordTimestamps);
    EXPECT_EQ(engine->activeJobs(), 0);

    // The pipeline's progress reaches the caller as it is told.
    runtime->pipeline->told = {0.25, 0.5, 1.0};
    std::vector<double> heard;
    engine->transcribeRecording("/tmp/a.caf", locationA, 2.0, [&](double done) { heard.push_back(done); });
    EXPECT_EQ(heard, runtime->pipeline->told);
}

TEST_F(SpeechEngineFixture, TwoLoadsTogetherMakeOnePipeline)
{
    runtime->hold = true;
    auto first = std::async(std::launch::async, [&] { return engine->load(locationA.modelFolder, "/t"); });
    {
        std::unique_lock lock(runtime->mutex);
        runtime->started.wait(lock, [&] { return runtime->creations == 1; });
    }
    auto second = std::async(std::launch::async, [&] { return engine->load(locationA.modelFolder, "/other"); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    runtime->release();
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(runtime->creations, 1);
}

TEST_F(SpeechEngineFixture, FailedLoadOfAnotherFolderKeepsTheLoadedOne)
{
    engine->load(locationA.modelFolder, locationA.tokenizerBase);
    runtime->failFor = locationB.modelFolder;
    EXPECT_THROW(engine->transcribe("/tmp/a.caf", locationB), std::runtime_error);
    EXPECT_EQ(engine->loadedFolder(), locationA.modelFolder);
    EXPECT_EQ(engine->activeJobs(), 0);
    // The same folder with another tokenizer base is not loaded again.
    engine->load(locationA.modelFolder, "/elsewhere");
    EXPECT_EQ(runtime->creations, 2);
}

TEST_F(SpeechEngineFixture, FailedTranscriptionEndsTheJobAndKeepsThePipeline)
{
    runtime->pipeline->fail = true;
    EXPECT_THROW(engine->transcribe("/tmp/a.caf", locationA), std::runtime_error);
    EXPECT_EQ(engine->activeJobs(), 0);
    EXPECT_TRUE(engine->isLoaded());
}

TEST_F(SpeechEngineFixture, IdleUnloadAfterTheLastJob)
{
    runtime->pipeline->results = {{"Hello ", {}}, {" world", {}}};
    EXPECT_EQ(engine->transcribe("/tmp/a.caf", locationA), "Hello world");
    EXPECT_TRUE(runtime->pipeline->lastOptions.withoutTimestamps);
    scheduler->advance(100);
    engine->transcribe("/tmp/a.caf", locationA); // cancels the pending unload
    scheduler->advance(119);
    EXPECT_TRUE(engine->isLoaded());
    scheduler->advance(1);
    EXPECT_FALSE(engine->isLoaded());
}

TEST_F(SpeechEngineFixture, UnloadIfIdleDuringAJobOnlyCancelsTheWait)
{
    engine->preload(locationA.modelFolder, locationA.tokenizerBase);
    engine->beginJob();
    engine->unloadIfIdle();
    EXPECT_TRUE(engine->isLoaded());
    EXPECT_EQ(scheduler->pending(), 0u);
    engine->endJob();
    engine->endJob(); // a surplus end never goes below zero
    EXPECT_EQ(engine->activeJobs(), 0);
    scheduler->advance(120);
    EXPECT_FALSE(engine->isLoaded());
}

TEST_F(SpeechEngineFixture, UnloadIfIdleDuringALoadUnloadsNothing)
{
    runtime->hold = true;
    auto load = std::async(std::launch::async, [&] { return engine->load(locationA.modelFolder, "/t"); });
    {
        std::unique_lock lock(runtime->mutex);
        runtime->started.wait(lock, [&] { return runtime->creations == 1; });
    }
    engine->unloadIfIdle();
    runtime->release();
    load.get();
    EXPECT_TRUE(engine->isLoaded());
}

} // namespace
} // namespace quorva
