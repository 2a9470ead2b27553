#include "CaptureFakes.h"
#include "RecordingFixtures.h"

#include "capture/RecordingController.h"
#include "model/SessionStore.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace quorva {
namespace {

namespace fs = std::filesystem;
using test::FakeAudioSource;
using test::FakeClock;
using test::FakeInputTracker;
using test::FakeMicrophone;
using test::FakeScreenPlatform;
using test::FakeTrackerScript;
using test::solidImage;

constexpr std::int64_t kOwnPid = 4242;

ShareableDisplay displayOf(std::uint32_t id, double x, double width = 320, double height = 180, double scale = 1)
{
    return {id, {x, 0, width, height}, scale};
}

struct Session {
    test::TempDir dir;
    SessionStore store{dir / "Sessions"};
    std::shared_ptr<FakeScreenPlatform> screen = std::make_shared<FakeScreenPlatform>();
    std::shared_ptr<FakeTrackerScript> tracker = std::make_shared<FakeTrackerScript>();
    std::shared_ptr<FakeMicrophone> mic = std::make_shared<FakeMicrophone>();
    FakeClock clock{1000};
    bool trusted = true;
    bool hasTracker = true;
    bool hasMicrophone = true;
    // Saves of the recording in progress: the first frame at once, then
    // (in these tests) only when a test asks.
    double progressInterval = 3600;
    std::function<std::optional<std::vector<std::string>>(const fs::path&, const std::optional<fs::path>&)>
        readFrameText;

    Session()
    {
        screen->content.displays = {displayOf(1, 0), displayOf(2, 320)};
        screen->content.applications = {{"org.quorva.Quorva", kOwnPid}, {"editor", 77}};
        screen->underPointer = 2;
    }

    std::unique_ptr<RecordingController> make()
    {
        RecordingServices services;
        services.screen = screen;
        if (hasTracker)
            services.makeInputTracker = [this](const InputTrackingOptions& options) {
                tracker->made.push_back(options);
                return std::make_unique<FakeInputTracker>(tracker);
            };
        if (hasMicrophone)
            services.makeAudioSource = [this] { return std::make_unique<FakeAudioSource>(mic); };
        services.accessibilityTrusted = [this] { return trusted; };
        services.clock = &clock;
        services.ownProcessID = kOwnPid;
        services.progressInterval = progressInterval;
        services.readFrameText = readFrameText;
        services.freeSpace = [](const fs::path&) { return std::optional<std::uint64_t>(std::uint64_t{1} << 40); };
        return std::make_unique<RecordingController>(store, services);
    }
    fs::path folderOf(const Uuid& id) const { return store.folderFor(id); }
};

TEST(CaptureSize, ScalesToTheLongestSideAndMakesBothSidesEven)
{
    struct Case {
        double w, h, scale;
        std::int64_t expectedW, expectedH;
    };
    for (const Case c : {Case{1920, 1080, 1, 1920, 1080}, Case{1512, 982, 2, 3024, 1964},
                         Case{2560, 1440, 2, 3840, 2160}, Case{1281, 721, 1, 1280, 720},
                         Case{1000, 5000, 1, 768, 3840}}) {
        EXPECT_EQ(captureSizeFor(c.w, c.h, c.scale), std::make_pair(c.expectedW, c.expectedH))
            << c.w << "x" << c.h << "@" << c.scale;
    }
}

TEST(RecordingController, RecordsACompleteFolderInTheStatedOrder)
{
    Session s;
    TimelineEvent click;
    click.kind = TimelineEvent::Kind::down;
    click.time = 0.5;
    click.location = {0.5, 0.5};
    s.tracker->events = {click};
    s.tracker->evidence = CaptureEvidence{};
    s.tracker->evidence->events = {click};
    s.tracker->evidence->readTimes = {{0, 0.75}};
    auto controller = s.make();
    controller->start(false, RecordTarget::display(1));

    EXPECT_TRUE(controller->warnings().empty());
    ASSERT_EQ(s.screen->filters.size(), 1u);
    EXPECT_EQ(s.screen->filters[0].display.displayID, 1u);
    EXPECT_EQ(s.screen->filters[0].mode, ContentFilter::Mode::excludingApplications);
    EXPECT_EQ(s.screen->filters[0].applications, (std::vector<ShareableApplication>{{"org.quorva.Quorva", kOwnPid}}));
    EXPECT_EQ(s.screen->sizes[0], std::make_pair(320, 180));
    ASSERT_EQ(s.tracker->made.size(), 1u);
    EXPECT_EQ(s.tracker->made[0], (InputTrackingOptions{1000, {0, 0, 320, 180}, std::nullopt}));
    EXPECT_EQ(s.tracker->starts, 1);

    s.screen->stream->deliver(solidImage(320, 180, 30), 1000.25);
    s.screen->stream->deliver(solidImage(320, 180, 30), 1000.5); // unchanged: dropped
    s.clock.set(1002.0);
    const Uuid id = controller->stop();

    EXPECT_EQ(id, controller->sessionID());
    const fs::path folder = s.folderOf(id);
    EXPECT_TRUE(test::isLoadable(folder));
    const RecordingManifest m = test::readManifestOf(folder);
    EXPECT_EQ(m.id, id);
    EXPECT_EQ(m.createdAt, wholeSeconds(controller->startDate()));
    EXPECT_DOUBLE_EQ(m.duration, 2.0);
    EXPECT_EQ(m.display, (DisplayInfo{1, 320, 180, 320, 180}));
    EXPECT_EQ(m.fingerprintWidth, 160);
    EXPECT_EQ(m.fingerprintHeight, 90);
    EXPECT_EQ(m.frames, (std::vector<FrameRecord>{{0, 0.25, "frames/000000.jpg"}}));
    EXPECT_FALSE(m.audioFile);
    EXPECT_EQ(m.audioStartOffset, 0);
    EXPECT_EQ(m.capabilities, (CaptureCapabilities{true, true, false}));
    EXPECT_EQ(m.formatVersion, 1);
    EXPECT_EQ(readFile(folder / "fingerprints.bin").size(), 160u * 90);
    EXPECT_EQ(sharedJSONDecoder().read<std::vector<TimelineEvent>>(folder / "events.json"), s.tracker->events);
    EXPECT_EQ(s.tracker->stops, 1);
    // The tracker's evidence beside it, readable by its owner only.
    ASSERT_TRUE(fs::exists(folder / "capture-evidence.json"));
    EXPECT_EQ(sharedJSONDecoder().read<CaptureEvidence>(folder / "capture-evidence.json"), *s.tracker->evidence);
    EXPECT_EQ(fs::status(folder / "capture-evidence.json").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    const auto listed = s.store.listSessions();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].id, id);
    EXPECT_EQ(listed[0].frameCount, 1);
}

TEST(RecordingController, ARecordingWithoutAnInputTrackerIsStillComplete)
{
    Session s;
    s.hasTracker = false;
    auto controller = s.make();
    controller->start(false, std::nullopt);
    s.screen->stream->deliver(solidImage(320, 180, 30), 1000.1);
    const Uuid id = controller->stop();
    EXPECT_TRUE(test::isLoadable(s.folderOf(id)));
    EXPECT_TRUE(sharedJSONDecoder().read<std::vector<TimelineEvent>>(s.folderOf(id) / "events.json").empty());
    EXPECT_FALSE(test::readManifestOf(s.folderOf(id)).capabilities.keyboard);
    EXPECT_EQ(controller->warnings(), std::vector<std::string>{RecordingController::keyboardWarning});
}

TEST(RecordingController, ResolvesTheTargetToADisplay)
{
    struct Case {
        const char* name;
        std::optional<RecordTarget> target;
        std::uint32_t expectedDisplay;
        std::optional<std::string> onlyApp;
    };
    const Case cases[] = {
        {"display target", RecordTarget::display(1), 1, std::nullopt},
        {"disconnected display", RecordTarget::display(9), 1, std::nullopt},
        {"no target: display under the pointer", std::nullopt, 2, std::nullopt},
        {"window mostly on the second display", RecordTarget::window(10), 2, "editor"},
        {"window split evenly: the first display", RecordTarget::window(11), 1, "editor"},
        {"closed window: display under the pointer", RecordTarget::window(99), 2, std::nullopt},
        {"window without an application", RecordTarget::window(12), 2, std::nullopt},
    };
    for (const Case& c : cases) {
        Session s;
        s.screen->content.windows = {{10, {300, 0, 100, 50}, ShareableApplication{"editor", 77}},
                                     {11, {270, 0, 100, 50}, ShareableApplication{"editor", 77}},
                                     {12, {0, 0, 100, 50}, std::nullopt}};
        auto controller = s.make();
        controller->start(false, c.target);
        ASSERT_EQ(s.screen->filters.size(), 1u) << c.name;
        const ContentFilter& filter = s.screen->filters[0];
        EXPECT_EQ(filter.display.displayID, c.expectedDisplay) << c.name;
        EXPECT_EQ(controller->onlyBundleID(), c.onlyApp) << c.name;
        if (c.onlyApp) {
            EXPECT_EQ(filter.mode, ContentFilter::Mode::includingApplications) << c.name;
            EXPECT_EQ(filter.applications, (std::vector<ShareableApplication>{{"editor", 77}})) << c.name;
            EXPECT_EQ(s.screen->activated, (std::vector<ShareableApplication>{{"editor", 77}})) << c.name;
            EXPECT_EQ(s.tracker->made[0].onlyBundleID, c.onlyApp) << c.name;
        } else {
            EXPECT_EQ(filter.mode, ContentFilter::Mode::excludingApplications) << c.name;
            EXPECT_TRUE(s.screen->activated.empty()) << c.name;
        }
        EXPECT_EQ(s.tracker->made[0].displayBounds.x, filter.display.frame.x) << c.name;
    }
}

TEST(RecordingController, TheCaptureSizeComesFromTheDisplaysScale)
{
    Session s;
    s.screen->content.displays = {displayOf(5, 0, 2560, 1440, 2)};
    auto controller = s.make();
    controller->start(false, std::nullopt);
    EXPECT_EQ(controller->display(), (DisplayInfo{5, 2560, 1440, 3840, 2160}));
    EXPECT_EQ(s.screen->sizes[0], std::make_pair(3840, 2160));
}

TEST(RecordingController, AFailedStartLeavesNoFolderAndReportsItsError)
{
    {
        Session s;
        s.screen->content.displays.clear();
        auto controller = s.make();
        try {
            controller->start(true, std::nullopt);
            ADD_FAILURE() << "started without a display";
        } catch (const RecordingError& error) {
            EXPECT_EQ(error.kind(), RecordingError::Kind::noDisplay);
            EXPECT_STREQ(error.what(), "Quorva couldn't find a display to record.");
        }
        EXPECT_FALSE(fs::exists(s.folderOf(controller->sessionID())));
        EXPECT_TRUE(s.tracker->made.empty());
    }
    {
        Session s;
        s.screen->failContentWith = "Cannot open display :42.";
        auto controller = s.make();
        EXPECT_THROW(controller->start(false, std::nullopt), CaptureError);
        EXPECT_FALSE(fs::exists(s.folderOf(controller->sessionID())));
    }
    {
        Session s;
        s.screen->stream->failStartWith = "The display server refused the capture.";
        auto controller = s.make();
        EXPECT_THROW(controller->start(true, std::nullopt), CaptureError);
        EXPECT_FALSE(fs::exists(s.folderOf(controller->sessionID())));
        EXPECT_TRUE(s.tracker->made.empty()); // no tracker, no microphone
        EXPECT_FALSE(s.mic->onBuffer);
        EXPECT_TRUE(s.store.listSessions().empty());
        EXPECT_THROW(controller->stop(), RecordingError);
    }
}

TEST(RecordingController, StoppingWithoutFramesCarriesTheStreamsErrorAndWritesNothing)
{
    Session s;
    auto controller = s.make();
    controller->start(false, std::nullopt);
    s.screen->stream->stopOnItsOwn("The display connection was lost.");
    try {
        controller->stop();
        ADD_FAILURE() << "stopped without frames";
    } catch (const RecordingError& error) {
        EXPECT_EQ(error.kind(), RecordingError::Kind::noFrames);
        EXPECT_STREQ(error.what(), "No screen frames were captured. (The display connection was lost.) Check that "
                                   "you are logged in to an X11 session and that Quorva can reach its display, then "
                                   "relaunch it.");
    }
    EXPECT_FALSE(fs::exists(s.folderOf(controller->sessionID()) / "manifest.json"));
    EXPECT_TRUE(s.store.listSessions().empty());
}

TEST(RecordingController, CollectsWarningsInOrder)
{
    Session s;
    s.tracker->capturesKeyboard = false;
    s.trusted = false;
    s.mic->format = {};
    auto controller = s.make();
    controller->start(true, std::nullopt);
    EXPECT_EQ(controller->warnings(),
              (std::vector<std::string>{RecordingController::keyboardWarning,
                                        RecordingController::accessibilityWarning,
                                        "Microphone could not be started: No microphone input is available."}));
    s.screen->stream->deliver(solidImage(320, 180, 30), 1000.1);
    const Uuid id = controller->stop();
    const auto m = test::readManifestOf(s.folderOf(id));
    EXPECT_FALSE(m.audioFile);
    EXPECT_EQ(m.audioStartOffset, 0);
    EXPECT_EQ(m.capabilities, (CaptureCapabilities{false, false, false}));
    EXPECT_FALSE(fs::exists(s.folderOf(id) / "audio.caf")); // no input: no file was made
}

// An accessibility bus that stops answering: the check is asked on a worker
// with a deadline, so starting and stopping go on without it, the bus counts
// as unreachable, and the recording is kept and listed.
TEST(RecordingController, AnAccessibilityCheckThatNeverAnswersHoldsUpNeitherStartNorStop)
{
    struct Gate {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
        int waiting = 0;
    };
    auto gate = std::make_shared<Gate>();
    Session s;
    std::unique_ptr<RecordingController> controller;
    // The session's services, with a check that blocks until the test ends.
    {
        RecordingServices hung;
        hung.screen = s.screen;
        hung.makeInputTracker = [tracker = s.tracker](const InputTrackingOptions& options) {
            tracker->made.push_back(options);
            return std::make_unique<FakeInputTracker>(tracker);
        };
        hung.accessibilityTrusted = [gate] {
            std::unique_lock lock(gate->mutex);
            ++gate->waiting;
            gate->opened.wait(lock, [&] { return gate->open; });
            return true;
        };
        hung.accessibilityCheckDeadline = 0.05;
        hung.clock = &s.clock;
        hung.ownProcessID = kOwnPid;
        controller = std::make_unique<RecordingController>(s.store, hung);
    }
    controller->start(false, std::nullopt);
    EXPECT_EQ(controller->warnings(), std::vector<std::string>{RecordingController::accessibilityWarning});
    s.screen->stream->deliver(solidImage(320, 180, 30), 1000.1);
    const Uuid id = controller->stop();
    {
        std::lock_guard lock(gate->mutex);
        EXPECT_FALSE(gate->open);
        EXPECT_EQ(gate->waiting, 1) << "one run of the check at a time";
    }
    const auto m = test::readManifestOf(s.folderOf(id));
    EXPECT_FALSE(m.capabilities.accessibility);
    EXPECT_EQ(m.frames.size(), 1u);
    EXPECT_EQ(s.store.listSessions().size(), 1u);
    controller.reset();
    {
        std::lock_guard lock(gate->mutex);
        gate->open = true;
    }
    gate->opened.notify_all();
}

TEST(RecordingController, AMicrophoneThatFailsToStartIsAWarningNotAFailure)
{
    Session s;
    s.mic->failStartWith = "The sound server is not reachable.";
    auto controller = s.make();
    controller->start(true, std::nullopt);
    EXPECT_EQ(controller->warnings(),
              std::vector<std::string>{"Microphone could not be started: The sound server is not reachable."});
    s.screen->stream->deliver(solidImage(320, 180, 30), 1000.1);
    EXPECT_FALSE(test::readManifestOf(s.folderOf(controller->stop())).audioFile);
}

TEST(RecordingController, RecordsNarrationWithItsStartOffset)
{
    Session s;
    s.mic->format = {16000, 1};
    auto controller = s.make();
    controller->start(true, std::nullopt);
    ASSERT_TRUE(s.mic->onBuffer);
    s.mic->deliver(4096, 1000.75);
    s.mic->deliver(4096, 1000.25); // only the first buffer sets the start
    s.screen->stream->deliver(solidImage(320, 180, 30), 1000.1);
    s.clock.set(1003);
    const Uuid id = controller->stop();
    EXPECT_TRUE(s.mic->stopped);

    const auto m = test::readManifestOf(s.folderOf(id));
    EXPECT_EQ(m.audioFile, "audio.caf");
    EXPECT_DOUBLE_EQ(m.audioStartOffset, 0.75);
    EXPECT_TRUE(m.capabilities.microphone);
    auto audio = CafAudioFile::open(s.folderOf(id) / "audio.caf");
    EXPECT_EQ(audio.format(), CafAudioFile::pcm16(16000, 1));
    EXPECT_EQ(audio.frameCount(), 8192);
}

TEST(RecordingController, AMicrophoneThatDeliveredNothingLeavesNoAudioInTheManifest)
{
    Session s;
    auto controller = s.make();
    controller->start(true, std::nullopt);
    s.screen->stream->deliver(solidImage(320, 180, 30), 1000.1);
    const Uuid id = controller->stop();
    const auto m = test::readManifestOf(s.folderOf(id));
    EXPECT_FALSE(m.audioFile);
    EXPECT_FALSE(m.capabilities.microphone);
}

TEST(RecordingController, AFailedWriteEndsStopAndTheRecordingIsNotListed)
{
    Session s;
    auto controller = s.make();
    controller->start(false, std::nullopt);
    s.screen->stream->deliver(solidImage(320, 180, 30), 1000.1);
    // The save of the first frame (none follows in this test), once the frame is written.
    for (int tries = 0; tries < 3000; ++tries) {
        controller->saveProgress();
        try {
            if (sharedJSONDecoder()
                    .read<RecordingManifest>(*controller->directory() / RecordingFiles::progressManifest)
                    .frames.size()
                == 1)
                break;
        } catch (const std::exception&) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // "events.json" cannot be replaced: a folder with something in it is in
    // the way (in place of the file the save in progress wrote).
    fs::remove(*controller->directory() / "events.json");
    test::writeText(*controller->directory() / "events.json" / "x", "x");
    EXPECT_ANY_THROW(controller->stop());
    const fs::path folder = *controller->directory();
    EXPECT_TRUE(fs::exists(folder / "fingerprints.bin")); // written before the failure
    EXPECT_TRUE(fs::exists(folder / "frames" / "000000.jpg"));
    EXPECT_FALSE(fs::exists(folder / "manifest.json"));
    EXPECT_TRUE(s.store.listSessions().empty());
}

} // namespace
} // namespace quorva

namespace quorva {
namespace {

TEST(RecordingController, FramesCapturedBeforeTheDisplayWentAwayAreKept)
{
    Session s;
    auto controller = s.make();
    controller->start(false, std::nullopt);
    s.screen->stream->deliver(test::solidImage(320, 180, 30), 1000.1);
    s.screen->stream->deliver(test::solidImage(320, 180, 90), 1000.2);
    s.screen->stream->stopOnItsOwn("The display connection was lost.");
    s.clock.set(1001);
    const Uuid id = controller->stop();
    EXPECT_TRUE(test::isLoadable(s.folderOf(id)));
    EXPECT_EQ(test::readManifestOf(s.folderOf(id)).frames.size(), 2u);
}

} // namespace
} // namespace quorva

namespace quorva {
namespace {

TimelineEvent typedKeyAt(double time, const std::string& text)
{
    TimelineEvent key;
    key.kind = TimelineEvent::Kind::key;
    key.time = time;
    key.key = KeyInfo{};
    key.key->kind = text == "Enter" ? KeyInfo::Kind::special : KeyInfo::Kind::text;
    key.key->text = text;
    return key;
}

// Keys whose field was not known reach events.json as typed only where the
// recorded screen shows them echoed: a command at a terminal's prompt, not
// the password typed at a prompt that does not echo. The frames are read
// from the recording folder, and before events.json is written.
TEST(RecordingController, TypingWhoseFieldWasNotKnownIsKeptOnlyWhereTheScreenEchoedIt)
{
    for (const bool withReader : {true, false}) {
        SCOPED_TRACE(withReader ? "with a text reader" : "without one");
        Session s;
        s.tracker->events = {typedKeyAt(0.5, "•••"), typedKeyAt(0.55, "••••"), typedKeyAt(0.7, "Enter"),
                             typedKeyAt(1.2, "•••••••"), typedKeyAt(1.4, "Enter")};
        s.tracker->toConfirm = {TypingToConfirm{{0, 1}, {"ls ", "-la"}, 0.5, 0.55, 0.7},
                                TypingToConfirm{{3}, {"hunter2"}, 1.2, 1.2, 1.4, 0.7}};
        std::vector<std::string> read;
        const std::map<std::string, std::vector<std::string>> screens{
            {"000000.jpg", {"$"}}, {"000001.jpg", {"$ ls -la", "notes.txt", "$"}},
            {"000002.jpg", {"$ ls -la", "notes.txt", "$ read -rs pw", ""}}};
        fs::path folder;
        if (withReader)
            s.readFrameText = [&](const fs::path& frame,
                                  const std::optional<fs::path>& compared) -> std::optional<std::vector<std::string>> {
                read.push_back(frame.filename().string() + "/" + (compared ? compared->filename().string() : "-"));
                // Only the saves of the recording in progress are there yet,
                // every typed character in them a bullet.
                EXPECT_FALSE(fs::exists(frame.parent_path().parent_path() / "manifest.json"))
                    << "the recording's files were written before the check";
                const fs::path saved = frame.parent_path().parent_path() / "events.json";
                if (fs::exists(saved)) {
                    EXPECT_EQ(readFile(saved).find("la"), std::string::npos);
                }
                folder = frame.parent_path().parent_path();
                return screens.at(frame.filename().string());
            };
        auto controller = s.make();
        controller->start(false, RecordTarget::display(1));
        // Each frame once the one before is written (a frame that comes
        // while the writer is busy takes the place of the one waiting).
        const std::vector<std::pair<int, double>> shots{{30, 1000.25}, {90, 1001.0}, {150, 1001.6}};
        for (std::size_t n = 0; n < shots.size(); ++n) {
            s.screen->stream->deliver(solidImage(320, 180, shots[n].first), shots[n].second);
            const fs::path written = s.folderOf(controller->sessionID()) / FrameRecord::fileName(std::int64_t(n));
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!fs::exists(written) && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ASSERT_TRUE(fs::exists(written)) << written;
        }
        s.clock.set(1002.0);
        const Uuid id = controller->stop();

        const auto events = sharedJSONDecoder().read<std::vector<TimelineEvent>>(s.folderOf(id) / "events.json");
        ASSERT_EQ(events.size(), 5u);
        EXPECT_EQ(events[0].key->text, withReader ? "ls " : "•••");
        EXPECT_EQ(events[1].key->text, withReader ? "-la" : "••••");
        EXPECT_EQ(events[3].key->text, "•••••••");
        EXPECT_EQ(readFile(s.folderOf(id) / "events.json").find("hunter"), std::string::npos);
        if (withReader) {
            EXPECT_EQ(folder, s.folderOf(id));
            // Each line's frame before it is read for a prompt for a secret:
            // the first whole (no input came before it), the second where it
            // differs from the frame of the Enter before it.
            EXPECT_EQ(read, (std::vector<std::string>{"000000.jpg/-", "000002.jpg/000000.jpg", "000000.jpg/000002.jpg",
                                                      "000001.jpg/000000.jpg", "000002.jpg/000001.jpg"}));
        }
    }
}

} // namespace
} // namespace quorva
