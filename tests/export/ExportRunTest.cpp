#include "export/ExportRun.h"

#include "ExportTestSupport.h"
#include "export/ExportPublishing.h"
#include "export/VideoProgress.h"
#include "model/UserDefaults.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

namespace fs = std::filesystem;

namespace quorva {
namespace {

using test::GuiTest;

// Answers like the real publisher: later, on the interface thread; held
// answers wait until the test lets them go.
class FakePublishing : public ExportPublishing {
public:
    bool storage = false;
    bool hold = false;
    std::optional<PublishedGuideRecord> record;
    std::string failure;
    std::vector<fs::path> published;
    std::vector<std::string> publishedNames;
    std::vector<std::string> uploads;
    std::vector<std::function<void()>> held;

    bool hasStorage() const override { return storage; }
    std::optional<PublishedGuideRecord> publishedGuide(const Uuid&) const override { return record; }
    void publish(const fs::path& file, const std::string& name, ExportFormat format, const SessionSummary&,
                 Done done) override
    {
        Outcome outcome;
        if (!failure.empty()) {
            outcome.error = failure;
        } else {
            published.push_back(file);
            publishedNames.push_back(fs::path(file).filename().string());
            EXPECT_TRUE(fs::exists(file)) << "the file is there while it uploads";
            outcome.record = PublishedGuideRecord{rawValue(format), name + ".pdf",
                                                  std::string("https://example.invalid/x"),
                                                  PublishedGuideRecord::Audience::anyone};
        }
        answerLater(std::move(done), std::move(outcome));
    }
    void uploadCopy(const fs::path&, const std::string& name, Done done) override
    {
        uploads.push_back(name);
        Outcome outcome;
        if (!failure.empty())
            outcome.error = failure;
        answerLater(std::move(done), std::move(outcome));
    }
    std::string cloudProviderName() const override { return storage ? "Google Drive" : "cloud storage"; }

    void answerLater(Done done, Outcome outcome)
    {
        auto answer = [done = std::move(done), outcome = std::move(outcome)] { done(outcome); };
        if (hold)
            held.push_back(std::move(answer));
        else
            QTimer::singleShot(0, qApp, std::move(answer));
    }
};

class ExportRunTest : public GuiTest {
protected:
    ExportRunTest()
    {
        defaults.setBool("editor.background", false);
        folder.guide.title = "Run guide";
        folder.guide.steps = {test::frameStep(0, 0, "One")};
        test::completeRecording(folder);
        other.guide.title = "Other";
        other.guide.steps = {test::frameStep(0, 0, "Two")};
        test::completeRecording(other);
        model.guides = {entry(folder), entry(other)};
        model.guides.resize(1);
        model.settings.folderPath = out.path().string();
        model.fileName = "Run guide";
        hooks.reveal = [this](const fs::path& f) { revealed.push_back(f); };
        hooks.alert = [this](const std::string& t, const std::string& m) { alerts.push_back({t, m}); };
        hooks.copyText = [this](const std::string& t) { copied.push_back(t); };
        hooks.later = [this](int ms, std::function<void()> work) {
            delays.push_back(ms);
            work();
        };
    }
    static ExportSheetGuide entry(test::RecordingFolder& f)
    {
        ExportSheetGuide g;
        g.summary.id = f.manifest.id;
        g.summary.directory = f.dir.path();
        g.summary.guideTitle = f.guide.title;
        return g;
    }
    std::optional<bool> runOnce(ExportFormat format)
    {
        ExportJobRunner jobs(nullptr, defaults);
        ExportRun run(jobs, publishing, hooks);
        std::optional<bool> closed;
        run.start(model, format, &progress, [this] { ++uploading; }, [&](bool close) { closed = close; });
        waitFor([&] { return closed.has_value(); });
        return closed;
    }
    // Turns the loop until `done` holds (a generous deadline for a failure only).
    static void waitFor(const std::function<bool()>& done)
    {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < 120000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
    }
    std::size_t publishFolders() const { return tmp_.count("quorva-publish-"); }

    // Work folders are counted: the test has a temporary folder of its own.
    test::OwnTemporaryFolder tmp_;
    UserDefaults defaults = UserDefaults::inMemory();
    test::RecordingFolder folder{1, QSize(40, 30)};
    test::RecordingFolder other{1, QSize(40, 30)};
    test::TempDir out;
    ExportSheetModel model;
    FakePublishing publishing;
    ExportRunHooks hooks;
    VideoProgress progress;
    std::vector<fs::path> revealed;
    std::vector<std::pair<std::string, std::string>> alerts;
    std::vector<std::string> copied;
    std::vector<int> delays;
    int uploading = 0;
};

TEST_F(ExportRunTest, ExportRevealsTheFileAndCloses)
{
    EXPECT_EQ(runOnce(ExportFormat::pdf), true);
    ASSERT_EQ(revealed.size(), 1u);
    EXPECT_EQ(revealed[0], out / "Run guide.pdf");
    EXPECT_TRUE(alerts.empty());
}

// A video with narration asked for: a narration file that is gone or
// unreadable is no failure; the video is written silent and the finished
// message says it has no narration. Narration turned off says nothing.
struct NarrationCase {
    const char* name;
    bool asked;
    const char* file; // written into the recording folder as "audio.wav"; null: none
    bool saysSilent;
};

void PrintTo(const NarrationCase& c, std::ostream* out)
{
    *out << c.name;
}

class VideoNarrationRunTest : public ExportRunTest, public ::testing::WithParamInterface<NarrationCase> {};

TEST_P(VideoNarrationRunTest, VideoIsWrittenAndTheMessageSaysWhetherItHasNarration)
{
    const NarrationCase& c = GetParam();
    folder.manifest.audioFile = "audio.wav";
    test::completeRecording(folder);
    if (c.file && std::string(c.file) == "tone")
        test::writeToneWav(folder.dir / "audio.wav", 1.5);
    else if (c.file)
        test::writeText(folder.dir / "audio.wav", c.file);
    model.guides = {entry(folder)};
    model.guides[0].summary.hasAudio = true;
    defaults.setBool("videoExportNarration", c.asked);
    ASSERT_EQ(runOnce(ExportFormat::video), true);
    ASSERT_EQ(revealed.size(), 1u);
    EXPECT_EQ(revealed[0], out / "Run guide.mp4");
    EXPECT_TRUE(fs::exists(out / "Run guide.mp4"));
    if (c.saysSilent) {
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].first, kVideoWithoutNarrationTitle);
        EXPECT_EQ(alerts[0].second, kVideoWithoutNarrationMessage);
    } else {
        EXPECT_TRUE(alerts.empty()) << alerts.front().first;
    }
}

INSTANTIATE_TEST_SUITE_P(Export, VideoNarrationRunTest,
                         ::testing::Values(NarrationCase{"FileGone", true, nullptr, true},
                                           NarrationCase{"FileUnreadable", true, "RIFF but no sound", true},
                                           NarrationCase{"FileFine", true, "tone", false},
                                           NarrationCase{"NotAskedFileGone", false, nullptr, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExportRunTest, AFolderThatIsGoneGivesExportFailedAndKeepsTheSheet)
{
    model.settings.folderPath = (out / "gone").string();
    EXPECT_EQ(runOnce(ExportFormat::html), false);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].first, "Export failed");
    // The folder and what is wrong with it, not a temporary file's name.
    EXPECT_NE(alerts[0].second.find((out / "gone").string()), std::string::npos) << alerts[0].second;
    EXPECT_NE(alerts[0].second.find("doesn't exist"), std::string::npos) << alerts[0].second;
    EXPECT_EQ(alerts[0].second.find(".quorva-export-"), std::string::npos) << alerts[0].second;
    EXPECT_TRUE(revealed.empty());
}

// Asked-for cloud copies that cannot be made are reported, never skipped.
TEST_F(ExportRunTest, CloudCopyThatCannotBeMadeIsReported)
{
    model.saveToCloud = true;
    EXPECT_EQ(runOnce(ExportFormat::pdf), true);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].first, "Downloaded, but not saved to cloud storage");
    EXPECT_EQ(alerts[0].second, "The file is in " + out.path().filename().string() + ". " + kNoStorageMessage);
    EXPECT_EQ(revealed.size(), 1u);

    // With storage, a failed upload names the provider; the copy is named
    // after the typed name, not the numbered file.
    alerts.clear();
    publishing.storage = true;
    publishing.failure = "Network down.";
    EXPECT_EQ(runOnce(ExportFormat::pdf), true);
    EXPECT_EQ(publishing.uploads.back(), "Run guide");
    EXPECT_EQ(revealed.back(), out / "Run guide 2.pdf");
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].first, "Downloaded, but not saved to Google Drive");
    EXPECT_EQ(uploading, 2);
}

TEST_F(ExportRunTest, PublishWritesOnlyTheFirstGuideIntoAPrivateFolderThatGoes)
{
    model.purpose = ExportSheetPurpose::publish;
    model.guides = {entry(folder), entry(other)};
    publishing.storage = true;
    const std::size_t before = publishFolders();
    EXPECT_EQ(runOnce(ExportFormat::pdf), true);
    ASSERT_EQ(publishing.published.size(), 1u);
    EXPECT_EQ(publishing.publishedNames[0], "Run guide.pdf") << "one guide's PDF, never a zip of all";
    EXPECT_FALSE(fs::exists(publishing.published[0])) << "the temporary folder is removed";
    EXPECT_EQ(publishFolders(), before);
    EXPECT_EQ(copied, std::vector<std::string>{"https://example.invalid/x"});
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].first, "Guide published");
    EXPECT_EQ(delays, std::vector<int>{400});
    EXPECT_TRUE(revealed.empty());
    EXPECT_TRUE(fs::is_empty(out.path()));
}

TEST_F(ExportRunTest, PublishFailuresAndTheReplacingFlag)
{
    model.purpose = ExportSheetPurpose::publish;
    // The publisher's refusal is shown as it is.
    {
        publishing.failure = kNoStorageMessage;
        const std::size_t before = publishFolders();
        EXPECT_EQ(runOnce(ExportFormat::html), false);
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].first, "Couldn\u2019t publish the guide");
        EXPECT_EQ(alerts[0].second, publishing.failure);
        EXPECT_EQ(publishFolders(), before);
    }
    publishing.failure.clear();
    alerts.clear();
    publishing.record = PublishedGuideRecord{"gif", "A", std::nullopt, PublishedGuideRecord::Audience::anyone};
    EXPECT_EQ(runOnce(ExportFormat::pdf), true);
    EXPECT_EQ(alerts.back().first, "Guide published") << "published before as GIF, now PDF";
    publishing.record->format = "pdf";
    EXPECT_EQ(runOnce(ExportFormat::pdf), true);
    EXPECT_EQ(alerts.back().first, "Guide republished");
    publishing.record->format = "unknown";
    EXPECT_EQ(runOnce(ExportFormat::pdf), true);
    EXPECT_EQ(alerts.back().first, "Guide republished");

    // Nothing to publish says so.
    alerts.clear();
    model.guides.clear();
    EXPECT_EQ(runOnce(ExportFormat::pdf), false);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].second, "There is no guide to publish.");
}

// The upload runs in the background: the run ends only with the answer, and
// an answer that comes after the run has gone touches nothing.
TEST_F(ExportRunTest, PublishWaitsForTheAnswerAndALateAnswerIsDropped)
{
    model.purpose = ExportSheetPurpose::publish;
    publishing.storage = true;
    publishing.hold = true;
    std::optional<bool> closed;
    {
        ExportJobRunner jobs(nullptr, defaults);
        ExportRun run(jobs, publishing, hooks);
        run.start(model, ExportFormat::pdf, &progress, [this] { ++uploading; }, [&](bool close) { closed = close; });
        waitFor([&] { return !publishing.held.empty(); }); // the PDF is made on a worker
        ASSERT_EQ(publishing.held.size(), 1u);
        EXPECT_FALSE(closed) << "still uploading";
        EXPECT_EQ(uploading, 1);
        EXPECT_TRUE(alerts.empty());
        publishing.held.front()();
        EXPECT_EQ(closed, true);
        EXPECT_EQ(alerts.size(), 1u);
    }
    closed.reset();
    alerts.clear();
    publishing.held.clear();
    {
        ExportJobRunner jobs(nullptr, defaults);
        ExportRun run(jobs, publishing, hooks);
        run.start(model, ExportFormat::pdf, &progress, {}, [&](bool close) { closed = close; });
        waitFor([&] { return !publishing.held.empty(); });
        ASSERT_EQ(publishing.held.size(), 1u);
    }
    publishing.held.front()();
    EXPECT_FALSE(closed);
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(copied.size(), 1u) << "only the first run copied its link";
}

} // namespace
} // namespace quorva
