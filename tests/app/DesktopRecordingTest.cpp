// The whole road on the test display: a recording started through AppState
// with a display target records the screen for real, stops, is listed, gets
// its guide from the real pipeline and is selected and opened.

#include "AppFakes.h"
#include "model/WorkPool.h"

#include "app/MainThreadInputTracking.h"
#include "app/PipelineGenerationDriver.h"
#include "capture/InputTracker.h"
#include "capture/RecordingController.h"
#include "document/GuideDocument.h"
#include "platform/X11ScreenSource.h"
#include "platform/X11TestWindow.h"
#include "support/PrivateBus.h"
#include "support/TempDir.h"
#include "support/Xdotool.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QThreadPool>
#include <QStandardPaths>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

namespace quorva::test {
namespace {

class ControllerSession final : public RecordingSession {
public:
    ControllerSession(const SessionStore& store, RecordingServices services) : controller_(store, std::move(services))
    {
    }
    void start(bool narration, const RecordTarget& target) override { controller_.start(narration, target); }
    Uuid stop() override { return controller_.stop(); }
    std::vector<std::string> warnings() const override { return controller_.warnings(); }

private:
    RecordingController controller_;
};

// The X display, no microphone; without input tracker, or with the real one,
// made and run on the main thread while the recording starts and stops on a worker.
class DesktopRecording final : public RecordingBackend {
public:
    enum class Input { none, tracked };
    DesktopRecording(SessionStore store, Input input, AccessibilityTrustCheck trust = [] { return false; })
        : store_(std::move(store)), input_(input), trust_(std::move(trust))
    {
    }
    std::unique_ptr<RecordingSession> makeSession() override
    {
        RecordingServices services = RecordingServices::desktop();
        services.makeAudioSource = nullptr;
        services.accessibilityTrusted = trust_;
        if (input_ == Input::tracked)
            services.makeInputTracker = MainThreadInputTracking::wrap(x11InputTrackerFactory());
        return std::make_unique<ControllerSession>(store_, std::move(services));
    }
    bool microphoneAuthorized() override { return false; }

private:
    SessionStore store_;
    Input input_;
    AccessibilityTrustCheck trust_;
};

// The displays the test display offers to record; none, with the reason to
// skip, when there is no display or it cannot be recorded.
std::vector<ShareableDisplay> recordableDisplays(std::string& skip)
{
    if (!std::getenv("DISPLAY")) {
        skip = "No X display: the test script runs these tests under Xvfb with DISPLAY set.";
        return {};
    }
    try {
        return X11ScreenPlatform().shareableContent().displays;
    } catch (const std::exception& error) {
        skip = std::string("The X display cannot be recorded: ") + error.what();
        return {};
    }
}

// The application state over its own runtime (pool threads, queued calls),
// recording the test display with the real input tracker.
struct WorkerRoad {
    TempDir dir;
    AppHarness h{dir.path()};
    QtAppRuntime runtime;
    DesktopRecording recording;
    std::unique_ptr<AppState> app;

    explicit WorkerRoad(AccessibilityTrustCheck trust = [] { return false; })
        : recording(h.store, DesktopRecording::Input::tracked, std::move(trust))
    {
        h.runtimeOverride = &runtime;
        h.recordingBackend = &recording;
        h.models.speechIsReady = false;
        h.models.languageOn = false;
        app = h.make();
        app->finishSetup();
    }
    ~WorkerRoad()
    {
        app.reset();
        waitForWorkPool(60000);
    }
};

bool waitFor(const std::function<bool()>& done, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return done();
}

// With the application's own runtime the controller starts and stops on a
// pool thread: the main loop keeps running (the clock ticks, the tracker's
// events arrive) and the recording's clicks reach "events.json".
TEST(DesktopRecordingRoad, StartsAndStopsOnAWorkerWithTheRealRuntime)
{
    std::string skip;
    const auto displays = recordableDisplays(skip);
    if (!skip.empty())
        GTEST_SKIP() << skip;
    if (QStandardPaths::findExecutable("xdotool").isEmpty())
        GTEST_SKIP() << "xdotool is not installed";
    ASSERT_FALSE(displays.empty());

    WorkerRoad road;
    AppHarness& h = road.h;
    AppState& state = *road.app;
    int ticks = 0;
    QObject::connect(&state, &AppState::changed, &state, [&](AppState::Field field) {
        if (field == AppState::Field::now && state.phase().is(RecordingPhase::Kind::recording))
            ++ticks;
    });

    state.toggleRecording(false);
    ASSERT_TRUE(waitFor([&] { return h.picker.showing; }, 60000));
    h.picker.pick(RecordTarget::display(displays.front().displayID));
    ASSERT_TRUE(waitFor([&] { return state.phase().is(RecordingPhase::Kind::recording) || state.alert(); }, 60000));
    ASSERT_FALSE(state.alert()) << state.alert()->title << ": " << state.alert()->message;
    ASSERT_EQ(state.phase().kind, RecordingPhase::Kind::recording);
    X11TestWindow window(60, 60, 400, 300, 0x2040D0, 32012, "QuorvaWorkerRoadPaint");
    for (int click = 0; click < 4; ++click) {
        ASSERT_TRUE(runXdotoolServingEvents({"mousemove", "200", "200", "click", "1"}));
        window.setColour(click % 2 ? 0xD02020 : 0x20A040);
        waitFor([] { return false; }, 400);
    }
    EXPECT_GE(ticks, 1); // the main loop ran the clock meanwhile

    state.toggleRecording(false);
    EXPECT_TRUE(state.phase().is(RecordingPhase::Kind::recording)); // the toggle itself only queues the stop
    ASSERT_TRUE(waitFor([&] { return state.phase() == RecordingPhase::stopping(); }, 60000));
    ASSERT_TRUE(waitFor([&] { return state.phase() == RecordingPhase::idle() && !state.generatingSessionID(); },
                        30000));
    ASSERT_EQ(state.sessions().size(), 1u);
    const Uuid id = state.sessions()[0].id;
    const auto events =
        sharedJSONDecoder().read<std::vector<TimelineEvent>>(h.store.folderFor(id) / RecordingFiles::events);
    const auto downs = std::count_if(events.begin(), events.end(), [](const TimelineEvent& e) {
        return e.kind == TimelineEvent::Kind::down && e.button == MouseButton::left;
    });
    EXPECT_GE(downs, 1);
}

// The application ends while the recording still starts on its worker (which
// makes and starts the input tracker through the main thread): the quit waits
// for the start without blocking those calls, then stops the recording, whose
// folder gets its events and manifest.
TEST(DesktopRecordingRoad, QuitWhileStartingSavesTheRecording)
{
    std::string skip;
    const auto displays = recordableDisplays(skip);
    if (!skip.empty())
        GTEST_SKIP() << skip;
    ASSERT_FALSE(displays.empty());

    WorkerRoad road;
    AppHarness& h = road.h;
    AppState& state = *road.app;
    X11TestWindow window(60, 60, 400, 300, 0x2040D0, 32013, "QuorvaQuitWhileStarting");

    state.toggleRecording(false);
    ASSERT_TRUE(waitFor([&] { return h.picker.showing; }, 60000));
    h.picker.pick(RecordTarget::display(displays.front().displayID));
    ASSERT_TRUE(waitFor([&] { return state.phase() == RecordingPhase::starting(); }, 60000));
    state.finishRecordingForQuit();
    EXPECT_EQ(state.phase(), RecordingPhase::idle());

    std::vector<std::filesystem::path> folders;
    for (const auto& entry : std::filesystem::directory_iterator(h.store.root()))
        if (entry.is_directory())
            folders.push_back(entry.path());
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(folders[0] / RecordingFiles::events));
    EXPECT_TRUE(std::filesystem::exists(folders[0] / RecordingFiles::manifest));
    EXPECT_NO_THROW(sharedJSONDecoder().read<RecordingManifest>(folders[0] / RecordingFiles::manifest));
    waitFor([] { return false; }, 200); // the start's own outcome arrives: nothing changes
    EXPECT_EQ(state.phase(), RecordingPhase::idle());
    EXPECT_FALSE(state.alert());
}

// The accessibility bus stops answering in the middle of a recording (its
// daemon is stopped): stopping does not wait on it, and the recording keeps
// its frames and events and is listed.
TEST(DesktopRecordingRoad, AnAccessibilityBusThatStopsAnsweringDoesNotHoldUpTheStop)
{
    std::string skip;
    const auto displays = recordableDisplays(skip);
    if (!skip.empty())
        GTEST_SKIP() << skip;
    if (QStandardPaths::findExecutable("dbus-daemon").isEmpty() || QStandardPaths::findExecutable("xdotool").isEmpty())
        GTEST_SKIP() << "dbus-daemon and xdotool are needed";
    ASSERT_FALSE(displays.empty());

    // This process's accessibility bus: a bus daemon of the test's own.
    QProcess bus;
    bus.start("dbus-daemon", {QString::fromStdString("--config-file=" + bareBusConfig()), "--nofork", "--print-address"});
    ASSERT_TRUE(bus.waitForStarted(5000));
    // Read without an event loop: none may run yet in this process.
    ASSERT_TRUE(waitFor([&] { return bus.canReadLine() || (bus.waitForReadyRead(100) && bus.canReadLine()); }, 60000))
        << "the bus daemon gave no address";
    const QByteArray address = bus.readLine().trimmed();
    ASSERT_FALSE(address.isEmpty());
    qputenv("AT_SPI_BUS_ADDRESS", address);
    struct Resume {
        QProcess& bus;
        ~Resume()
        {
            ::kill(static_cast<pid_t>(bus.processId()), SIGCONT);
            bus.terminate();
            bus.waitForFinished(5000);
            qunsetenv("AT_SPI_BUS_ADDRESS");
        }
    } resume{bus};

    WorkerRoad road(atspiTrustCheck());
    AppHarness& h = road.h;
    AppState& state = *road.app;
    state.toggleRecording(false);
    ASSERT_TRUE(waitFor([&] { return h.picker.showing; }, 60000));
    h.picker.pick(RecordTarget::display(displays.front().displayID));
    ASSERT_TRUE(waitFor([&] { return state.phase().is(RecordingPhase::Kind::recording) || state.alert(); }, 60000));
    ASSERT_FALSE(state.alert()) << state.alert()->title << ": " << state.alert()->message;
    X11TestWindow window(60, 60, 400, 300, 0x2040D0, 32014, "QuorvaHungBusPaint");
    ASSERT_TRUE(runXdotoolServingEvents({"mousemove", "200", "200", "click", "1"}));
    waitFor([] { return false; }, 400);

    ASSERT_EQ(::kill(static_cast<pid_t>(bus.processId()), SIGSTOP), 0);
    ASSERT_TRUE(runXdotoolServingEvents({"mousemove", "220", "220", "click", "1", "type", "ab"}));
    window.setColour(0xD02020);
    waitFor([] { return false; }, 400);
    state.toggleRecording(false);
    // A bus call without a deadline would hold the stop for 25 s or more per call.
    ASSERT_TRUE(waitFor([&] { return state.phase() == RecordingPhase::idle() && !state.generatingSessionID(); }, 20000))
        << "the stop waited on the stopped bus";
    ASSERT_EQ(state.sessions().size(), 1u);
    const Uuid id = state.sessions()[0].id;
    EXPECT_GE(state.sessions()[0].frameCount, 1);
    const auto manifest = sharedJSONDecoder().read<RecordingManifest>(h.store.folderFor(id) / RecordingFiles::manifest);
    EXPECT_FALSE(manifest.frames.empty());
    const auto events =
        sharedJSONDecoder().read<std::vector<TimelineEvent>>(h.store.folderFor(id) / RecordingFiles::events);
    EXPECT_GE(std::count_if(events.begin(), events.end(),
                            [](const TimelineEvent& e) { return e.kind == TimelineEvent::Kind::down; }),
              2);
    for (const auto& e : events) {
        if (e.kind == TimelineEvent::Kind::key && e.key && e.key->kind == KeyInfo::Kind::text) {
            EXPECT_EQ(e.key->text, "•") << "no field is known while the bus is stopped";
        }
    }
    ::kill(static_cast<pid_t>(bus.processId()), SIGCONT);
}

TEST(DesktopRecordingRoad, RecordsStopsListsGeneratesAndSelects)
{
    std::string skip;
    const auto displays = recordableDisplays(skip);
    if (!skip.empty())
        GTEST_SKIP() << skip;
    ASSERT_FALSE(displays.empty());

    TempDir dir;
    AppHarness h(dir.path());
    DesktopRecording recording(h.store, DesktopRecording::Input::none);
    PipelineGenerationDriver driver({}, GenerationOptions{true, {}});
    h.generationDriver = &driver;
    h.models.speechIsReady = false;
    h.models.languageOn = false;
    h.recordingBackend = &recording;
    auto app = h.make();
    AppState& state = *app;
    std::vector<std::string> messages;
    QObject::connect(&state, &AppState::changed, &state, [&](AppState::Field field) {
        if (field == AppState::Field::generationMessage)
            messages.push_back(state.generationMessage());
    });

    state.finishSetup();
    state.toggleRecording(false);
    h.runtime.drain();
    ASSERT_TRUE(h.picker.showing);
    X11TestWindow window(60, 60, 400, 300, 0x2040D0, 32011, "QuorvaAppRoadPaint");
    h.picker.pick(RecordTarget::display(displays.front().displayID));
    h.runtime.drain();
    ASSERT_FALSE(state.alert()) << state.alert()->title << ": " << state.alert()->message;
    ASSERT_EQ(state.phase().kind, RecordingPhase::Kind::recording);
    for (int step = 0; step < 6; ++step) {
        window.setColour(step % 2 ? 0xD02020 : 0x20A040);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    state.toggleRecording(false);
    h.runtime.drain();

    // Without an input tracker or accessibility the recording says what it
    // lacked; a failed generation would have replaced that alert.
    ASSERT_TRUE(state.alert());
    EXPECT_EQ(state.alert()->title, "Recording saved, with notes") << state.alert()->message;
    EXPECT_EQ(state.phase(), RecordingPhase::idle());
    ASSERT_EQ(state.sessions().size(), 1u);
    const Uuid id = state.sessions()[0].id;
    EXPECT_GE(state.sessions()[0].frameCount, 1);
    const auto manifest =
        sharedJSONDecoder().read<RecordingManifest>(h.store.folderFor(id) / RecordingFiles::manifest);
    EXPECT_EQ(manifest.display.displayID, displays.front().displayID);
    EXPECT_TRUE(std::filesystem::exists(h.store.folderFor(id) / RecordingFiles::guide));
    EXPECT_EQ(state.guideStatus(id), GuideStatus::completed);
    EXPECT_EQ(state.selection(), LibrarySelection{id});
    EXPECT_EQ(state.route(), AppRoute::editor(id));
    ASSERT_NE(state.document(), nullptr);
    EXPECT_EQ(state.document()->sessionID(), id);
    // No input was recorded, so the guide says where steps come from.
    EXPECT_EQ(state.document()->guide().notes.back(), generation::kNoStepsNote);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front(), "Analyzing the recording…");
    EXPECT_EQ(messages.back(), "Done");
}

} // namespace
} // namespace quorva::test
