#include "CaptureFakes.h"
#include "RecordingFixtures.h"

#include "capture/RecordingController.h"
#include "capture/RecordingRecovery.h"
#include "model/SessionStore.h"
#include "platform/CafAudioFile.h"
#include "platform/JpegWriter.h"
#include "support/SmallFileSystem.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace quorva {
namespace {

namespace fs = std::filesystem;
using test::FakeClock;
using test::FakeInputTracker;
using test::FakeScreenPlatform;
using test::FakeTrackerScript;
using test::solidImage;

constexpr const char* kTypedSecret = "hunter2secret";

struct Recording {
    test::TempDir dir;
    SessionStore store{dir / "Sessions"};
    std::shared_ptr<FakeScreenPlatform> screen = std::make_shared<FakeScreenPlatform>();
    std::shared_ptr<FakeTrackerScript> tracker = std::make_shared<FakeTrackerScript>();
    FakeClock clock{1000};
    double progressInterval = 3600;
    std::shared_ptr<std::atomic<std::uint64_t>> freeBytes = std::make_shared<std::atomic<std::uint64_t>>(1ULL << 40);
    std::shared_ptr<std::atomic<bool>> framesFail = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<int>> failedFrames = std::make_shared<std::atomic<int>>(0);
    // The file system's own free space (statvfs) rather than `freeBytes`.
    bool realFreeSpace = false;
    // The microphone of a recording with narration; none records without one.
    std::shared_ptr<test::FakeMicrophone> microphone;

    Recording()
    {
        screen->content.displays = {{1, {0, 0, 320, 180}, 1}};
        screen->underPointer = 1;
    }
    // Recordings kept in `storeRoot` instead of a temporary folder.
    explicit Recording(const fs::path& storeRoot) : store(storeRoot)
    {
        screen->content.displays = {{1, {0, 0, 320, 180}, 1}};
        screen->underPointer = 1;
    }

    std::unique_ptr<RecordingController> make()
    {
        RecordingServices services;
        services.screen = screen;
        services.makeInputTracker = [this](const InputTrackingOptions&) {
            return std::make_unique<FakeInputTracker>(tracker);
        };
        services.accessibilityTrusted = [] { return true; };
        services.clock = &clock;
        services.ownProcessID = 4242;
        services.progressInterval = progressInterval;
        if (microphone)
            services.makeAudioSource = [mic = microphone] { return std::make_unique<test::FakeAudioSource>(mic); };
        if (!realFreeSpace)
            services.freeSpace = [free = freeBytes](const fs::path&) { return std::optional<std::uint64_t>(free->load()); };
        services.writeJpeg = [fail = framesFail, failed = failedFrames](const BgraImage& image, const fs::path& file,
                                                                          double quality) {
            if (fail->load()) {
                ++*failed;
                return false;
            }
            return writeJpeg(image, file, quality);
        };
        return std::make_unique<RecordingController>(store, services);
    }
};

TimelineEvent typed(const std::string& text, double time)
{
    TimelineEvent event;
    event.kind = TimelineEvent::Kind::key;
    event.time = time;
    event.key = KeyInfo{KeyInfo::Kind::text, text, 0, false};
    return event;
}

TimelineEvent returnKey(double time)
{
    TimelineEvent event;
    event.kind = TimelineEvent::Kind::key;
    event.time = time;
    event.key = KeyInfo{KeyInfo::Kind::special, "Return", 36, false};
    return event;
}

// Every byte of every file below `folder` (temporary files included).
std::string everythingStoredIn(const fs::path& folder)
{
    std::string all;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            all += readFile(entry.path());
    return all;
}

template <class Condition>
bool waitFor(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::optional<RecordingManifest> savedSoFar(const fs::path& folder)
{
    try {
        return sharedJSONDecoder().read<RecordingManifest>(folder / RecordingFiles::progressManifest);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Saves until the saved manifest lists `frames` frames (the frames are written on the recorder's thread).
bool saveUntil(RecordingController& controller, std::size_t frames)
{
    return waitFor([&] {
        controller.saveProgress();
        const auto saved = savedSoFar(*controller.directory());
        return saved && saved->frames.size() == frames;
    });
}

// Runs a recording in a child process that is then killed (SIGKILL: no
// handler runs, the files are as a crash leaves them). `record` starts it
// and records; it answers false when something it waited for did not come.
// With `thenStop`, the recording is then stopped and killed in the middle of
// its stop (in the passes over its clicks and keys). Answers the recording's
// folder.
std::optional<fs::path> killedWhile(Recording& r, const std::function<bool(RecordingController&)>& record,
                                    bool thenStop = false)
{
    int ready[2];
    if (::pipe(ready) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        ::close(ready[0]);
        auto controller = r.make();
        if (!record(*controller))
            ::_exit(1);
        const std::string id = controller->sessionID().toString();
        const auto killedHere = [&] {
            (void)!::write(ready[1], id.data(), id.size());
            for (;;)
                ::pause();
        };
        if (thenStop) {
            r.tracker->duringStop = killedHere;
            controller->stop();
            ::_exit(1); // the stop went by without its passes
        }
        killedHere();
    }
    ::close(ready[1]);
    char buffer[64] = {};
    const ssize_t n = ::read(ready[0], buffer, sizeof buffer);
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFSIGNALED(status) || n <= 0)
        return std::nullopt;
    const auto id = Uuid::fromString(std::string(buffer, static_cast<std::size_t>(n)));
    if (!id)
        return std::nullopt;
    return r.store.folderFor(*id);
}

// Hands over frames of changing greys, each once the one before is on disk
// (a frame arriving while one is written replaces the one waiting).
bool recordFrames(Recording& r, RecordingController& controller, int from, int count)
{
    for (int i = from; i < from + count; ++i) {
        r.clock.set(1000.0 + 0.25 * (i + 1));
        r.screen->stream->deliver(solidImage(320, 180, static_cast<std::uint8_t>(10 + 5 * i)), 1000.0 + 0.25 * (i + 1));
        const fs::path file = *controller.directory() / FrameRecord::fileName(i);
        if (!waitFor([&] { return fs::exists(file); }))
            return false;
    }
    return true;
}

TEST(RecordingProgress, TheManifestSoFarIsOnDiskFromTheStartAndTheFirstFrameIsSavedAtOnce)
{
    Recording r;
    auto controller = r.make();
    controller->start(false, std::nullopt);
    const fs::path folder = *controller->directory();
    auto saved = savedSoFar(folder);
    ASSERT_TRUE(saved) << "no manifest saved at the start";
    EXPECT_TRUE(saved->frames.empty());
    EXPECT_EQ(saved->id, controller->sessionID());
    EXPECT_FALSE(fs::exists(folder / RecordingFiles::manifest)); // not listed while recording
    EXPECT_TRUE(r.store.listSessions().empty());

    // No test call: the recording's own saves pick the first frame up.
    r.screen->stream->deliver(solidImage(320, 180, 30), 1000.25);
    ASSERT_TRUE(waitFor([&] {
        auto now = savedSoFar(folder);
        return now && now->frames.size() == 1;
    }));
    EXPECT_EQ(readFile(folder / RecordingFiles::fingerprints).size(), 160u * 90);

    controller->stop();
    EXPECT_FALSE(fs::exists(folder / RecordingFiles::progressManifest));
    EXPECT_TRUE(test::isLoadable(folder));
}

TEST(RecordingProgress, LaterSavesFollowAtTheInterval)
{
    Recording r;
    r.progressInterval = 0; // every check
    auto controller = r.make();
    controller->start(false, std::nullopt);
    const fs::path folder = *controller->directory();
    for (int i = 0; i < 3; ++i) {
        r.screen->stream->deliver(solidImage(320, 180, 30 + 40 * i), 1000.25 + i);
        ASSERT_TRUE(waitFor([&] {
            auto now = savedSoFar(folder);
            return now && now->frames.size() == static_cast<std::size_t>(i + 1);
        })) << "frame " << i;
    }
    EXPECT_EQ(readFile(folder / RecordingFiles::fingerprints).size(), 3u * 160 * 90);
    controller->stop();
}

TEST(RecordingProgress, SavedEventsHoldTypedCharactersOnlyAsBulletsAndStopWritesTheFinalEvents)
{
    Recording r;
    r.tracker->events = {typed(kTypedSecret, 0.5), returnKey(0.6)};
    auto controller = r.make();
    controller->start(false, std::nullopt);
    r.screen->stream->deliver(solidImage(320, 180, 30), 1000.25);
    ASSERT_TRUE(saveUntil(*controller, 1));
    const fs::path folder = *controller->directory();
    const auto saved = sharedJSONDecoder().read<std::vector<TimelineEvent>>(folder / RecordingFiles::events);
    ASSERT_EQ(saved.size(), 2u);
    std::string thirteenBullets;
    for (int i = 0; i < 13; ++i)
        thirteenBullets += "•";
    EXPECT_EQ(saved[0].key->text, thirteenBullets);
    EXPECT_EQ(saved[1].key->text, "Return"); // a special key is no typed character
    EXPECT_EQ(everythingStoredIn(folder).find(kTypedSecret), std::string::npos);

    // The masking decision at stop is the tracker's: its events are written as it answers.
    controller->stop();
    EXPECT_EQ(sharedJSONDecoder().read<std::vector<TimelineEvent>>(folder / RecordingFiles::events), r.tracker->events);
}

// A recording killed (SIGKILL) in a child process, then a start-up in this one.
TEST(RecordingRecovery, ARecordingKilledWhileRecordingIsRecoveredAtTheNextStart)
{
    Recording r;
    r.tracker->events = {typed(kTypedSecret, 0.5)};
    const auto killed = killedWhile(r, [&](RecordingController& controller) {
        controller.start(false, std::nullopt);
        r.screen->stream->deliver(solidImage(320, 180, 30), 1000.25);
        r.screen->stream->deliver(solidImage(320, 180, 200), 1000.75);
        r.clock.set(1001.5);
        return saveUntil(controller, 2); // killed then, mid-recording
    });
    ASSERT_TRUE(killed);
    const fs::path folder = *killed;
    const auto id = Uuid::fromString(folder.filename().string());
    ASSERT_TRUE(id);

    EXPECT_TRUE(r.store.listSessions().empty()); // cut off: no manifest of a finished recording
    EXPECT_EQ(everythingStoredIn(folder).find(kTypedSecret), std::string::npos) << "a typed key is on disk in clear";

    const RecordingRecovery recovery = RecordingRecovery::run(r.store);
    EXPECT_EQ(recovery.recoveredIDs(), std::vector<Uuid>{*id});
    EXPECT_TRUE(recovery.unusable.empty());
    EXPECT_EQ(recovery.notice().first, "Recovered recording");
    EXPECT_TRUE(test::isLoadable(folder));
    const auto listed = r.store.listSessions();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].id, *id);
    EXPECT_EQ(listed[0].frameCount, 2);
    EXPECT_TRUE(listed[0].recovered);
    EXPECT_DOUBLE_EQ(listed[0].duration, 1.5);
    EXPECT_FALSE(listed[0].guideTitle);
    const auto events = sharedJSONDecoder().read<std::vector<TimelineEvent>>(folder / RecordingFiles::events);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].key->text.find(kTypedSecret), std::string::npos);
    EXPECT_EQ(everythingStoredIn(folder).find(kTypedSecret), std::string::npos);

    // Once finished, a recording is not recovered again.
    EXPECT_TRUE(RecordingRecovery::run(r.store).empty());
}

// The narration file's header named no audio until the file was closed, so a
// recording killed mid-take came back silent.
TEST(RecordingRecovery, ARecordingKilledWhileNarratingKeepsItsNarration)
{
    Recording r;
    r.microphone = std::make_shared<test::FakeMicrophone>();
    const auto killed = killedWhile(r, [&](RecordingController& controller) {
        controller.start(true, std::nullopt);
        if (!r.microphone->onBuffer)
            return false;
        // A second and a half of sound, a tenth of a second at a time.
        for (int i = 0; i < 15; ++i)
            r.microphone->deliver(4800, 1000.0 + 0.1 * i);
        r.screen->stream->deliver(solidImage(320, 180, 30), 1000.25);
        r.screen->stream->deliver(solidImage(320, 180, 200), 1000.75);
        r.clock.set(1001.5);
        return saveUntil(controller, 2); // killed then, the audio file still open
    });
    ASSERT_TRUE(killed);
    const fs::path folder = *killed;
    const auto id = Uuid::fromString(folder.filename().string());
    ASSERT_TRUE(id);

    const RecordingRecovery recovery = RecordingRecovery::run(r.store);
    EXPECT_EQ(recovery.recoveredIDs(), std::vector<Uuid>{*id});
    const auto manifest = sharedJSONDecoder().read<RecordingManifest>(folder / RecordingFiles::manifest);
    ASSERT_TRUE(manifest.audioFile) << "the narration was left out";
    EXPECT_EQ(*manifest.audioFile, RecordingFiles::audio);
    EXPECT_TRUE(manifest.capabilities.microphone);
    const auto audio = CafAudioFile::open(folder / *manifest.audioFile);
    EXPECT_EQ(audio.format(), CafAudioFile::pcm16(48000, 2));
    // All of it but at most the last half second.
    EXPECT_GE(audio.durationSeconds(), 1.0);
    EXPECT_LE(audio.durationSeconds(), 1.5);
}

struct CutOffCase {
    const char* name;
    std::function<void(const fs::path& folder)> damage;
    bool usable;
    std::int64_t frames;
    bool rebuilt = false;
};

void PrintTo(const CutOffCase& c, std::ostream* os) { *os << c.name; }

class RecoveryOfCutOffFolders : public ::testing::TestWithParam<CutOffCase> {};

// A saved manifest that could not be used (garbage, nested too deep, a bad
// first frame) sent the whole recording, frames and all, to the Trash.
TEST_P(RecoveryOfCutOffFolders, KeepsEveryFrameOnDiskAndGivesUpOnlyAnEmptyFolder)
{
    Recording r;
    Uuid id;
    fs::path folder;
    {
        auto controller = r.make();
        controller->start(false, std::nullopt);
        r.screen->stream->deliver(solidImage(320, 180, 30), 1000.25);
        r.screen->stream->deliver(solidImage(320, 180, 200), 1000.75);
        ASSERT_TRUE(saveUntil(*controller, 2));
        id = controller->sessionID();
        folder = *controller->directory();
        // Dropped without stop(): the folder is as a killed process leaves it.
    }
    ASSERT_FALSE(fs::exists(folder / RecordingFiles::manifest));
    GetParam().damage(folder);

    const RecordingRecovery recovery = RecordingRecovery::run(r.store);
    if (GetParam().usable) {
        ASSERT_EQ(recovery.recoveredIDs(), std::vector<Uuid>{id});
        EXPECT_TRUE(recovery.unusable.empty());
        EXPECT_EQ(recovery.recovered[0].rebuilt, GetParam().rebuilt);
        EXPECT_EQ(recovery.recovered[0].folder, folder);
        EXPECT_TRUE(test::isLoadable(folder));
        ASSERT_EQ(r.store.listSessions().size(), 1u);
        EXPECT_EQ(r.store.listSessions()[0].frameCount, GetParam().frames);
        const auto [title, message] = recovery.notice();
        EXPECT_EQ(title, "Recovered recording");
        EXPECT_NE(message.find(std::to_string(GetParam().frames) + " picture"), std::string::npos) << message;
        EXPECT_EQ(message.find("removed"), std::string::npos) << message;
        if (GetParam().rebuilt) {
            EXPECT_NE(message.find("rebuilt from its frames folder"), std::string::npos) << message;
        }
    } else {
        EXPECT_TRUE(recovery.recovered.empty());
        EXPECT_EQ(recovery.unusable, std::vector<fs::path>{folder});
        EXPECT_EQ(recovery.notice().first, "Empty recording removed");
        EXPECT_NE(recovery.notice().second.find(folder.string()), std::string::npos);
        EXPECT_TRUE(r.store.listSessions().empty());
    }
}

void rewriteSaved(const fs::path& folder, const std::function<void(RecordingManifest&)>& change)
{
    auto manifest = sharedJSONDecoder().read<RecordingManifest>(folder / RecordingFiles::progressManifest);
    change(manifest);
    sharedJSONEncoder().write(manifest, folder / RecordingFiles::progressManifest);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecoveryOfCutOffFolders,
    ::testing::Values(
        CutOffCase{"asSaved", [](const fs::path&) {}, true, 2},
        CutOffCase{"lastFramePictureMissing",
                   [](const fs::path& f) { fs::remove(f / "frames" / "000001.jpg"); }, true, 1},
        CutOffCase{"fingerprintCutShortIsMadeAgainFromThePicture",
                   [](const fs::path& f) { fs::resize_file(f / RecordingFiles::fingerprints, 160 * 90 + 7); }, true,
                   2},
        CutOffCase{"pictureDamagedAndItsFingerprintMissing",
                   [](const fs::path& f) {
                       test::writeText(f / "frames" / "000001.jpg", "not a picture");
                       fs::resize_file(f / RecordingFiles::fingerprints, 160 * 90);
                   },
                   true, 1},
        CutOffCase{"eventsUnreadable", [](const fs::path& f) { test::writeText(f / RecordingFiles::events, "[{"); },
                   true, 2},
        CutOffCase{"noFramePictures", [](const fs::path& f) { fs::remove_all(f / "frames"); }, false, 0},
        CutOffCase{"savedManifestGarbage",
                   [](const fs::path& f) { test::writeText(f / RecordingFiles::progressManifest, "{\"id\": \x01garbage"); },
                   true, 2, true},
        CutOffCase{"savedManifestNestedTooDeep",
                   [](const fs::path& f) {
                       test::writeText(f / RecordingFiles::progressManifest,
                                       std::string(100000, '[') + std::string(100000, ']'));
                   },
                   true, 2, true},
        CutOffCase{"savedManifestNamesABadFirstFrame",
                   [](const fs::path& f) {
                       rewriteSaved(f, [](RecordingManifest& m) { m.frames[0].file = "../../../etc/passwd"; });
                   },
                   true, 2},
        CutOffCase{"savedManifestNamesNoFrameOnDisk",
                   [](const fs::path& f) {
                       rewriteSaved(f, [](RecordingManifest& m) {
                           for (auto& frame : m.frames)
                               frame.file = "frames/elsewhere.jpg";
                       });
                   },
                   true, 2, true},
        CutOffCase{"killedBeforeTheFirstSave",
                   [](const fs::path& f) { fs::remove(f / RecordingFiles::progressManifest); }, true, 2, true}),
    [](const ::testing::TestParamInfo<CutOffCase>& info) { return std::string(info.param.name); });

// Unreadable events were replaced by an empty list, and their bytes were gone.
TEST(RecordingRecovery, UnreadableEventsAreKeptByteForByteBesideAnEarlierCopy)
{
    Recording r;
    Uuid id;
    fs::path folder;
    {
        auto controller = r.make();
        controller->start(false, std::nullopt);
        r.screen->stream->deliver(solidImage(320, 180, 30), 1000.25);
        ASSERT_TRUE(saveUntil(*controller, 1));
        id = controller->sessionID();
        folder = *controller->directory();
        // Dropped without stop(): the folder is as a killed process leaves it.
    }
    // Cut off mid-write, with bytes that are no text: kept exactly as they were.
    const char bytes[] = "[{\"kind\":\"key\",\"time\":0.5,\x01\xff\r\n\0tail";
    const std::string damaged(bytes, sizeof bytes - 1);
    const std::string earlier = "an earlier copy";
    test::writeText(folder / RecordingFiles::events, damaged);
    test::writeText(folder / "events.json.damaged", earlier);

    EXPECT_EQ(RecordingRecovery::run(r.store).recoveredIDs(), std::vector<Uuid>{id});
    EXPECT_TRUE(test::isLoadable(folder));
    EXPECT_TRUE(sharedJSONDecoder().read<std::vector<TimelineEvent>>(folder / RecordingFiles::events).empty());
    EXPECT_EQ(readFile(folder / "events.json.damaged"), earlier);
    ASSERT_TRUE(fs::exists(folder / "events.json.damaged-2"));
    EXPECT_EQ(readFile(folder / "events.json.damaged-2"), damaged);
}

TEST(RecordingRecovery, LeavesFinishedRecordingsAndForeignFoldersAlone)
{
    Recording r;
    auto controller = r.make();
    controller->start(false, std::nullopt);
    r.screen->stream->deliver(solidImage(320, 180, 30), 1000.25);
    const Uuid id = controller->stop();
    const std::string before = everythingStoredIn(r.store.folderFor(id));
    test::writeText(r.store.root() / "not-a-recording" / "frames" / "x.jpg", "x");

    EXPECT_TRUE(RecordingRecovery::run(r.store).empty());
    EXPECT_EQ(everythingStoredIn(r.store.folderFor(id)), before);
    EXPECT_TRUE(fs::exists(r.store.root() / "not-a-recording" / "frames" / "x.jpg"));
    EXPECT_FALSE(r.store.listSessions()[0].recovered);
}

// --- Salvage of what a killed recording left --------------------------------

TimelineEvent clickAt(double x, double y, double time)
{
    TimelineEvent event;
    event.kind = TimelineEvent::Kind::down;
    event.button = MouseButton::left;
    event.time = time;
    event.location = NormalizedPoint{x, y};
    return event;
}

struct DamagedProgressCase {
    const char* name;
    std::function<void(const fs::path& folder)> damage;
};

void PrintTo(const DamagedProgressCase& c, std::ostream* os) { *os << c.name; }

class DamagedProgressFile : public ::testing::TestWithParam<DamagedProgressCase> {};

// A recording of 41 frames, its clicks and its narration, killed while
// recording with a damaged progress file, went whole to the Trash at the
// next start ("held nothing that could be used").
TEST_P(DamagedProgressFile, TheRecordingIsRebuiltInPlaceFromItsFramesEventsAndNarration)
{
    Recording r;
    r.microphone = std::make_shared<test::FakeMicrophone>();
    r.tracker->events = {clickAt(0.2, 0.3, 1.0), clickAt(0.6, 0.4, 5.0), typed("abc", 6.0)};
    const auto folder = killedWhile(r, [&](RecordingController& controller) {
        controller.start(true, std::nullopt);
        if (!r.microphone->onBuffer)
            return false;
        for (int i = 0; i < 20; ++i)
            r.microphone->deliver(4800, 1000.1 + 0.1 * i);
        return recordFrames(r, controller, 0, 41) && saveUntil(controller, 41);
    });
    ASSERT_TRUE(folder);
    GetParam().damage(*folder);

    const RecordingRecovery recovery = RecordingRecovery::run(r.store);
    EXPECT_TRUE(recovery.unusable.empty()) << "a recording with frames was given up";
    ASSERT_EQ(recovery.recovered.size(), 1u);
    const auto& recovered = recovery.recovered[0];
    EXPECT_EQ(recovered.folder, *folder);
    EXPECT_TRUE(recovered.rebuilt);
    EXPECT_EQ(recovered.frames, 41u);
    EXPECT_EQ(recovered.events, 3u);
    EXPECT_TRUE(recovered.narration);
    EXPECT_TRUE(test::isLoadable(*folder));

    const auto manifest = sharedJSONDecoder().read<RecordingManifest>(*folder / RecordingFiles::manifest);
    ASSERT_EQ(manifest.frames.size(), 41u);
    EXPECT_EQ(manifest.id, Uuid::fromString(folder->filename().string()));
    EXPECT_EQ(manifest.display.pixelWidth, 320);
    EXPECT_EQ(manifest.display.pixelHeight, 180);
    EXPECT_EQ(manifest.fingerprintHeight, 90);
    for (std::size_t i = 0; i < manifest.frames.size(); ++i) {
        EXPECT_EQ(manifest.frames[i].file, FrameRecord::fileName(static_cast<std::int64_t>(i)));
        if (i > 0) {
            EXPECT_GE(manifest.frames[i].time, manifest.frames[i - 1].time);
        }
    }
    // The times come from the pictures' files: the 41 frames were written
    // within seconds, so the recording is seconds long, not days.
    EXPECT_LT(manifest.frames.back().time, 120.0);
    EXPECT_GE(manifest.duration, 6.0) << "the events' times count";
    ASSERT_TRUE(manifest.audioFile);
    EXPECT_TRUE(manifest.capabilities.microphone);
    EXPECT_TRUE(manifest.capabilities.keyboard);
    EXPECT_EQ(sharedJSONDecoder().read<std::vector<TimelineEvent>>(*folder / RecordingFiles::events).size(), 3u);
    // The damaged file is kept beside it, byte for byte.
    ASSERT_TRUE(recovered.damagedManifestCopy);
    EXPECT_TRUE(fs::exists(*recovered.damagedManifestCopy));
    EXPECT_FALSE(fs::exists(*folder / RecordingFiles::progressManifest));

    const auto [title, message] = recovery.notice();
    EXPECT_EQ(title, "Recovered recording");
    EXPECT_NE(message.find("41 pictures of the screen"), std::string::npos) << message;
    EXPECT_NE(message.find("3 clicks and keys"), std::string::npos) << message;
    EXPECT_NE(message.find("its narration"), std::string::npos) << message;
    EXPECT_NE(message.find("manifest.partial.json.damaged"), std::string::npos) << message;
    EXPECT_EQ(message.find("nothing"), std::string::npos) << message;
    EXPECT_EQ(message.find("removed"), std::string::npos) << message;
    const auto listed = r.store.listSessions();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].frameCount, 41);
    EXPECT_TRUE(listed[0].recovered);
    EXPECT_TRUE(listed[0].hasAudio);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DamagedProgressFile,
    ::testing::Values(
        DamagedProgressCase{"garbage",
                            [](const fs::path& f) {
                                test::writeText(f / RecordingFiles::progressManifest, "\x89PNG\r\n\x1a\n not json at all");
                            }},
        DamagedProgressCase{"nestedTooDeep",
                            [](const fs::path& f) {
                                test::writeText(f / RecordingFiles::progressManifest,
                                                "{\"frames\": " + std::string(200000, '[') + std::string(200000, ']')
                                                    + "}");
                            }},
        DamagedProgressCase{"oneBadFirstFrame",
                            [](const fs::path& f) {
                                // The only frame it names, and that one leaves the folder.
                                rewriteSaved(f, [](RecordingManifest& m) {
                                    m.frames.resize(1);
                                    m.frames[0].file = "/etc/passwd";
                                });
                            }}),
    [](const ::testing::TestParamInfo<DamagedProgressCase>& info) { return std::string(info.param.name); });

// Frames written between the last save and the kill were lost: the saved
// manifest listed only those of the save before.
TEST(RecordingRecovery, FramesWrittenAfterTheLastSaveAreTakenBackFromTheFramesFolder)
{
    Recording r;
    const auto folder = killedWhile(r, [&](RecordingController& controller) {
        controller.start(false, std::nullopt);
        return recordFrames(r, controller, 0, 4) && saveUntil(controller, 4) && recordFrames(r, controller, 4, 3);
    });
    ASSERT_TRUE(folder);
    ASSERT_EQ(savedSoFar(*folder)->frames.size(), 4u);

    const RecordingRecovery recovery = RecordingRecovery::run(r.store);
    ASSERT_EQ(recovery.recovered.size(), 1u);
    EXPECT_EQ(recovery.recovered[0].frames, 7u);
    EXPECT_EQ(recovery.recovered[0].framesTakenBack, 3u);
    EXPECT_FALSE(recovery.recovered[0].rebuilt);
    EXPECT_EQ(recovery.recovered[0].ending, RecordingRecovery::Ending::recording);
    EXPECT_TRUE(test::isLoadable(*folder));
    const auto manifest = sharedJSONDecoder().read<RecordingManifest>(*folder / RecordingFiles::manifest);
    ASSERT_EQ(manifest.frames.size(), 7u);
    // The saved frames keep their times; those taken back follow them.
    EXPECT_DOUBLE_EQ(manifest.frames[3].time, 1.0);
    for (std::size_t i = 4; i < 7; ++i) {
        EXPECT_GE(manifest.frames[i].time, manifest.frames[i - 1].time);
        EXPECT_LT(manifest.frames[i].time, 60.0);
    }
    // Their fingerprints are made again from their pictures, as the
    // recorder made them: frames of different greys differ.
    const std::string prints = readFile(*folder / RecordingFiles::fingerprints);
    ASSERT_EQ(prints.size(), 7u * 160 * 90);
    for (std::size_t i = 4; i < 7; ++i)
        EXPECT_NE(prints.substr(i * 160 * 90, 160 * 90), prints.substr((i - 1) * 160 * 90, 160 * 90)) << i;
    EXPECT_NE(recovery.notice().second.find("7 pictures of the screen (3 of them written after its last save"),
              std::string::npos)
        << recovery.notice().second;
}

TEST(RecordingRecovery, ARecordingKilledWhileItWasSavedSaysSoAndKeepsEveryFrame)
{
    Recording r;
    const auto folder = killedWhile(r, [&](RecordingController& controller) {
        controller.start(false, std::nullopt);
        if (!recordFrames(r, controller, 0, 2) || !saveUntil(controller, 2) || !recordFrames(r, controller, 2, 2))
            return false;
        // What the stop has made when it is cut off before the manifest.
        test::writeText(*controller.directory() / RecordingFiles::stoppingMarker, "");
        return true;
    });
    ASSERT_TRUE(folder);

    const RecordingRecovery recovery = RecordingRecovery::run(r.store);
    ASSERT_EQ(recovery.recovered.size(), 1u);
    EXPECT_EQ(recovery.recovered[0].ending, RecordingRecovery::Ending::stopping);
    EXPECT_EQ(recovery.recovered[0].frames, 4u);
    EXPECT_NE(recovery.notice().second.find("Quorva ended while it was saving a recording"), std::string::npos)
        << recovery.notice().second;
    EXPECT_FALSE(fs::exists(*folder / RecordingFiles::stoppingMarker));
}

// The clicks and keys of the last seconds before a stop were saved only by
// the stop itself, after its passes over them: a kill during those passes
// lost them all (a guide of no steps). They are saved as the stop begins.
TEST(RecordingRecovery, ARecordingKilledInTheMiddleOfItsStopKeepsItsLastClicksAndKeys)
{
    Recording r;
    const auto folder = killedWhile(
        r,
        [&](RecordingController& controller) {
            controller.start(false, std::nullopt);
            if (!recordFrames(r, controller, 0, 2) || !saveUntil(controller, 2))
                return false;
            // After the last save: the recording saves again only at its interval.
            r.tracker->events = {clickAt(0.25, 0.5, 1.25), typed(kTypedSecret, 1.5), returnKey(1.75)};
            return recordFrames(r, controller, 2, 2);
        },
        true);
    ASSERT_TRUE(folder);
    EXPECT_TRUE(fs::exists(*folder / RecordingFiles::stoppingMarker));

    const RecordingRecovery recovery = RecordingRecovery::run(r.store);
    ASSERT_EQ(recovery.recovered.size(), 1u);
    EXPECT_EQ(recovery.recovered[0].ending, RecordingRecovery::Ending::stopping);
    EXPECT_EQ(recovery.recovered[0].frames, 4u);
    EXPECT_EQ(recovery.recovered[0].events, 3u) << "the clicks and keys since the last save were lost";
    const auto events = sharedJSONDecoder().read<std::vector<TimelineEvent>>(*folder / RecordingFiles::events);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, TimelineEvent::Kind::down);
    EXPECT_EQ(everythingStoredIn(*folder).find(kTypedSecret), std::string::npos) << "a typed key is on disk in clear";
}

// The first save came before the microphone's first sound, and no later save
// came within the first seconds: audio.caf on disk, not in the manifest.
TEST(RecordingProgress, TheNarrationsFirstSoundIsSavedAtOnce)
{
    Recording r;
    r.microphone = std::make_shared<test::FakeMicrophone>();
    auto controller = r.make();
    controller->start(true, std::nullopt);
    ASSERT_TRUE(r.microphone->onBuffer);
    ASSERT_TRUE(recordFrames(r, *controller, 0, 1));
    ASSERT_TRUE(waitFor([&] { auto s = savedSoFar(*controller->directory()); return s && s->frames.size() == 1; }));
    EXPECT_FALSE(savedSoFar(*controller->directory())->audioFile);
    r.microphone->deliver(4800, 1000.4);
    // No save is due for an hour, but the first sound is saved by itself.
    EXPECT_TRUE(waitFor([&] {
        auto saved = savedSoFar(*controller->directory());
        return saved && saved->audioFile;
    })) << "the narration's start was not saved";
    EXPECT_NEAR(savedSoFar(*controller->directory())->audioStartOffset, 0.4, 1e-6);
    controller->stop();
}

TEST(RecordingRecovery, NarrationTheSavedManifestDoesNotNameIsKept)
{
    Recording r;
    r.microphone = std::make_shared<test::FakeMicrophone>();
    const auto folder = killedWhile(r, [&](RecordingController& controller) {
        controller.start(true, std::nullopt);
        if (!r.microphone->onBuffer || !recordFrames(r, controller, 0, 2) || !saveUntil(controller, 2))
            return false;
        for (int i = 0; i < 10; ++i)
            r.microphone->deliver(4800, 1000.1 + 0.1 * i);
        return waitFor([&] {
            try {
                return CafAudioFile::open(*controller.directory() / RecordingFiles::audio).durationSeconds() >= 0.5;
            } catch (const std::exception&) {
                return false;
            }
        });
    });
    ASSERT_TRUE(folder);
    // As an older build saved it: before the first sound, and never again.
    rewriteSaved(*folder, [](RecordingManifest& m) {
        m.audioFile.reset();
        m.capabilities.microphone = false;
    });

    const RecordingRecovery recovery = RecordingRecovery::run(r.store);
    ASSERT_EQ(recovery.recovered.size(), 1u);
    EXPECT_TRUE(recovery.recovered[0].narration);
    const auto manifest = sharedJSONDecoder().read<RecordingManifest>(*folder / RecordingFiles::manifest);
    ASSERT_TRUE(manifest.audioFile) << "the narration on disk was left out";
    EXPECT_TRUE(manifest.capabilities.microphone);
    EXPECT_GE(manifest.audioStartOffset, 0.0);
    EXPECT_LE(manifest.audioStartOffset, manifest.duration);
}

// --- A full disk ------------------------------------------------------------

TEST(RecordingDiskSpace, NoRecordingStartsOnAFullDiskAndTheDiskIsNamedAsTheCause)
{
    Recording r;
    r.freeBytes->store(1 << 20);
    auto controller = r.make();
    try {
        controller->start(false, std::nullopt);
        FAIL() << "started on a full disk";
    } catch (const RecordingError& error) {
        EXPECT_EQ(error.kind(), RecordingError::Kind::diskFull);
        EXPECT_NE(std::string(error.what()).find("disk is full"), std::string::npos) << error.what();
        EXPECT_EQ(std::string(error.what()).find("X11"), std::string::npos) << error.what();
    }
    EXPECT_TRUE(fs::is_empty(r.store.root()));
}

TEST(RecordingDiskSpace, ADiskFillingWhileRecordingAsksForAStopAndTheStopKeepsWhatWasRecorded)
{
    Recording r;
    auto controller = r.make();
    controller->start(false, std::nullopt);
    r.screen->stream->deliver(solidImage(320, 180, 30), 1000.25);
    EXPECT_FALSE(controller->stopRequest());
    r.freeBytes->store(50 << 20); // below the margin
    ASSERT_TRUE(waitFor([&] { return controller->stopRequest().has_value(); }));
    EXPECT_NE(controller->stopRequest()->find("disk is almost full"), std::string::npos) << *controller->stopRequest();
    const Uuid id = controller->stop();
    EXPECT_TRUE(test::isLoadable(r.store.folderFor(id)));
    EXPECT_EQ(test::readManifestOf(r.store.folderFor(id)).frames.size(), 1u);
}

TEST(RecordingDiskSpace, FramesThatCanNoLongerBeWrittenAskForAStop)
{
    Recording r;
    auto controller = r.make();
    controller->start(false, std::nullopt);
    r.screen->stream->deliver(solidImage(320, 180, 30), 1000.25);
    ASSERT_TRUE(saveUntil(*controller, 1)); // written
    r.framesFail->store(true);
    // Each frame differs, so each is handed to the writer, which fails it.
    for (int i = 1; i <= 8; ++i) {
        r.screen->stream->deliver(solidImage(320, 180, i % 2 ? 250 : 0), 1000.25 + i);
        ASSERT_TRUE(waitFor([&] { return r.failedFrames->load() == i; })) << "frame " << i;
    }
    ASSERT_TRUE(waitFor([&] { return controller->stopRequest().has_value(); }));
    EXPECT_NE(controller->stopRequest()->find("could no longer be saved"), std::string::npos);
    const Uuid id = controller->stop();
    EXPECT_EQ(test::readManifestOf(r.store.folderFor(id)).frames.size(), 1u);
}

TEST(RecordingDiskSpace, ARecordingWhoseFramesAllFailedOnAFullDiskNamesTheDisk)
{
    Recording r;
    auto controller = r.make();
    controller->start(false, std::nullopt);
    r.framesFail->store(true);
    r.screen->stream->deliver(solidImage(320, 180, 30), 1000.25);
    r.freeBytes->store(0);
    try {
        controller->stop();
        FAIL() << "stopped without frames";
    } catch (const RecordingError& error) {
        EXPECT_EQ(error.kind(), RecordingError::Kind::diskFull) << error.what();
        EXPECT_EQ(std::string(error.what()).find("X11"), std::string::npos) << error.what();
    }
}

TEST(RecordingDiskSpace, FramesThatCouldNotBeWrittenAreNotBlamedOnTheDisplay)
{
    Recording r;
    auto controller = r.make();
    controller->start(false, std::nullopt);
    r.framesFail->store(true);
    r.screen->stream->deliver(solidImage(320, 180, 30), 1000.25);
    try {
        controller->stop();
        FAIL() << "stopped without frames";
    } catch (const RecordingError& error) {
        EXPECT_NE(std::string(error.what()).find("could be written"), std::string::npos) << error.what();
        EXPECT_EQ(std::string(error.what()).find("X11"), std::string::npos) << error.what();
    }
}

} // namespace
// --- A real full disk -------------------------------------------------------

using test::emptyFileSystem;
using test::fillFileSystem;
using test::inASmallFileSystem;

struct RealFullDiskCase {
    const char* name;
    // Whether the free space is read from the file system (else it is said
    // to be plenty, as a disk filled by someone else just now can be, and
    // the failed write must name the cause).
    bool realFreeSpace;
};

void PrintTo(const RealFullDiskCase& c, std::ostream* os) { *os << c.name; }

class RecordingOnARealFullDisk : public ::testing::TestWithParam<RealFullDiskCase> {};

// Starting a recording on a full disk used to end with "Check that you are
// logged in to an X11 session", which is not the cause. Here the disk is a
// real, small and full file system.
TEST_P(RecordingOnARealFullDisk, NamesTheFullDiskAsTheCause)
{
    test::TempDir dir;
    const fs::path small = dir / "small";
    std::string why;
    const auto text = inASmallFileSystem(small, [&] {
        std::string out;
        fs::create_directories(small / "Sessions");
        fillFileSystem(small);
        {
            Recording r(small / "Sessions");
            r.realFreeSpace = GetParam().realFreeSpace;
            auto controller = r.make();
            try {
                controller->start(false, std::nullopt);
                out = "started";
                controller->stop();
            } catch (const RecordingError& error) {
                out = std::string(error.kind() == RecordingError::Kind::diskFull ? "diskFull|" : "other|") + error.what();
            } catch (const std::exception& error) {
                out = std::string("exception|") + error.what();
            }
        }
        std::error_code ec;
        return out + (fs::is_empty(small / "Sessions", ec) ? "|empty" : "|left");
    }, why);
    if (!text)
        GTEST_SKIP() << "this system can't give the test a small file system: " << why;
    EXPECT_EQ(text->rfind("diskFull|", 0), 0u) << *text;
    EXPECT_NE(text->find("disk is full"), std::string::npos) << *text;
    EXPECT_NE(text->find((small / "Sessions").string()), std::string::npos) << *text;
    EXPECT_EQ(text->find("X11"), std::string::npos) << *text;
    EXPECT_NE(text->find("|empty"), std::string::npos) << "the failed start left a folder behind: " << *text;
}

// A restart on a disk still full said nothing (the failed recovery was only
// logged). Here the disk is a real, small and full file system: the
// recording waits for space, loses nothing, and is finished once there is room.
TEST(RecordingDiskSpace, ARecordingCutOffOnAFullDiskWaitsForSpaceAndIsFinishedOnceThereIsRoom)
{
    test::TempDir dir;
    const fs::path small = dir / "small";
    std::string why;
    const auto text = inASmallFileSystem(small, [&] {
        fs::create_directories(small / "Sessions");
        Recording r(small / "Sessions");
        fs::path folder;
        {
            auto controller = r.make();
            controller->start(false, std::nullopt);
            if (recordFrames(r, *controller, 0, 2) && saveUntil(*controller, 2))
                folder = *controller->directory();
            // Dropped without stop(): as a killed process leaves it.
        }
        const std::string before = folder.empty() ? "" : everythingStoredIn(folder);
        fillFileSystem(small);
        const RecordingRecovery full = RecordingRecovery::run(r.store);
        std::string out;
        out += full.waitingForSpace == std::vector<fs::path>{folder} ? "waiting|" : "notWaiting|";
        out += full.recovered.empty() && full.unusable.empty() ? "nothingElse|" : "somethingElse|";
        out += everythingStoredIn(folder) == before ? "unchanged|" : "changed|";
        out += full.notice().first + "|" + full.notice().second + "|";
        emptyFileSystem(small);
        const RecordingRecovery room = RecordingRecovery::recover(full.waitingForSpace);
        out += room.recoveredIDs().size() == 1 && test::isLoadable(folder) ? "recovered" : "notRecovered";
        return out;
    }, why);
    if (!text)
        GTEST_SKIP() << "this system can't give the test a small file system: " << why;
    EXPECT_EQ(text->rfind("waiting|nothingElse|unchanged|Recording waits for space|", 0), 0u) << *text;
    EXPECT_NE(text->find("is full"), std::string::npos) << *text;
    EXPECT_NE(text->find("Nothing of it was removed"), std::string::npos) << *text;
    EXPECT_EQ(text->substr(text->rfind('|') + 1), "recovered") << *text;
}

// After space was freed the notice said "Quorva ended while recording",
// which is not what happened: the stop could not write the recording's
// files on a full disk. It says so now.
TEST(RecordingDiskSpace, ARecordingWhoseStopFoundTheDiskFullIsToldAsSuchWhenFinished)
{
    test::TempDir dir;
    const fs::path small = dir / "small";
    std::string why;
    const auto text = inASmallFileSystem(small, [&]() -> std::string {
        fs::create_directories(small / "Sessions");
        Recording r(small / "Sessions");
        auto controller = r.make();
        controller->start(false, std::nullopt);
        if (!recordFrames(r, *controller, 0, 2) || !saveUntil(*controller, 2))
            return "notRecorded";
        const fs::path folder = *controller->directory();
        // Space and file entries all used up.
        fillFileSystem(small);
        std::string out;
        try {
            controller->stop();
            out = "stopped|";
        } catch (const RecordingError& error) {
            out = error.kind() == RecordingError::Kind::diskFull ? "diskFull|" : "other|";
        }
        out += fs::exists(folder / RecordingFiles::diskFullMarker) ? "marked|" : "notMarked|";
        emptyFileSystem(small);
        const RecordingRecovery recovery = RecordingRecovery::run(r.store);
        if (recovery.recovered.size() == 1 && recovery.recovered[0].ending == RecordingRecovery::Ending::diskFull)
            out += "diskFullEnding|";
        return out + recovery.notice().second;
    }, why);
    if (!text)
        GTEST_SKIP() << "this system can't give the test a small file system: " << why;
    EXPECT_EQ(text->rfind("diskFull|marked|diskFullEnding|", 0), 0u) << *text;
    EXPECT_NE(text->find("couldn't be saved when it stopped because the disk was full"), std::string::npos) << *text;
    EXPECT_EQ(text->find("Quorva ended"), std::string::npos) << *text;
}

INSTANTIATE_TEST_SUITE_P(RecordingDiskSpace, RecordingOnARealFullDisk,
                         ::testing::Values(RealFullDiskCase{"FreeSpaceReadFromTheDisk", true},
                                           RealFullDiskCase{"FreeSpaceNotYetSeenByTheCheck", false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace quorva
