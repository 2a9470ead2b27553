// The whole application on one processor (`taskset -c 0`, as on a virtual
// machine with one processor or a container limited to one): the record
// picker draws its cards, a recording of the entire screen starts and stops,
// its guide shows in the editor, the editor's Preview opens and a PDF is
// exported. The library, the picker, a recording and a video export are
// ended with SIGTERM, as a logout or a service manager ends a program: the
// application is gone within 10 seconds, a recording under way saved.

#include "RoadSession.h"

#include <QImage>

#include <gtest/gtest.h>

#include <csignal>
#include <set>

namespace quorva::test {
namespace {

// How long a program may take to end on SIGTERM.
constexpr int kTermMs = 10000;

class OneCoreRoad : public RoadSession {
protected:
    std::string caseName() const override { return "one-core"; }
    Stop stopWay() const override { return Stop::shortcut; }
    int typingDelayMs() const override { return 60; }
    std::vector<const char*> programs() const override { return {"taskset"}; }
    QStringList launcher() const override { return {"taskset", "-c", "0"}; }

    void SetUp() override
    {
        RoadSession::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Exports go to a folder of the test's own.
        exports_ = fs::path(home_.path().toStdString()) / "exports";
        fs::create_directories(exports_);
        QFile settings(home_.path() + "/quorva/config/Quorva/settings.json");
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
        settings.write(QByteArray(R"({"hasFinishedSetup": true, "exportFolder": ")") + exports_.c_str() + "\"}");
    }

    // The application really runs on one processor.
    void expectOneProcessor()
    {
        QProcess taskset;
        taskset.start("taskset", {"-p", QString::number(quorva_->processId())});
        ASSERT_TRUE(taskset.waitForFinished(10000));
        const QString mask = QString::fromLocal8Bit(taskset.readAllStandardOutput()).trimmed();
        EXPECT_TRUE(mask.endsWith(": 1")) << mask.toStdString();
    }

    // SIGTERM, and the time the application takes to end.
    void terminateWithin(const std::string& state)
    {
        screenshot("term-" + state);
        const auto started = Clock::now();
        ::kill(pid_t(quorva_->processId()), SIGTERM);
        const bool ended = quorva_->waitForFinished(kTermMs);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
        EXPECT_TRUE(ended) << "SIGTERM did not end the application within " << kTermMs / 1000 << " s (" << state
                           << ")";
        if (!ended) {
            quorva_->kill();
            quorva_->waitForFinished(10000);
            return;
        }
        std::printf("SIGTERM in %s: ended in %lld ms\n", state.c_str(), static_cast<long long>(took));
        EXPECT_EQ(quorva_->exitStatus(), QProcess::NormalExit) << state << ": the application crashed as it ended";
    }

    // The picker as it shows: its card for the entire screen answers over
    // the accessibility bus, and its window holds a drawn picture (not one
    // colour: a window that maps but never paints shows what lay beneath or
    // nothing).
    void waitForPickerDrawn()
    {
        ASSERT_TRUE(xdotool({"key", "ctrl+alt+super+r"}));
        const auto recordNow = waitForShowing(quorva("push button", "Record now"), 60000);
        ASSERT_TRUE(recordNow) << "the question about the missing models did not show\n"
                               << describeShowing("Quorva");
        pause(400);
        ASSERT_TRUE(clickAt(*recordNow));
        card_ = waitForShowing(quorva("push button", "Record the entire screen"), 60000);
        ASSERT_TRUE(card_) << "the record picker's card did not show";
        pause(1500); // the pictures of the cards come in
        screenshot("picker");
        const QImage shot(QString::fromStdString(shots_ + "/picker.png"));
        ASSERT_FALSE(shot.isNull());
        const QImage cardPicture = shot.copy(card_->x, card_->y, card_->width, card_->height);
        std::set<QRgb> colours;
        for (int y = 0; y < cardPicture.height(); y += 2)
            for (int x = 0; x < cardPicture.width(); x += 2)
                colours.insert(cardPicture.pixel(x, y));
        EXPECT_GT(colours.size(), 20u) << "the picker's card is not drawn";
    }

    fs::path exports_;
    std::optional<ScreenBox> card_;
};

TEST_F(OneCoreRoad, RecordsAGuideEditsAndExportsIt)
{
    ASSERT_NO_FATAL_FAILURE(startRoadTestWindow());
    startQuorvaWithItsTray();
    expectOneProcessor();
    ASSERT_NO_FATAL_FAILURE(waitForPickerDrawn());
    ASSERT_TRUE(clickAt(*card_));
    ASSERT_TRUE(waitFor([&] { return !recordings().empty(); }, 60000)) << "no recording started";
    pause(1500);
    for (int i = 0; i < 2; ++i) {
        const auto button = waitForShowing({"Road test window", "push button", "Show details", ""}, 30000);
        ASSERT_TRUE(button);
        ASSERT_TRUE(clickAt(*button, "1", 100));
        pause(1500);
    }
    screenshot("recording");
    stopRecording("stop");
    nlohmann::json guide;
    ASSERT_NO_FATAL_FAILURE(waitForGuide("guide", &guide));
    EXPECT_FALSE(guide.at("steps").empty()) << guide.dump(2);

    // The editor shows the guide; its preview opens and closes.
    const auto preview = waitForShowing(quorva("push button", "Preview"), 60000);
    ASSERT_TRUE(preview) << "the editor did not show the guide\n" << describeShowing("Quorva");
    ASSERT_TRUE(clickAt(*preview));
    const auto done = waitForShowing(quorva("push button", "Done"), 60000);
    ASSERT_TRUE(done) << "the preview did not open";
    pause(1500);
    screenshot("preview");
    ASSERT_TRUE(clickAt(*done));
    pause(800);

    // A PDF export.
    const auto download = waitForShowing(quorva("push button", "Download"), 60000);
    ASSERT_TRUE(download);
    ASSERT_TRUE(clickAt(*download));
    const auto pdf = waitForShowing(quorva("check box", "PDF document"), 60000);
    ASSERT_TRUE(pdf) << "the export sheet did not show its PDF card\n" << describeShowing("Quorva");
    ASSERT_TRUE(clickAt(*pdf));
    const auto save = waitForShowing(quorva("push button", "", "Download PDF"), 60000);
    ASSERT_TRUE(save) << describeShowing("Quorva");
    pause(400);
    screenshot("export-sheet");
    ASSERT_TRUE(clickAt(*save));
    std::optional<fs::path> exported;
    ASSERT_TRUE(waitFor(
        [&] {
            std::error_code error;
            for (const auto& entry : fs::directory_iterator(exports_, error))
                if (entry.path().extension() == ".pdf" && entry.file_size() > 1000)
                    exported = entry.path();
            return exported.has_value();
        },
        120000))
        << "no PDF was exported";
    EXPECT_EQ(readText(*exported).rfind("%PDF", 0), 0u);
    pause(1500);
    screenshot("exported");
    // Without a file manager on this desktop, the application says where the file went.
    if (const auto ok = findShowing(quorva("push button", "OK")))
        ASSERT_TRUE(clickAt(*ok));

    // A video export, and SIGTERM while it runs: its sheet refuses to close
    // while at work, which does not keep the application from ending.
    const auto again = waitForShowing(quorva("push button", "Download"), 60000);
    ASSERT_TRUE(again);
    ASSERT_TRUE(clickAt(*again));
    const auto video = waitForShowing(quorva("check box", "Video walkthrough"), 60000);
    ASSERT_TRUE(video);
    ASSERT_TRUE(clickAt(*video));
    const auto saveVideo = waitForShowing(quorva("push button", "", "Download video"), 60000);
    ASSERT_TRUE(saveVideo) << describeShowing("Quorva");
    ASSERT_TRUE(clickAt(*saveVideo));
    pause(300);
    terminateWithin("exporting");
}

// One state each time: the application starts anew on one processor, is
// brought there as a person would, and gets SIGTERM.
TEST_F(OneCoreRoad, TermEndsItInEveryState)
{
    startQuorvaWithItsTray();
    pause(1000);
    terminateWithin("library");

    startQuorvaWithItsTray();
    ASSERT_NO_FATAL_FAILURE(waitForPickerDrawn());
    terminateWithin("picker");

    startQuorvaWithItsTray();
    ASSERT_NO_FATAL_FAILURE(waitForPickerDrawn());
    ASSERT_TRUE(clickAt(*card_));
    ASSERT_TRUE(waitFor([&] { return !recordings().empty(); }, 60000)) << "no recording started";
    pause(1500);
    ASSERT_TRUE(xdotool({"mousemove", "700", "500"}));
    ASSERT_TRUE(xdotool({"click", "1"}));
    pause(1500);
    terminateWithin("recording");
    ASSERT_EQ(recordings().size(), 1u);
    EXPECT_TRUE(fs::exists(recordings().front() / "manifest.json")) << "the recording under way was not saved";
}

} // namespace
} // namespace quorva::test
