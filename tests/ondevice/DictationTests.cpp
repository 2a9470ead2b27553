#include "QtTestSupport.h"

#include "ondevice/Dictation.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace quorva {
namespace {

namespace fs = std::filesystem;

struct RecorderLog {
    int started = 0;
    int stopped = 0;
    bool failStart = false;
    std::vector<fs::path> files;
};

class FakeRecorder final : public MicrophoneRecorder {
public:
    explicit FakeRecorder(std::shared_ptr<RecorderLog> log) : log_(std::move(log)) {}
    void start(const fs::path& file) override
    {
        if (log_->failStart)
            throw MicrophoneError::noInput();
        log_->started += 1;
        log_->files.push_back(file);
        std::ofstream(file) << "audio";
    }
    void stop() noexcept override { log_->stopped += 1; }

private:
    std::shared_ptr<RecorderLog> log_;
};

class FakeAccess final : public MicrophoneAccess {
public:
    Status status() override { return current; }
    bool requestAccess() override
    {
        requests += 1;
        current = answer;
        return answer == Status::authorized;
    }
    Status current = Status::authorized;
    Status answer = Status::authorized;
    int requests = 0;
};

struct DictationFixture : ::testing::Test {
    static void SetUpTestSuite() { test::ensureCoreApplication(); }
    test::TempDir dir;
    std::shared_ptr<RecorderLog> log = std::make_shared<RecorderLog>();
    std::shared_ptr<FakeAccess> access = std::make_shared<FakeAccess>();
    std::mutex mutex;
    std::string reply = "Open the menu";
    bool failTranscription = false;
    std::vector<SpeechModelLocation> locations;
    std::vector<bool> filesSeen; // whether the audio file was there when transcribed
    const Uuid step = Uuid::random();
    const SpeechModelLocation location{"/models/speech", "/models"};

    std::unique_ptr<Dictation> make()
    {
        return std::make_unique<Dictation>(Dictation::Services{
            [this] { return std::make_unique<FakeRecorder>(log); }, access,
            [this](const fs::path& file, const SpeechModelLocation& where) {
                std::lock_guard lock(mutex);
                locations.push_back(where);
                filesSeen.push_back(fs::exists(file));
                if (failTranscription)
                    throw std::runtime_error("The speech model couldn't be loaded.");
                return reply;
            },
            dir.path()});
    }

    // Finishes and waits for the answer.
    std::pair<std::string, std::exception_ptr> finish(Dictation& dictation)
    {
        bool done = false;
        std::pair<std::string, std::exception_ptr> result;
        dictation.finish(location, [&](std::string text, std::exception_ptr error) {
            result = {std::move(text), error};
            done = true;
        });
        EXPECT_TRUE(test::runUntil([&] { return done; }));
        return result;
    }
};

TEST_F(DictationFixture, OneDictationGoesThroughItsPhases)
{
    auto dictation = make();
    std::vector<Dictation::Phase> phases;
    QObject::connect(dictation.get(), &Dictation::phaseChanged, [&] { phases.push_back(dictation->phase()); });
    dictation->start(step);
    ASSERT_EQ(log->files.size(), 1u);
    const fs::path file = log->files[0];
    EXPECT_EQ(file.parent_path(), dir.path());
    EXPECT_EQ(file.filename().string().rfind("dictation-", 0), 0u);
    EXPECT_EQ(file.extension(), ".caf");
    EXPECT_FALSE(file.filename().string().find(step.toString()) != std::string::npos);
    const auto [text, error] = finish(*dictation);
    EXPECT_EQ(text, "Open the menu");
    EXPECT_FALSE(error);
    EXPECT_EQ(phases, (std::vector<Dictation::Phase>{Dictation::Phase::listening(step),
                                                     Dictation::Phase::transcribing(step), Dictation::Phase::idle()}));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(log->stopped, 1);
    EXPECT_EQ(locations, std::vector<SpeechModelLocation>{location});
    EXPECT_EQ(filesSeen, std::vector<bool>{true}); // read before it was deleted
}

TEST_F(DictationFixture, StartWhileBusyChangesNothing)
{
    auto dictation = make();
    dictation->start(step);
    dictation->start(Uuid::random());
    EXPECT_EQ(dictation->phase(), Dictation::Phase::listening(step));
    EXPECT_EQ(log->started, 1);
}

TEST_F(DictationFixture, MicrophoneRefusedThrowsAndStaysIdle)
{
    struct Case {
        MicrophoneAccess::Status status;
        MicrophoneAccess::Status answer;
        int requests;
    };
    const Case cases[] = {
        {MicrophoneAccess::Status::denied, MicrophoneAccess::Status::denied, 0},
        {MicrophoneAccess::Status::restricted, MicrophoneAccess::Status::restricted, 0},
        {MicrophoneAccess::Status::notDetermined, MicrophoneAccess::Status::denied, 1},
    };
    for (const auto& c : cases) {
        access->current = c.status;
        access->answer = c.answer;
        access->requests = 0;
        auto dictation = make();
        try {
            dictation->start(step);
            FAIL() << "expected microphoneOff";
        } catch (const DictationError& error) {
            EXPECT_EQ(error, DictationError::microphoneOff());
            EXPECT_STREQ(error.what(), "Quorva can't use the microphone. Check that a microphone is connected "
                                       "and turned on in the desktop's sound settings.");
        }
        EXPECT_EQ(access->requests, c.requests);
        EXPECT_EQ(dictation->phase(), Dictation::Phase::idle());
    }
    EXPECT_EQ(log->started, 0);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST_F(DictationFixture, AccessGivenAtThePromptStarts)
{
    access->current = MicrophoneAccess::Status::notDetermined;
    auto dictation = make();
    dictation->start(step);
    EXPECT_EQ(access->requests, 1);
    EXPECT_EQ(dictation->phase(), Dictation::Phase::listening(step));
}

TEST_F(DictationFixture, RecorderFailureIsPassedOnAndReleasesTheMicrophone)
{
    log->failStart = true;
    auto dictation = make();
    try {
        dictation->start(step);
        FAIL() << "expected the recorder's error";
    } catch (const MicrophoneError& error) {
        EXPECT_STREQ(error.what(), "No microphone input is available.");
    }
    EXPECT_EQ(dictation->phase(), Dictation::Phase::idle());
    EXPECT_EQ(log->stopped, 1);
}

TEST_F(DictationFixture, TwoDictationsUseTwoFiles)
{
    auto dictation = make();
    dictation->start(step);
    finish(*dictation);
    dictation->start(step);
    finish(*dictation);
    ASSERT_EQ(log->files.size(), 2u);
    EXPECT_NE(log->files[0], log->files[1]);
}

TEST_F(DictationFixture, FinishWhenNotListeningAnswersEmptyAtOnce)
{
    auto dictation = make();
    bool called = false;
    dictation->finish(location, [&](std::string text, std::exception_ptr error) {
        called = true;
        EXPECT_EQ(text, "");
        EXPECT_FALSE(error);
    });
    EXPECT_TRUE(called);
    EXPECT_TRUE(locations.empty());
}

TEST_F(DictationFixture, SilenceGivesEmptyTextAndDeletesTheFile)
{
    reply = "";
    auto dictation = make();
    dictation->start(step);
    const auto [text, error] = finish(*dictation);
    EXPECT_EQ(text, "");
    EXPECT_EQ(dictation->phase(), Dictation::Phase::idle());
    EXPECT_FALSE(fs::exists(log->files[0]));
}

TEST_F(DictationFixture, FailedTranscriptionPassesTheErrorOn)
{
    failTranscription = true;
    auto dictation = make();
    dictation->start(step);
    const auto [text, error] = finish(*dictation);
    ASSERT_TRUE(error);
    EXPECT_THROW(std::rethrow_exception(error), std::runtime_error);
    EXPECT_EQ(dictation->phase(), Dictation::Phase::idle());
    EXPECT_FALSE(fs::exists(log->files[0]));
}

TEST_F(DictationFixture, CancelWhileListeningStopsAndDeletes)
{
    auto dictation = make();
    dictation->start(step);
    dictation->cancel();
    EXPECT_EQ(dictation->phase(), Dictation::Phase::idle());
    EXPECT_EQ(log->stopped, 1);
    EXPECT_FALSE(fs::exists(log->files[0]));
    const auto [text, error] = finish(*dictation);
    EXPECT_EQ(text, "");
    dictation->cancel(); // harmless when idle
    EXPECT_EQ(dictation->phase(), Dictation::Phase::idle());
}

TEST_F(DictationFixture, AnOldFinishNeverResetsANewerDictation)
{
    auto dictation = make();
    dictation->start(step);
    bool firstDone = false;
    std::string firstText;
    dictation->finish(location, [&](std::string text, std::exception_ptr) {
        firstText = text;
        firstDone = true;
    });
    // The user cancels during the transcription and starts again at once.
    dictation->cancel();
    const Uuid next = Uuid::random();
    dictation->start(next);
    ASSERT_TRUE(test::runUntil([&] { return firstDone; }));
    EXPECT_EQ(firstText, "Open the menu");
    EXPECT_EQ(dictation->phase(), Dictation::Phase::listening(next));
    ASSERT_EQ(log->files.size(), 2u);
    EXPECT_TRUE(fs::exists(log->files[1])); // the newer file is still there
    EXPECT_FALSE(fs::exists(log->files[0]));
    finish(*dictation);
    EXPECT_FALSE(fs::exists(log->files[1]));
}

TEST_F(DictationFixture, DestroyingAListeningDictationReleasesTheMicrophone)
{
    {
        auto dictation = make();
        dictation->start(step);
    }
    EXPECT_EQ(log->stopped, 1);
}

} // namespace
} // namespace quorva
