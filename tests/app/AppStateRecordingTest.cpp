#include "AppFakes.h"
#include "support/WithoutPermissionOverride.h"

#include "capture/Permissions.h"
#include "document/GuideDocument.h"
#include "model/FolderStore.h"
#include "model/IsoDate.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <map>

namespace quorva::test {
namespace {

class AppStateRecording : public ::testing::Test {
protected:
    TempDir dir;
    AppHarness h{dir.path()};
    std::vector<std::string> opened;
};

TEST_F(AppStateRecording, FirstLaunchDefaults)
{
    auto app = h.make();
    EXPECT_FALSE(app->hasFinishedSetup());
    EXPECT_TRUE(app->recordNarration());
    EXPECT_EQ(app->shortcut(), (Shortcut{15, 0x1900, "R"}));
    EXPECT_EQ(app->pasteShortcut(), (Shortcut{9, 0x1900, "V"}));
    EXPECT_EQ(app->route(), AppRoute::home());
    EXPECT_EQ(app->phase(), RecordingPhase::idle());
    EXPECT_FALSE(app->alert());
    EXPECT_TRUE(h.hotKeys.keys.at(1)->isRegistered());
    EXPECT_FALSE(h.hotKeys.keys.at(2)->isRegistered());
    EXPECT_EQ(app->pasteQueue().shortcutText(), "⌃⌥⌘V");
    EXPECT_EQ(h.models.ensures, 1);
}

// Start-up installs the relaunch-after-permission observer: quitting soon
// after the user was sent to grant screen recording starts the program again.
TEST_F(AppStateRecording, QuittingSoonAfterAPermissionRequestRelaunches)
{
    struct Case {
        const char* name;
        double stampAgeSeconds; // negative: no stamp
        int relaunches;
    };
    for (const Case c : {Case{"recent stamp", 100, 1}, Case{"old stamp", 1000, 0}, Case{"no stamp", -1, 0}}) {
        SCOPED_TRACE(c.name);
        AppHarness local(dir.path());
        if (c.stampAgeSeconds >= 0)
            local.defaults.setString(Permissions::stampKey,
                                     formatIsoDate(local.runtime.wall - std::chrono::seconds(long(c.stampAgeSeconds))));
        auto app = local.make();
        ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
        EXPECT_EQ(local.relaunches, c.relaunches);
        app.reset();
        // Once the state is gone, its observer is too.
        ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
        EXPECT_EQ(local.relaunches, c.relaunches);
    }
}

TEST_F(AppStateRecording, NarrationSettingThatIsNotABoolReadsAsTrue)
{
    h.defaults.setString("recordNarration", "no");
    EXPECT_TRUE(h.make()->recordNarration());
    h.defaults.setBool("recordNarration", false);
    EXPECT_FALSE(h.make()->recordNarration());
}

TEST_F(AppStateRecording, SetupCountsAsFinishedOnlyWhenEverythingIsThere)
{
    struct Case {
        bool accessibility;
        bool speechReady;
        bool setupStep;
        bool finished;
    };
    const Case cases[] = {{true, true, false, true},
                          {false, true, false, false},
                          {true, false, false, false},
                          {true, true, true, false}};
    for (const auto& c : cases) {
        AppHarness local(dir.path());
        local.permissions.states[PermissionKind::accessibility] =
            c.accessibility ? PermissionStatus::granted : PermissionStatus::notGranted;
        local.models.speechIsReady = c.speechReady;
        if (c.setupStep)
            local.defaults.setString("setup.step", "permissions");
        auto app = local.make();
        EXPECT_EQ(app->hasFinishedSetup(), c.finished);
        EXPECT_EQ(local.defaults.boolValue("hasFinishedSetup").value_or(false), c.finished);
    }
}

TEST_F(AppStateRecording, RecordsListsSelectsAndGenerates)
{
    h.recording.script.warnings = {"Keyboard wasn't recorded.", "Microphone could not be started: busy"};
    auto app = h.make();
    app->finishSetup();
    app->toggleRecording(false);
    h.runtime.drain();
    ASSERT_TRUE(h.picker.showing);
    // The picker shows the hint as it is: Linux key names, not the stored symbols.
    EXPECT_EQ(h.picker.lastHint, "Ctrl+Alt+Super+R");
    h.picker.pick(RecordTarget::display(7));
    h.runtime.drain();
    ASSERT_EQ(app->phase().kind, RecordingPhase::Kind::recording);
    EXPECT_EQ(h.recording.script.starts.at(0).second, RecordTarget::display(7));
    EXPECT_TRUE(h.recording.script.starts.at(0).first); // narration
    EXPECT_EQ(app->elapsedText(), "0:00");
    EXPECT_EQ(h.windows.orderedOut, std::vector<std::string>{"library"});
    EXPECT_EQ(h.caches.empties, 1);

    h.runtime.advance(65);
    EXPECT_EQ(app->elapsedText(), "1:05");

    app->toggleRecording(false);
    h.runtime.drain();
    EXPECT_EQ(app->phase(), RecordingPhase::idle());
    ASSERT_EQ(h.recording.script.stopped.size(), 1u);
    const Uuid id = h.recording.script.stopped[0];
    ASSERT_EQ(app->sessions().size(), 1u);
    EXPECT_EQ(app->selection(), LibrarySelection{id});
    EXPECT_EQ(app->route(), AppRoute::editor(id));
    EXPECT_FALSE(app->generatingSessionID());
    ASSERT_NE(app->document(), nullptr);
    EXPECT_EQ(app->document()->guide().steps.size(), 2u);
    ASSERT_TRUE(app->alert());
    EXPECT_EQ(app->alert()->title, "Recording saved, with notes");
    EXPECT_EQ(app->alert()->message, "Keyboard wasn't recorded.\n\nMicrophone could not be started: busy");
    EXPECT_EQ(h.runtime.activeTimers() > 0, true);
    EXPECT_EQ(app->guideStatus(id), GuideStatus::completed);
}

TEST_F(AppStateRecording, ARecordingThatAsksToBeStoppedIsStoppedSavedAndTheReasonShown)
{
    auto app = h.make();
    app->finishSetup();
    app->toggleRecording(false);
    h.runtime.drain();
    h.picker.pick(RecordTarget::display(7));
    h.runtime.drain();
    ASSERT_EQ(app->phase().kind, RecordingPhase::Kind::recording);
    h.runtime.advance(3);
    EXPECT_EQ(app->phase().kind, RecordingPhase::Kind::recording);

    const std::string reason = "The disk is almost full, so the recording was stopped to keep what it holds.";
    h.recording.script.stopRequest = reason;
    h.runtime.advance(1);
    h.runtime.drain();
    EXPECT_EQ(app->phase(), RecordingPhase::idle());
    ASSERT_EQ(h.recording.script.stopped.size(), 1u);
    EXPECT_EQ(app->sessions().size(), 1u);
    // Told in the library until the person closes it with a click: not an
    // alert, which the next key press would close unseen.
    EXPECT_FALSE(app->alert());
    ASSERT_EQ(app->notices().size(), 1u);
    EXPECT_EQ(app->notices()[0].title, "Recording stopped: the disk is almost full");
    EXPECT_EQ(app->notices()[0].message.find(reason), 0u) << app->notices()[0].message;
    app->dismissNotice(app->notices()[0].id);
    EXPECT_TRUE(app->notices().empty());
}

TEST_F(AppStateRecording, RecordingsCutOffAreRecoveredAtStartAndTheUserIsTold)
{
    // One recording cut off after it saved a frame, one before it saved anything.
    const Uuid usable = Uuid::random();
    const auto usableFolder = h.store.makeFramesFolder(usable);
    writeRecording(h.store, usable, false, 2, 1.0, 1920);
    std::filesystem::rename(usableFolder / "manifest.json", usableFolder / RecordingFiles::progressManifest);
    const Uuid empty = Uuid::random();
    const auto emptyFolder = h.store.makeFramesFolder(empty);

    auto app = h.make();
    // Finished off the main thread: listed once done.
    h.runtime.drain();
    ASSERT_EQ(app->sessions().size(), 1u);
    EXPECT_EQ(app->sessions()[0].id, usable);
    EXPECT_TRUE(app->sessions()[0].recovered);
    EXPECT_EQ(h.trash.trashed, std::vector<std::filesystem::path>{emptyFolder});
    ASSERT_TRUE(app->alert());
    EXPECT_EQ(app->alert()->title, "Recovered recording");
    EXPECT_NE(app->alert()->message.find("Recovered recording"), std::string::npos);
    EXPECT_NE(app->alert()->message.find(emptyFolder.string()), std::string::npos);

    // Said once: the next start has nothing to tell.
    app.reset();
    auto again = h.make();
    h.runtime.drain();
    EXPECT_FALSE(again->alert());
}

TEST_F(AppStateRecording, ADamagedSettingsFileIsToldWithWhereItsCopyWent)
{
    const auto file = dir / "config" / "settings.json";
    test::writeText(file, "{\"hasFinishedSetup\": tru");
    UserDefaults settings(file);
    h.defaultsOverride = &settings;
    auto app = h.make();
    ASSERT_TRUE(app->alert());
    EXPECT_EQ(app->alert()->title, "Settings file set aside");
    EXPECT_NE(app->alert()->message.find((dir / "config" / "settings.json.corrupt").string()), std::string::npos)
        << app->alert()->message;
    EXPECT_EQ(readFile(dir / "config" / "settings.json.corrupt"), "{\"hasFinishedSetup\": tru");
}

// Sessions as a file gave an empty library and no word; a Sessions entry
// that was a link to a folder elsewhere was listed as an ordinary guide.
TEST_F(AppStateRecording, StoresThatCantBeUsedAreToldInWords)
{
    {
        test::TempDir other;
        test::writeText(other / "Sessions", "not a folder");
        h.store = SessionStore(other / "Sessions");
        auto app = h.make();
        h.runtime.drain();
        ASSERT_TRUE(app->alert());
        EXPECT_EQ(app->alert()->title, "Recordings folder can't be used");
        EXPECT_NE(app->alert()->message.find((other / "Sessions").string() + " is a file, not a folder."),
                  std::string::npos)
            << app->alert()->message;
    }
    test::TempDir elsewhere;
    SessionStore outside(elsewhere / "Sessions");
    const Uuid id = Uuid::random();
    writeRecording(outside, id, false, 1, 1.0, 1920);
    h.store = SessionStore(dir / "Sessions");
    std::filesystem::create_directory_symlink(outside.folderFor(id), h.store.folderFor(id));
    auto app = h.make();
    h.runtime.drain();
    EXPECT_TRUE(app->sessions().empty());
    ASSERT_TRUE(app->alert());
    EXPECT_NE(app->alert()->message.find(h.store.folderFor(id).string() + " is a symbolic link"), std::string::npos)
        << app->alert()->message;
}

// pins.json as a folder, or unreadable, was opened read-only with a line in the log only.
TEST_F(AppStateRecording, APinsFileThatIsAFolderOrCantBeReadIsToldAndKeptAsItIs)
{
    h.pinsFolder = dir / "Pins";
    std::filesystem::create_directories(h.pinsFolder / "pins.json");
    {
        auto app = h.make();
        h.runtime.drain();
        ASSERT_TRUE(app->alert());
        EXPECT_EQ(app->alert()->title, "Pins can't be changed");
        EXPECT_NE(app->alert()->message.find("is a folder, not the file of your pins"), std::string::npos)
            << app->alert()->message;
    }
    EXPECT_TRUE(std::filesystem::is_directory(h.pinsFolder / "pins.json"));

    std::filesystem::remove(h.pinsFolder / "pins.json");
    test::writeText(h.pinsFolder / "pins.json", "{\"schemaVersion\": 2, \"pins\": []}");
    std::filesystem::permissions(h.pinsFolder / "pins.json", std::filesystem::perms::none);
    test::WithoutPermissionOverride binding;
    ASSERT_TRUE(binding.binds());
    auto app = h.make();
    h.runtime.drain();
    ASSERT_TRUE(app->alert());
    EXPECT_EQ(app->alert()->title, "Pins can't be changed");
    EXPECT_NE(app->alert()->message.find("isn't allowed to read"), std::string::npos) << app->alert()->message;
}

// A guide of 100,000 steps held up the first window 12.8 s, a manifest of a
// million frames 7.5 s: start-up now reads only small files, and the
// recordings with large ones are read off the main thread and then listed
// (how long start-up takes is measured by bench/model_startup_listing).
TEST_F(AppStateRecording, StartUpLeavesLargeFilesToAWorkerAndListsTheirRecordingsOnceRead)
{
    const Uuid small = Uuid::random(), manyFrames = Uuid::random(), manySteps = Uuid::random();
    writeRecording(h.store, small);
    {
        // The pictures themselves don't matter to the list: only the manifest is written.
        RecordingManifest manifest = writeRecording(h.store, manyFrames, false, 1);
        for (std::int64_t i = 1; i < 40000; ++i)
            manifest.frames.push_back(FrameRecord{i, double(i) * 0.5, FrameRecord::fileName(i)});
        sharedJSONEncoder().write(manifest, h.store.folderFor(manyFrames) / RecordingFiles::manifest);
    }
    writeRecording(h.store, manySteps);
    std::vector<Step> steps;
    for (int i = 0; i < 12000; ++i)
        steps.push_back(draftStep("Step " + std::to_string(i)));
    sharedJSONEncoder().write(makeGuide(manySteps, steps, "Long"), h.store.folderFor(manySteps) / RecordingFiles::guide);
    ASSERT_GT(std::filesystem::file_size(h.store.folderFor(manyFrames) / RecordingFiles::manifest),
              SessionStore::kQuickReadBytes);
    ASSERT_GT(std::filesystem::file_size(h.store.folderFor(manySteps) / RecordingFiles::guide),
              SessionStore::kQuickReadBytes);

    h.runtime.runBackground = false;
    auto app = h.make();
    h.runtime.drain(); // the main thread's work only
    ASSERT_EQ(app->sessions().size(), 1u) << "a large file was read on the main thread";
    EXPECT_EQ(app->sessions()[0].id, small);

    h.runtime.runBackground = true;
    h.runtime.drain();
    ASSERT_EQ(app->sessions().size(), 3u);
    std::map<Uuid, SessionSummary> byID;
    for (const auto& summary : app->sessions())
        byID[summary.id] = summary;
    EXPECT_EQ(byID[manyFrames].frameCount, 40000);
    EXPECT_EQ(byID[manySteps].stepCount, 12000);
    EXPECT_EQ(byID[manySteps].guideTitle, "Long");
    EXPECT_FALSE(app->alert());
}

// A settings change that could not be written failed silently.
TEST_F(AppStateRecording, ASettingsChangeThatCantBeWrittenIsToldUntilOneIsWritten)
{
    // The settings' folder can't be made: a file stands in its place.
    const auto blocker = dir / "config";
    test::writeText(blocker, "not a folder");
    UserDefaults settings(blocker / "Quorva" / "settings.json");
    h.defaultsOverride = &settings;
    auto app = h.make();
    app->setRecordNarration(false);
    h.runtime.drain();
    ASSERT_EQ(app->notices().size(), 1u);
    EXPECT_EQ(app->notices()[0].title, "Settings not saved");
    const std::string message = app->notices()[0].message;
    EXPECT_NE(message.find((blocker / "Quorva" / "settings.json").string()), std::string::npos) << message;
    EXPECT_EQ(message.find(".tmp-"), std::string::npos) << "a temporary file is named: " << message;
    EXPECT_FALSE(app->recordNarration()) << "the change holds meanwhile";

    // Closed by the person, it doesn't come back while the failure says the same.
    app->dismissNotice(app->notices()[0].id);
    app->setRecordNarration(true);
    h.runtime.drain();
    EXPECT_TRUE(app->notices().empty()) << "a closed notice came back";

    std::filesystem::remove(blocker);
    app->setRecordNarration(false);
    h.runtime.drain();
    EXPECT_TRUE(app->notices().empty()) << "the notice stays once the settings are written again";
    EXPECT_EQ(UserDefaults(blocker / "Quorva" / "settings.json").boolValue("recordNarration"), false);

    // A new failure after that is told again.
    std::filesystem::remove_all(dir / "config");
    test::writeText(blocker, "not a folder");
    app->setRecordNarration(true);
    h.runtime.drain();
    EXPECT_EQ(app->notices().size(), 1u);
}

// A recording cut off once its stop had begun was stopped by the person, who
// asked for its guide: recovered and generated at once. One cut off while
// recording waits for the person.
TEST_F(AppStateRecording, ARecordingCutOffWhileStoppingIsRecoveredAndItsGuideGenerated)
{
    const Uuid stopping = Uuid::random(), recording = Uuid::random();
    for (const Uuid& id : {stopping, recording}) {
        const auto folder = h.store.makeFramesFolder(id);
        writeRecording(h.store, id, false, 2, 1.0, 1920);
        std::filesystem::rename(folder / "manifest.json", folder / RecordingFiles::progressManifest);
    }
    test::writeText(h.store.folderFor(stopping) / RecordingFiles::stoppingMarker, "");
    auto app = h.make();
    h.runtime.drain();
    ASSERT_EQ(app->sessions().size(), 2u);
    EXPECT_EQ(h.generation.folders, std::vector<std::filesystem::path>{h.store.folderFor(stopping)});
    EXPECT_EQ(app->guideStatus(stopping), GuideStatus::completed);
    EXPECT_EQ(app->guideStatus(recording), GuideStatus::notGenerated);
    ASSERT_TRUE(app->alert());
    EXPECT_NE(app->alert()->message.find("its guide is being generated"), std::string::npos) << app->alert()->message;
    EXPECT_NE(app->alert()->message.find("ready to generate its guide"), std::string::npos) << app->alert()->message;
}

// A damaged pins file was moved aside with a line in the log only.
TEST_F(AppStateRecording, ADamagedPinsFileIsToldOnceWithWhereItsCopyWent)
{
    h.pinsFolder = dir / "Pins";
    test::writeText(h.pinsFolder / "pins.json", "{\"pins\": [damaged");
    {
        auto app = h.make();
        ASSERT_TRUE(app->alert());
        EXPECT_EQ(app->alert()->title, "Pins file set aside");
        EXPECT_NE(app->alert()->message.find((h.pinsFolder / "pins.json").string()), std::string::npos)
            << app->alert()->message;
        std::vector<std::filesystem::path> copies;
        for (const auto& entry : std::filesystem::directory_iterator(h.pinsFolder))
            if (entry.path().filename().string().starts_with("pins.corrupt-"))
                copies.push_back(entry.path());
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_NE(app->alert()->message.find(copies[0].string()), std::string::npos) << app->alert()->message;
        EXPECT_EQ(readFile(copies[0]), "{\"pins\": [damaged");
    }
    auto again = h.make();
    EXPECT_FALSE(again->alert()); // told once
}

// A folder with an icon of a later version was hidden with its guides; a
// folder that really can't be read was told of at every start.
TEST_F(AppStateRecording, LibraryFoldersThatCantBeReadAreToldOnceAndAnUnknownIconHidesNothing)
{
    const std::string later = R"({"id":"AAAAAAAA-0000-4000-8000-000000000001","name":"Later","icon":"hologram"})";
    const std::string broken = R"({"id":"AAAAAAAA-0000-4000-8000-000000000002","name":7,"icon":"star"})";
    const std::string guide = "BBBBBBBB-0000-4000-8000-000000000001";
    h.defaults.setData(FolderStore::settingsKey,
                       "{\"folders\":[" + later + "],\"assignments\":{\"" + guide
                           + "\":\"AAAAAAAA-0000-4000-8000-000000000001\"}}");
    {
        auto app = h.make();
        EXPECT_FALSE(app->alert()) << app->alert()->message;
        ASSERT_EQ(app->folders().folders().size(), 1u);
        EXPECT_EQ(app->folders().folders()[0].name, "Later");
        EXPECT_EQ(app->folders().folderID(*Uuid::fromString(guide)), Uuid::fromString("AAAAAAAA-0000-4000-8000-000000000001"));
    }
    h.defaults.setData(FolderStore::settingsKey, "{\"folders\":[" + later + "," + broken + "],\"assignments\":{}}");
    {
        auto app = h.make();
        ASSERT_TRUE(app->alert());
        EXPECT_EQ(app->alert()->title, "Library folders hidden");
        app->folders().createFolder("New", FolderIcon::book);
    }
    {
        auto again = h.make();
        EXPECT_FALSE(again->alert()) << again->alert()->message; // told once
        EXPECT_EQ(again->folders().folders().size(), 2u);
        EXPECT_EQ(again->folders().unreadableFolderCount(), 1u);
    }
}

TEST_F(AppStateRecording, DamagedRecordingFilesAreToldOnceAndKept)
{
    const Uuid damaged = Uuid::random();
    writeRecording(h.store, damaged);
    const auto manifest = h.store.folderFor(damaged) / "manifest.json";
    test::writeText(manifest, "{damaged");
    writeRecording(h.store, Uuid::random());

    {
        auto app = h.make();
        EXPECT_EQ(app->sessions().size(), 1u);
        ASSERT_TRUE(app->alert());
        EXPECT_EQ(app->alert()->title, "Some recordings can't be shown in full");
        EXPECT_NE(app->alert()->message.find(manifest.parent_path().string()), std::string::npos);
    }
    EXPECT_EQ(readFile(manifest), "{damaged");
    {
        auto again = h.make();
        EXPECT_FALSE(again->alert()); // told once
    }
    // Mended, then damaged again: told again.
    writeRecording(h.store, damaged);
    h.make();
    test::writeText(manifest, "{damaged again");
    auto third = h.make();
    ASSERT_TRUE(third->alert());
}

// A copied recording folder (the same identifier) gave two rows with one identifier.
TEST_F(AppStateRecording, ACopiedRecordingIsListedOnceAndTheCopyIsToldOnce)
{
    const Uuid id = Uuid::random();
    writeRecording(h.store, id);
    const auto copy = h.store.root() / "Copy of a recording";
    std::filesystem::copy(h.store.folderFor(id), copy, std::filesystem::copy_options::recursive);
    {
        auto app = h.make();
        ASSERT_EQ(app->sessions().size(), 1u);
        EXPECT_EQ(app->sessions()[0].directory, h.store.folderFor(id));
        ASSERT_TRUE(app->alert());
        EXPECT_EQ(app->alert()->title, "Some recordings can't be shown in full");
        EXPECT_NE(app->alert()->message.find(copy.string()), std::string::npos) << app->alert()->message;
    }
    EXPECT_TRUE(std::filesystem::exists(copy / RecordingFiles::manifest)); // kept as it is
    auto again = h.make();
    EXPECT_EQ(again->sessions().size(), 1u);
    EXPECT_FALSE(again->alert()); // told once
}

// The controller's start and stop make and write files: they run off the
// main thread, which meanwhile shows `starting` and `stopping` (the tray
// menu's stopping state) and stays free for other work.
TEST_F(AppStateRecording, StartAndStopRunOffTheMainThread)
{
    auto app = h.make();
    std::vector<RecordingPhase> phases;
    QObject::connect(app.get(), &AppState::changed, app.get(), [&](AppState::Field field) {
        if (field == AppState::Field::phase)
            phases.push_back(app->phase());
    });
    h.runtime.runBackground = false;
    app->toggleRecording(false);
    h.runtime.drain();
    h.picker.pick(RecordTarget::display(7));
    h.runtime.drain(); // the main thread is done; the start waits on the worker
    EXPECT_EQ(app->phase(), RecordingPhase::starting());
    EXPECT_TRUE(h.recording.script.starts.empty());
    EXPECT_EQ(h.runtime.backgroundWork.size(), 1u);
    h.runtime.runBackground = true;
    h.runtime.drain();
    ASSERT_EQ(h.recording.script.starts.size(), 1u);
    EXPECT_TRUE(app->phase().is(RecordingPhase::Kind::recording));

    h.runtime.runBackground = false;
    app->toggleRecording(false);
    h.runtime.drain();
    EXPECT_EQ(app->phase(), RecordingPhase::stopping());
    EXPECT_TRUE(h.recording.script.stopped.empty());
    app->toggleRecording(false); // a press while stopping changes nothing
    h.runtime.drain();
    EXPECT_EQ(app->phase(), RecordingPhase::stopping());
    h.runtime.runBackground = true;
    h.runtime.drain();
    EXPECT_EQ(h.recording.script.stopped.size(), 1u);
    EXPECT_EQ(app->phase(), RecordingPhase::idle());
    ASSERT_GE(phases.size(), 4u);
    EXPECT_EQ(phases[0], RecordingPhase::starting());
    EXPECT_TRUE(phases[1].is(RecordingPhase::Kind::recording));
    EXPECT_EQ(phases[2], RecordingPhase::stopping());
    EXPECT_EQ(phases[3], RecordingPhase::idle());
}

// The application ends with a recording in any phase: one still starting on
// its worker is waited for and then stopped, a running one is stopped and one
// being stopped is waited for; every recording that started ends with its
// files written, stopped exactly once. A start that fails is left as any
// failed start. Outcomes still queued afterwards change nothing.
TEST(AppStateQuit, EndsTheRecordingInEveryPhase)
{
    enum class Phase { idle, starting, startFails, recording, stopping };
    struct Case {
        const char* name;
        Phase phase;
        std::size_t stops;
    };
    const Case cases[] = {
        {"idle", Phase::idle, 0},
        {"while starting", Phase::starting, 1},
        {"while a start fails", Phase::startFails, 0},
        {"while recording", Phase::recording, 1},
        {"while stopping", Phase::stopping, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        AppHarness h(dir.path());
        auto app = h.make();
        if (c.phase == Phase::startFails)
            h.recording.script.startFailure = "Quorva couldn't find a display to record.";
        if (c.phase != Phase::idle) {
            app->toggleRecording(false);
            h.runtime.drain();
            h.runtime.runBackground = c.phase == Phase::recording || c.phase == Phase::stopping;
            h.picker.pick(RecordTarget::display(7));
            h.runtime.drain();
        }
        if (c.phase == Phase::stopping) {
            h.runtime.runBackground = false;
            app->toggleRecording(false);
            h.runtime.drain();
            ASSERT_EQ(app->phase(), RecordingPhase::stopping());
        }
        ASSERT_TRUE(h.recording.script.stopped.empty());
        // The workers go on while the application ends.
        h.runtime.runBackground = true;
        app->finishRecordingForQuit();
        EXPECT_EQ(app->phase(), RecordingPhase::idle());
        ASSERT_EQ(h.recording.script.stopped.size(), c.stops);
        for (const auto& id : h.recording.script.stopped)
            EXPECT_TRUE(std::filesystem::exists(h.store.folderFor(id) / RecordingFiles::manifest));
        h.runtime.drain(); // what the start or stop posted
        EXPECT_EQ(app->phase(), RecordingPhase::idle());
        EXPECT_FALSE(app->alert());
        EXPECT_EQ(h.recording.script.stopped.size(), c.stops);
    }
}

TEST_F(AppStateRecording, ElapsedTextFormat)
{
    const Date start{};
    EXPECT_EQ(elapsedText(start, start), "0:00");
    EXPECT_EQ(elapsedText(start, start + std::chrono::seconds(7)), "0:07");
    EXPECT_EQ(elapsedText(start, start + std::chrono::seconds(75 * 60 + 3)), "75:03");
    EXPECT_EQ(elapsedText(start + std::chrono::seconds(5), start), "0:00");
}

TEST_F(AppStateRecording, StartRefusals)
{
    // Without screen recording.
    h.permissions.states[PermissionKind::screenRecording] = PermissionStatus::notGranted;
    auto app = h.make();
    app->openWindowAction = [&](const std::string& id) { h.windows.windows.insert(id); };
    app->toggleRecording(true);
    h.runtime.drain();
    ASSERT_TRUE(app->alert());
    EXPECT_EQ(app->alert()->title, "Screen Recording is needed");
    EXPECT_FALSE(h.picker.showing);
    h.runtime.advance(1);
    EXPECT_NE(std::find(h.windows.forwards.begin(), h.windows.forwards.end(), "setup"), h.windows.forwards.end());

    // Models still downloading and the user waits.
    h.permissions.states[PermissionKind::screenRecording] = PermissionStatus::granted;
    h.models.speechIsReady = false;
    h.models.downloading = true;
    h.windows.recordNow = false;
    app->setAlert(std::nullopt);
    app->toggleRecording(false);
    h.runtime.drain();
    // Speech at 0, the language model (900 of 1532 MB) ready: 58 %.
    EXPECT_EQ(h.windows.askedState, ModelsState::Kind::downloading);
    EXPECT_EQ(h.windows.askedPercent, 58);
    EXPECT_FALSE(h.picker.showing);
    EXPECT_FALSE(app->alert());

    // Speech ready, language not ready but switched off: no question.
    h.models.speechIsReady = true;
    h.models.languageIsReady = false;
    h.models.languageOn = false;
    const int asked = h.windows.questions;
    app->toggleRecording(false);
    h.runtime.drain();
    EXPECT_EQ(h.windows.questions, asked);
    EXPECT_TRUE(h.picker.showing);

    // A toggle while the picker shows cancels it.
    app->toggleRecording(false);
    EXPECT_FALSE(h.picker.showing);
    EXPECT_TRUE(h.picker.lastReactivate);
    EXPECT_EQ(app->phase(), RecordingPhase::idle());
}

// Without the models and with no download running, "Record now" holds until
// the models' state changes: the question isn't asked at every recording.
TEST_F(AppStateRecording, ModelsQuestionAnsweredOnceForAStateThatStays)
{
    h.models.speechIsReady = false;
    h.models.downloading = false;
    h.windows.recordNow = true;
    auto app = h.make();
    const auto startAndCancel = [&] {
        app->toggleRecording(false);
        h.runtime.drain();
        const bool shown = h.picker.showing;
        if (shown)
            app->toggleRecording(false); // cancels the picker
        return shown;
    };
    EXPECT_TRUE(startAndCancel());
    EXPECT_EQ(h.windows.questions, 1);
    EXPECT_EQ(h.windows.askedState, ModelsState::Kind::notStarted);
    EXPECT_TRUE(startAndCancel());
    EXPECT_TRUE(startAndCancel());
    EXPECT_EQ(h.windows.questions, 1);
    // The store failed since: a new state, asked again.
    h.models.speechHasFailed = true;
    EXPECT_TRUE(startAndCancel());
    EXPECT_EQ(h.windows.questions, 2);
    EXPECT_EQ(h.windows.askedState, ModelsState::Kind::failed);
    // A running download is asked about every time.
    h.models.speechHasFailed = false;
    h.models.downloading = true;
    EXPECT_TRUE(startAndCancel());
    EXPECT_TRUE(startAndCancel());
    EXPECT_EQ(h.windows.questions, 4);
    // "Wait for download" ends the start.
    h.windows.recordNow = false;
    EXPECT_FALSE(startAndCancel());
    EXPECT_EQ(h.windows.questions, 5);
}

// The question about the missing models waits for its answer without
// holding the application: the shortcut pressed again meanwhile (the phase is
// still idle) raises no second question and no picker, but puts the one
// showing in front; the answer then shows the one picker.
TEST_F(AppStateRecording, ASecondStartWhileTheModelsQuestionShowsStartsNothing)
{
    h.models.speechIsReady = false;
    h.models.downloading = true;
    h.windows.holdQuestion = true;
    auto app = h.make();
    app->toggleRecording(false);
    h.runtime.drain();
    EXPECT_EQ(h.windows.questions, 1);
    EXPECT_TRUE(app->modelsQuestionOpen());
    EXPECT_FALSE(h.picker.showing);
    h.windows.forwards.clear();
    app->toggleRecording(false); // the shortcut again
    h.runtime.drain();
    // Another window may have covered the question: it comes to the front.
    EXPECT_EQ(h.windows.forwards, std::vector<std::string>{kModelsQuestionWindow});
    app->captureNewShot(Uuid::random());
    h.runtime.drain();
    EXPECT_EQ(h.windows.questions, 1) << "no second question";
    EXPECT_FALSE(h.picker.showing);
    EXPECT_FALSE(app->captureTarget());
    ASSERT_TRUE(h.windows.pendingAnswer);
    std::exchange(h.windows.pendingAnswer, nullptr)(true);
    EXPECT_FALSE(app->modelsQuestionOpen());
    EXPECT_TRUE(h.picker.showing) << "Record now shows the picker";
    EXPECT_EQ(h.picker.shows, 1);
    app->toggleRecording(false); // cancels the picker
    // "Wait for download" starts nothing, and a new shot's target is dropped.
    const Uuid target = Uuid::random();
    writeRecording(h.store, target);
    app->captureNewShot(target);
    EXPECT_EQ(h.windows.questions, 2);
    EXPECT_EQ(app->captureTarget(), target) << "kept while the question shows";
    std::exchange(h.windows.pendingAnswer, nullptr)(false);
    EXPECT_FALSE(h.picker.showing);
    EXPECT_FALSE(app->captureTarget());
    EXPECT_EQ(app->phase(), RecordingPhase::idle());
}

TEST_F(AppStateRecording, StartWhileWorkingBeepsAndSaysSo)
{
    h.generation.failure = std::nullopt;
    h.runtime.runBackground = false; // keep the generation running
    const Uuid id = Uuid::random();
    writeRecording(h.store, id);
    auto app = h.make();
    app->generateGuide(id);
    app->toggleRecording(false);
    h.runtime.drain();
    EXPECT_EQ(h.windows.beeps, 1);
    ASSERT_TRUE(app->alert());
    EXPECT_EQ(app->alert()->title, "Still working on your last recording");
    EXPECT_FALSE(h.picker.showing);
}

TEST_F(AppStateRecording, FailedStartAndStop)
{
    auto app = h.make();
    h.recording.script.startFailure = "Quorva couldn't find a display to record.";
    app->toggleRecording(false);
    h.runtime.drain();
    h.picker.pick(RecordTarget::display(1));
    h.runtime.drain();
    EXPECT_EQ(app->phase(), RecordingPhase::idle());
    ASSERT_TRUE(app->alert());
    EXPECT_EQ(app->alert()->title, "Couldn't start recording");
    EXPECT_EQ(app->alert()->message, "Quorva couldn't find a display to record.");

    h.recording.script.startFailure.reset();
    h.recording.script.stopFailure = "No screen frames were captured.";
    app->toggleRecording(false);
    h.runtime.drain();
    h.picker.pick(RecordTarget::display(1));
    h.runtime.drain();
    ASSERT_EQ(app->phase().kind, RecordingPhase::Kind::recording);
    app->toggleRecording(false);
    h.runtime.drain();
    EXPECT_EQ(app->phase(), RecordingPhase::idle());
    EXPECT_EQ(app->alert()->title, "Recording failed");
    EXPECT_FALSE(app->captureTarget());
}

TEST_F(AppStateRecording, NarrationFollowsTheSettingAndTheMicrophone)
{
    auto app = h.make();
    h.recording.microphone = false;
    app->toggleRecording(false);
    h.runtime.drain();
    h.picker.pick(RecordTarget::display(1));
    h.runtime.drain();
    EXPECT_FALSE(h.recording.script.starts.back().first);
    EXPECT_FALSE(app->alert());
}

TEST_F(AppStateRecording, PermissionRequestOpensThePaneByTheRules)
{
    auto app = h.make();
    h.permissions.requestAnswer = true;
    app->requestPermission(PermissionKind::screenRecording);
    EXPECT_TRUE(h.permissions.opened.empty());
    app->requestPermission(PermissionKind::inputMonitoring);
    EXPECT_EQ(h.permissions.opened, std::vector<PermissionKind>{PermissionKind::inputMonitoring});
    app->requestPermission(PermissionKind::accessibility);
    EXPECT_EQ(h.permissions.opened.size(), 1u);
    h.runtime.advance(0.6);
    EXPECT_EQ(h.permissions.opened.back(), PermissionKind::accessibility);
}

TEST_F(AppStateRecording, ShowLibraryWaitsForTheWindow)
{
    h.windows.windows.clear();
    auto app = h.make();
    app->finishSetup();
    app->openWindowAction = [&](const std::string& id) { opened.push_back(id); };
    app->showLibrary();
    EXPECT_EQ(opened, std::vector<std::string>{"library"});
    h.runtime.advance(0.1);
    h.windows.windows.insert("library");
    h.runtime.advance(0.05);
    EXPECT_EQ(h.windows.forwards, std::vector<std::string>{"library"});
    EXPECT_EQ(h.windows.frameApplications, 1);
    h.runtime.advance(1);
    EXPECT_EQ(h.windows.forwards.size(), 1u);
}

} // namespace
} // namespace quorva::test
