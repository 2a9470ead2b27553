// The whole application on one processor (`taskset -c 0`, as on a virtual
// machine with one processor or a container limited to one): the record
// picker draws its cards, a recording of the entire screen starts and stops,
// its guide shows in the editor, the editor's Preview opens and a PDF is
// exported. In every state a person meets (the library, the picker, a
// recording, a guide being generated, the editor, a video export) SIGTERM,
// as a logout or a service manager ends a program, ends the application
// within 10 seconds, what was recorded saved; so do Ctrl+Q and the window's
// close button wherever a person can press them.

#include "RoadSession.h"

#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <sched.h>
#include <set>

namespace quorva::test {
namespace {

// How long a program may take to end on SIGTERM.
constexpr int kTermMs = 10000;

class OneCoreRoad : public RoadSession {
protected:
    // A folder of screenshots for each test.
    std::string caseName() const override
    {
        return std::string("one-core/") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }
    Stop stopWay() const override { return Stop::shortcut; }
    int typingDelayMs() const override { return 60; }
    std::vector<const char*> programs() const override { return {"taskset"}; }
    QStringList launcher() const override { return {"taskset", "-c", QString::number(firstProcessor())}; }

    // The first processor this test may use: the application gets that one
    // alone (processor 0 on a machine of its own).
    static int firstProcessor()
    {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (::sched_getaffinity(0, sizeof set, &set) == 0)
            for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
                if (CPU_ISSET(cpu, &set))
                    return cpu;
        return 0;
    }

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
        taskset.start("taskset", {"-cp", QString::number(quorva_->processId())});
        ASSERT_TRUE(taskset.waitForFinished(10000));
        const QString list = QString::fromLocal8Bit(taskset.readAllStandardOutput()).trimmed();
        EXPECT_TRUE(list.endsWith(": " + QString::number(firstProcessor()))) << list.toStdString();
    }

    // How the application is asked to end.
    enum class Way { term, ctrlQ, closeButton };
    static const char* wayName(Way way)
    {
        switch (way) {
        case Way::term: return "SIGTERM";
        case Way::ctrlQ: return "Ctrl+Q";
        case Way::closeButton: return "the close button";
        }
        return "?";
    }

    // The application asked to end `way`, and the time it takes to end.
    void endWithin(Way way, const std::string& state)
    {
        const std::string name = std::string(way == Way::term ? "term-" : way == Way::ctrlQ ? "quit-" : "close-") + state;
        screenshot(name);
        const auto started = Clock::now();
        switch (way) {
        case Way::term: ::kill(pid_t(quorva_->processId()), SIGTERM); break;
        case Way::ctrlQ: ASSERT_TRUE(xdotool({"key", "--clearmodifiers", "ctrl+q"})); break;
        case Way::closeButton: ASSERT_NO_FATAL_FAILURE(clickCloseButton()); break;
        }
        const bool ended = quorva_->waitForFinished(kTermMs);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
        EXPECT_TRUE(ended) << wayName(way) << " did not end the application within " << kTermMs / 1000 << " s ("
                           << state << ")";
        if (!ended) {
            screenshot(name + "-stayed");
            quorva_->kill();
            quorva_->waitForFinished(10000);
            return;
        }
        std::printf("%s in %s: ended in %lld ms\n", wayName(way), state.c_str(), static_cast<long long>(took));
        EXPECT_EQ(quorva_->exitStatus(), QProcess::NormalExit) << state << ": the application crashed as it ended";
        EXPECT_EQ(quorva_->exitCode(), 0) << state;
    }
    void terminateWithin(const std::string& state) { endWithin(Way::term, state); }

    // The library window in front, as a person who has just started the
    // application sees it before pressing a shortcut in it: on a busy
    // processor the window manager may not have given it the keyboard yet.
    void bringTheLibraryToTheFront()
    {
        const QString library = waitForTitle("^Quorva$", 60000);
        ASSERT_FALSE(library.isEmpty()) << "no library window";
        ASSERT_TRUE(waitFor([&] {
            QString active;
            xdotool({"windowactivate", "--sync", library});
            return xdotool({"getactivewindow"}, &active) && active.trimmed() == library;
        }, 30000)) << "the library window did not come to the front";
    }

    // The close button of the library window's title bar, where the window
    // manager draws it: the right end of the bar above the window's own area.
    void clickCloseButton()
    {
        const QString library = waitForTitle("^(Quorva|.* guide|Recording)$", 10000);
        ASSERT_FALSE(library.isEmpty()) << "no library window";
        const auto area = geometry(library);
        ASSERT_TRUE(area);
        ASSERT_GT(area->y, 8) << "the window has no title bar";
        ASSERT_TRUE(clickAt({area->x + area->width - 14, area->y - 14, 6, 6}, "1", 80));
    }

    // The picker as it shows: its card for the entire screen answers over
    // the accessibility bus, and its window holds a drawn picture (not one
    // colour: a window that maps but never paints shows what lay beneath or
    // nothing).
    void waitForPickerDrawn(const std::string& shot = "picker")
    {
        // What lies where the picker opens, before it does.
        screenshot(shot + "-before");
        const QImage before(QString::fromStdString(shots_ + "/" + shot + "-before.png"));
        ASSERT_TRUE(xdotool({"key", "ctrl+alt+super+r"}));
        const auto recordNow = waitForShowing(quorva("push button", "Record now"), 60000);
        ASSERT_TRUE(recordNow) << "the question about the missing models did not show\n"
                               << describeShowing("Quorva");
        pause(400);
        ASSERT_TRUE(clickAt(*recordNow));
        card_ = waitForShowing(quorva("push button", "Record the entire screen"), 60000);
        ASSERT_TRUE(card_) << "the record picker's card did not show";
        pause(1500); // the pictures of the cards come in
        screenshot(shot);
        const QImage after(QString::fromStdString(shots_ + "/" + shot + ".png"));
        ASSERT_FALSE(after.isNull());
        const QImage cardPicture = after.copy(card_->x, card_->y, card_->width, card_->height);
        std::set<QRgb> colours;
        int changed = 0;
        for (int y = 0; y < cardPicture.height(); y += 2)
            for (int x = 0; x < cardPicture.width(); x += 2) {
                colours.insert(cardPicture.pixel(x, y));
                changed += cardPicture.pixel(x, y) != before.pixel(card_->x + x, card_->y + y);
            }
        EXPECT_GT(colours.size(), 20u) << "the picker's card is not drawn";
        // A window that maps but never paints shows what lay beneath it.
        EXPECT_GT(changed, cardPicture.width() * cardPicture.height() / 4 / 20) << "the picker's card is not drawn";
    }

    // A program that keeps Quorva's processor busy for as long as it runs,
    // as other work keeps a person's one processor: the screens are then not
    // read while recording (that reading waits for a processor with time to
    // spare), and the guide is still being made a while after the stop.
    std::unique_ptr<QProcess> keepItsProcessorBusy() const
    {
        auto busy = std::make_unique<QProcess>();
        busy->start("taskset", {"-c", QString::number(firstProcessor()), "sh", "-c", "while :; do :; done"});
        EXPECT_TRUE(busy->waitForStarted(10000)) << "the busy loop did not start";
        return busy;
    }
    static void endBusyLoop(const std::unique_ptr<QProcess>& busy)
    {
        busy->kill();
        busy->waitForFinished(5000);
    }

    // A recording of the road test window under way: the picker's card for
    // the entire screen, then `clicks` clicks on "Show details".
    void recordClicks(int clicks, const std::string& shot)
    {
        const std::size_t before = recordings().size();
        ASSERT_NO_FATAL_FAILURE(waitForPickerDrawn(shot));
        ASSERT_TRUE(clickAt(*card_));
        ASSERT_TRUE(waitFor([&] { return recordings().size() > before; }, 60000)) << "no recording started";
        pause(1500);
        for (int i = 0; i < clicks; ++i) {
            const auto button = waitForShowing({"Road test window", "push button", "Show details", ""}, 30000);
            ASSERT_TRUE(button);
            ASSERT_TRUE(clickAt(*button, "1", 100));
            pause(900);
        }
    }
    // The newest recording.
    fs::path newestRecording() const
    {
        fs::path newest;
        std::error_code error;
        for (const fs::path& folder : recordings())
            if (newest.empty() || fs::last_write_time(folder / "manifest.json", error) > fs::last_write_time(newest / "manifest.json", error))
                newest = folder;
        return newest;
    }
    // The editor of the one guide of the library, opened by a click on its row.
    void openTheGuide()
    {
        // A guide cut off by the end is made again at the start, and the
        // application says so: the person reads it and clicks it away.
        if (const auto ok = waitForShowing(quorva("push button", "OK"), 3000)) {
            pause(300);
            screenshot("told");
            ASSERT_TRUE(clickAt(*ok));
            pause(500);
        }
        // A guide whose steps are being written opens once they are
        // ("Processing…" stands for "New recording" until then).
        ASSERT_TRUE(waitForShowing(quorva("push button", "New recording"), 120000)) << "the guide is still being made";
        const auto row = waitForShowing(quorva("list item", ""), 60000);
        ASSERT_TRUE(row) << "the library lists no guide\n" << describeShowing("Quorva");
        ASSERT_TRUE(clickAt({row->x + 80, row->y, 200, row->height}));
        const bool opened = waitForShowing(quorva("push button", "Preview"), 60000).has_value();
        if (!opened)
            screenshot("editor-not-opened");
        ASSERT_TRUE(opened) << "the editor did not open\n" << describeShowing("Quorva");
        pause(800);
    }
    // A video export at work, from the editor.
    void startVideoExport()
    {
        const auto download = waitForShowing(quorva("push button", "Download"), 60000);
        ASSERT_TRUE(download);
        ASSERT_TRUE(clickAt(*download));
        const auto video = waitForShowing(quorva("check box", "Video walkthrough"), 60000);
        ASSERT_TRUE(video) << describeShowing("Quorva");
        ASSERT_TRUE(clickAt(*video));
        const auto saveVideo = waitForShowing(quorva("push button", "", "Download video"), 60000);
        ASSERT_TRUE(saveVideo) << describeShowing("Quorva");
        ASSERT_TRUE(clickAt(*saveVideo));
        pause(300);
    }

    // An export cut off by the end leaves nothing half-written in the
    // export folder: a video there is a finished one (its index written).
    void expectNoHalfWrittenExport()
    {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(exports_, error)) {
            const std::string name = entry.path().filename().string();
            if (entry.path().extension() == ".pdf")
                continue;
            EXPECT_EQ(entry.path().extension(), ".mp4") << "left in the export folder: " << name;
            EXPECT_NE(readText(entry.path()).find("moov"), std::string::npos) << "a half-written video: " << name;
        }
    }

    fs::path exports_;
    std::optional<ScreenBox> card_;
};

TEST_F(OneCoreRoad, RecordsAGuideEditsAndExportsIt)
{
    ASSERT_NO_FATAL_FAILURE(startRoadTestWindow());
    startQuorvaWithItsTray();
    expectOneProcessor();
    ASSERT_NO_FATAL_FAILURE(recordClicks(2, "picker"));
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
    if (const auto ok = findShowing(quorva("push button", "OK"))) {
        ASSERT_TRUE(clickAt(*ok));
    }

    // A video export, and SIGTERM while it runs: its sheet refuses to close
    // while at work, which does not keep the application from ending.
    ASSERT_NO_FATAL_FAILURE(startVideoExport());
    terminateWithin("exporting");
    expectNoHalfWrittenExport();
}

// One state each time: the application starts anew on one processor, is
// brought there as a person would, and gets SIGTERM.
TEST_F(OneCoreRoad, TermEndsItInEveryState)
{
    ASSERT_NO_FATAL_FAILURE(startRoadTestWindow());
    startQuorvaWithItsTray();
    pause(1000);
    terminateWithin("library");

    startQuorvaWithItsTray();
    ASSERT_NO_FATAL_FAILURE(waitForPickerDrawn());
    terminateWithin("picker");

    // A guide being generated: its recording is kept, and the guide is
    // made at the next start.
    startQuorvaWithItsTray();
    const auto busy = keepItsProcessorBusy();
    ASSERT_NO_FATAL_FAILURE(recordClicks(4, "picker-2"));
    stopRecording("");
    endBusyLoop(busy);
    ASSERT_TRUE(waitForShowing(quorva("label", "Everything is processed on this computer."), 30000))
        << "no generation showed\n" << describeShowing("Quorva");
    const fs::path generated = newestRecording();
    ASSERT_FALSE(fs::exists(generated / "guide.json")) << "the guide was made before the signal";
    terminateWithin("generating");
    EXPECT_TRUE(fs::exists(generated / "manifest.json")) << "the recording was not kept";

    startQuorvaWithItsTray();
    EXPECT_TRUE(waitFor([&] { return fs::exists(generated / "guide.json"); }, 120000))
        << "the guide cut off was not made at the next start";
    ASSERT_NO_FATAL_FAILURE(openTheGuide());
    terminateWithin("editor");

    startQuorvaWithItsTray();
    ASSERT_NO_FATAL_FAILURE(recordClicks(1, "picker-3"));
    const fs::path recorded = newestRecording();
    terminateWithin("recording");
    EXPECT_EQ(recordings().size(), 2u);
    EXPECT_TRUE(fs::exists(recorded / "manifest.json")) << "the recording under way was not saved";
}

// Ctrl+Q and the library window's close button (without a tray, closing it
// quits): each in the states where a person can press it.
TEST_F(OneCoreRoad, QuitAndTheCloseButtonEndItInEveryState)
{
    ASSERT_NO_FATAL_FAILURE(startRoadTestWindow());
    startQuorvaWithItsTray();
    pause(1000);
    ASSERT_NO_FATAL_FAILURE(bringTheLibraryToTheFront());
    endWithin(Way::ctrlQ, "library");
    startQuorvaWithItsTray();
    pause(1000);
    endWithin(Way::closeButton, "library");

    startQuorvaWithItsTray();
    ASSERT_NO_FATAL_FAILURE(waitForPickerDrawn());
    endWithin(Way::ctrlQ, "picker");

    // Generating the guide of a recording just stopped.
    startQuorvaWithItsTray();
    const auto busy = keepItsProcessorBusy();
    ASSERT_NO_FATAL_FAILURE(recordClicks(4, "picker-2"));
    stopRecording("");
    endBusyLoop(busy);
    ASSERT_TRUE(waitForShowing(quorva("label", "Everything is processed on this computer."), 30000))
        << "no generation showed\n" << describeShowing("Quorva");
    endWithin(Way::closeButton, "generating");
    ASSERT_EQ(recordings().size(), 1u);
    EXPECT_TRUE(fs::exists(recordings().front() / "manifest.json")) << "the recording was not kept";

    // The guide, made at the next start, in its editor.
    startQuorvaWithItsTray();
    EXPECT_TRUE(waitFor([&] { return fs::exists(recordings().front() / "guide.json"); }, 120000));
    ASSERT_NO_FATAL_FAILURE(openTheGuide());
    endWithin(Way::ctrlQ, "editor");
    startQuorvaWithItsTray();
    ASSERT_NO_FATAL_FAILURE(openTheGuide());
    endWithin(Way::closeButton, "editor");

    // A video export at work: its sheet refuses to close, but Quit is Quit.
    startQuorvaWithItsTray();
    ASSERT_NO_FATAL_FAILURE(openTheGuide());
    ASSERT_NO_FATAL_FAILURE(startVideoExport());
    endWithin(Way::ctrlQ, "exporting");
    expectNoHalfWrittenExport();
}

} // namespace
} // namespace quorva::test
