#include "AppFakes.h"

#include "app/PolishRules.h"
#include "document/GuideDocument.h"
#include "model/FolderStore.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <set>

namespace quorva::test {
namespace {

class GuideWork : public ::testing::Test {
protected:
    Guide readGuide(const Uuid& id)
    {
        return sharedJSONDecoder().read<Guide>(h.store.folderFor(id) / RecordingFiles::guide);
    }
    Uuid recordingWithGuide(std::vector<Step> steps, bool audio = false)
    {
        const Uuid id = Uuid::random();
        writeRecording(h.store, id, audio);
        sharedJSONEncoder().write(makeGuide(id, std::move(steps)), h.store.folderFor(id) / RecordingFiles::guide);
        return id;
    }
    TempDir dir;
    AppHarness h{dir.path()};
};

// --- Generation ------------------------------------------------------------

TEST_F(GuideWork, OneGenerationAtATimeWithProgressTexts)
{
    const Uuid a = Uuid::random(), b = Uuid::random();
    writeRecording(h.store, a);
    writeRecording(h.store, b);
    auto app = h.make();
    std::vector<std::string> messages;
    QObject::connect(app.get(), &AppState::changed, [&](AppState::Field f) {
        if (f == AppState::Field::generationMessage)
            messages.push_back(app->generationMessage());
    });
    h.runtime.runBackground = false;
    app->generateGuide(a);
    EXPECT_EQ(app->generatingSessionID(), a);
    EXPECT_EQ(app->generationMessage(), "Analyzing the recording…");
    app->generateGuide(b); // dropped
    EXPECT_EQ(app->generatingSessionID(), a);
    EXPECT_FALSE(app->alert());
    h.runtime.runBackground = true;
    h.runtime.drain();
    EXPECT_EQ(h.generation.folders.size(), 1u);
    EXPECT_FALSE(app->generatingSessionID());
    // Reports after the end are dropped: the last one seen is "Done".
    EXPECT_EQ(messages,
              (std::vector<std::string>{"Analyzing the recording…", "Loading recording…", "Finding the steps…", "Done"}));
    app->applyGenerationProgress("late", 0.3);
    EXPECT_EQ(app->generationMessage(), "Done");
    EXPECT_EQ(app->generationProgress(), 1.0);
}

TEST_F(GuideWork, FailedGenerationAlertsAndRequestsNoPolish)
{
    const Uuid a = Uuid::random();
    writeRecording(h.store, a);
    h.generation.failure = "The recording couldn't be read.";
    auto app = h.make();
    app->generateGuide(a);
    h.runtime.drain();
    ASSERT_TRUE(app->alert());
    EXPECT_EQ(app->alert()->title, "Couldn't generate the guide");
    EXPECT_EQ(app->alert()->message, "The recording couldn't be read.");
    EXPECT_TRUE(h.polish.runs.empty());
    EXPECT_FALSE(app->generatingSessionID());
}

// The editor's Regenerate Guide… hands in the id its open guide holds, and
// a generation of the open guide closes that guide first: the id is taken
// before, so the recording's own folder is built (the id's memory, gone with
// the guide, serves something else at once, here another recording's id).
TEST_F(GuideWork, RegeneratingTheOpenGuideBuildsItsOwnRecording)
{
    const Uuid a = recordingWithGuide({draftStep("Click Save")});
    const Uuid other = recordingWithGuide({draftStep("Click Open")});
    auto app = h.make();
    app->openGuide(a);
    ASSERT_TRUE(app->document());
    Uuid held = app->document()->sessionID();
    QObject::connect(app.get(), &AppState::changed, [&](AppState::Field f) {
        if (f == AppState::Field::document && !app->document())
            held = other;
    });
    app->generateGuide(held);
    h.runtime.drain();
    ASSERT_EQ(h.generation.folders.size(), 1u);
    EXPECT_EQ(h.generation.folders[0], h.store.folderFor(a));
    EXPECT_FALSE(app->alert());
    ASSERT_TRUE(app->document()) << "the regenerated guide is open again";
    EXPECT_EQ(app->document()->sessionID(), a);
    EXPECT_EQ(app->document()->guide().steps.size(), 2u);
}

// A title the user gave the guide stays when the guide is generated anew;
// one that generation wrote is written anew.
TEST_F(GuideWork, GeneratingAgainKeepsTheTitleTheUserGave)
{
    struct Case {
        const char* what;
        std::string title;
        std::optional<std::string> templateTitle;
        std::string after;
    };
    const Case cases[] = {
        {"renamed by the user", "Checkout for new staff", "Old generated title", "Checkout for new staff"},
        {"as generated", "Old generated title", "Old generated title", "How to test"},
        {"from an older version", "Checkout for new staff", std::nullopt, "How to test"},
        {"renamed to nothing", "  ", "Old generated title", "How to test"},
    };
    h.models.speechIsReady = false; // the fake then titles its guides "How to test"
    auto app = h.make();
    for (const Case& c : cases) {
        const Uuid id = recordingWithGuide({draftStep("Click Save")});
        Guide old = readGuide(id);
        old.title = c.title;
        old.templateTitle = c.templateTitle;
        sharedJSONEncoder().write(old, h.store.folderFor(id) / RecordingFiles::guide);
        app->generateGuide(id);
        h.runtime.drain();
        const Guide made = readGuide(id);
        EXPECT_EQ(made.title, c.after) << c.what;
        EXPECT_EQ(made.templateTitle, std::optional<std::string>("How to test")) << c.what;
        EXPECT_EQ(made.steps.size(), 2u) << c.what;
    }
}

// A guide whose generation was cut off (the application killed meanwhile)
// stayed "Untitled recording" without a guide and without a word.
TEST_F(GuideWork, AGenerationCutOffIsGeneratedAgainAtTheNextStartAndTheUserIsTold)
{
    const Uuid a = Uuid::random(), b = Uuid::random(), done = Uuid::random();
    for (const Uuid& id : {a, b, done})
        writeRecording(h.store, id);
    // a: cut off while generating; b: cut off between its stop and its
    // generation; done: generated and ended.
    for (const Uuid& id : {a, b})
        test::writeText(h.store.folderFor(id) / RecordingFiles::generatingMarker, "");
    sharedJSONEncoder().write(makeGuide(done, {draftStep("Open", 0)}), h.store.folderFor(done) / RecordingFiles::guide);

    auto app = h.make();
    h.runtime.drain();
    // One after the other, each to its guide; the one that ended is left alone.
    ASSERT_EQ(h.generation.folders.size(), 2u);
    EXPECT_EQ(std::set<std::filesystem::path>(h.generation.folders.begin(), h.generation.folders.end()),
              (std::set<std::filesystem::path>{h.store.folderFor(a), h.store.folderFor(b)}));
    for (const Uuid& id : {a, b}) {
        EXPECT_TRUE(std::filesystem::exists(h.store.folderFor(id) / RecordingFiles::guide));
        EXPECT_FALSE(std::filesystem::exists(h.store.folderFor(id) / RecordingFiles::generatingMarker));
        EXPECT_EQ(app->guideStatus(id), GuideStatus::completed);
    }
    ASSERT_TRUE(app->alert());
    EXPECT_EQ(app->alert()->title, "Generating the guides again");
    EXPECT_NE(app->alert()->message.find("Quorva ended while it was generating"), std::string::npos)
        << app->alert()->message;

    // Done: the next start generates nothing.
    app.reset();
    h.generation.folders.clear();
    auto again = h.make();
    h.runtime.drain();
    EXPECT_TRUE(h.generation.folders.empty());
}

TEST_F(GuideWork, AGenerationIsMarkedWhileItRunsAndUnmarkedWhenItEndsEvenInFailure)
{
    const Uuid a = Uuid::random();
    writeRecording(h.store, a);
    const auto marker = h.store.folderFor(a) / RecordingFiles::generatingMarker;
    auto app = h.make();
    h.runtime.runBackground = false;
    app->generateGuide(a);
    EXPECT_TRUE(std::filesystem::exists(marker)) << "a kill now would leave nothing to take the generation up";
    h.generation.failure = "The recording couldn't be read.";
    h.runtime.runBackground = true;
    h.runtime.drain();
    EXPECT_FALSE(std::filesystem::exists(marker));
    ASSERT_TRUE(app->alert());
    EXPECT_EQ(app->alert()->title, "Couldn't generate the guide");
}

TEST_F(GuideWork, WarmUpOnlyOnLargeMachinesWithTheModelOn)
{
    struct Case {
        std::uint64_t memory;
        bool enabled;
        int preloads;
    };
    for (const Case c : {Case{8ULL << 30, true, 0}, Case{16ULL << 30, true, 1}, Case{32ULL << 30, false, 0}}) {
        AppHarness local(dir.path());
        local.models.memory = c.memory;
        local.models.languageOn = c.enabled;
        const Uuid a = Uuid::random();
        writeRecording(local.store, a);
        auto app = local.make();
        app->generateGuide(a);
        local.runtime.drain();
        EXPECT_EQ(local.models.preloads, c.preloads);
    }
}

// A model folder marked ready whose model can't be loaded: the warm-up's
// failure must not end the application; the guide is still built, and the
// store hears that the folder isn't usable (so no polishing is asked for).
TEST_F(GuideWork, FailedWarmUpIsLoggedAndIgnored)
{
    h.models.preloadFailure = "The language model couldn\u2019t be loaded.";
    const Uuid a = Uuid::random();
    writeRecording(h.store, a);
    auto app = h.make();
    app->generateGuide(a);
    EXPECT_NO_THROW(h.runtime.drain());
    EXPECT_EQ(h.models.preloads, 1);
    ASSERT_EQ(h.models.loadFailures.size(), 1u);
    EXPECT_EQ(h.models.loadFailures[0].first, std::filesystem::path("/models/language"));
    EXPECT_EQ(h.models.loadFailures[0].second, "The language model couldn\u2019t be loaded.");
    EXPECT_FALSE(app->generatingSessionID());
    EXPECT_FALSE(app->alert());
    EXPECT_TRUE(h.polish.runs.empty());
}

TEST_F(GuideWork, RegeneratesOnceTheSpeechModelIsReadyUnlessTheUserChangedTheGuide)
{
    h.models.speechIsReady = false;
    const Uuid a = Uuid::random();
    writeRecording(h.store, a, /*audio*/ true);
    auto app = h.make();
    app->setSelection(LibrarySelection{a});
    app->generateGuide(a);
    h.runtime.drain();
    EXPECT_EQ(app->narrationWaiters(), std::set<Uuid>{a});
    ASSERT_EQ(h.polish.runs.size(), 1u);
    // Polishing lands in the open document: not a user change.
    const auto& run = h.polish.runs[0];
    run.onEvent(StepPolisher::StepEvent{run.request.jobs[0].id, PolishCheck::Accept{"Open the menu", "It opens."}});
    run.onFinished(std::nullopt);
    h.runtime.drain();
    h.runtime.advance(60);
    EXPECT_EQ(h.generation.folders.size(), 1u);
    h.models.speechIsReady = true;
    h.runtime.advance(5);
    EXPECT_EQ(h.generation.folders.size(), 2u);
    EXPECT_TRUE(h.generation.speeches.back().has_value());
    EXPECT_TRUE(app->narrationWaiters().empty());
}

TEST_F(GuideWork, RegenerationEndsOnAUserEditAFailureOrTheHour)
{
    struct Case {
        const char* name;
        std::function<void(AppState&, const Uuid&)> during;
        bool failLater;
        double wait;
    };
    const Case cases[] = {
        {"edited", [](AppState& app, const Uuid&) {
             Guide g = app.document()->guide();
             g.steps[0].title = "My own words";
             app.document()->setGuide(g);
             app.document()->markDirty();
         }, false, 10},
        {"failed", nullptr, true, 10},
        {"hour", nullptr, false, 3700},
    };
    for (const auto& c : cases) {
        AppHarness local(dir.path());
        local.models.speechIsReady = false;
        local.models.languageOn = false;
        const Uuid a = Uuid::random();
        writeRecording(local.store, a, true);
        auto app = local.make();
        app->setSelection(LibrarySelection{a});
        app->generateGuide(a);
        local.runtime.drain();
        ASSERT_EQ(app->narrationWaiters().size(), 1u) << c.name;
        if (c.during)
            c.during(*app, a);
        if (c.failLater)
            local.models.speechHasFailed = true;
        local.runtime.advance(c.wait);
        if (std::string(c.name) == "edited")
            local.models.speechIsReady = true;
        local.runtime.advance(10);
        EXPECT_TRUE(app->narrationWaiters().empty()) << c.name;
        EXPECT_EQ(local.generation.folders.size(), 1u) << c.name;
    }
}

// The narration's regeneration of a closed guide still being polished: the
// polish writes the guide's file on the main thread, the pipeline from a
// worker. They take turns, so the new guide is never overwritten by the old
// polished one.
TEST_F(GuideWork, RegenerationWaitsForThePolishOfTheSameGuide)
{
    h.models.speechIsReady = false;
    const Uuid a = Uuid::random();
    writeRecording(h.store, a, /*audio*/ true);
    auto app = h.make();
    app->generateGuide(a);
    h.runtime.drain();
    ASSERT_EQ(h.polish.runs.size(), 1u);
    ASSERT_EQ(app->polishingSessionID(), a);
    const auto run = h.polish.runs[0];
    h.models.speechIsReady = true;
    h.runtime.advance(5);
    EXPECT_EQ(app->generatingSessionID(), a) << "the regeneration is under way";
    EXPECT_EQ(h.generation.folders.size(), 1u) << "its build waits while the same guide is polished";
    // The polish goes on writing the old guide meanwhile.
    run.onEvent(StepPolisher::GuideTitleEvent{"Polished old title"});
    h.runtime.drain();
    EXPECT_EQ(h.generation.folders.size(), 1u);
    run.onFinished(std::nullopt);
    h.runtime.drain();
    ASSERT_EQ(h.generation.folders.size(), 2u) << "the build runs once the polish finished";
    EXPECT_TRUE(h.generation.speeches.back().has_value());
    EXPECT_FALSE(app->generatingSessionID());
    const Guide stored = readGuide(a);
    EXPECT_EQ(stored.title, "With narration") << "the new guide stays on disk";
    ASSERT_EQ(h.polish.runs.size(), 2u) << "the new guide is polished in turn";
}

// A polish asked for while the same guide is being built waits for the build
// (which asks for it once done) instead of reading and rewriting the old file.
TEST_F(GuideWork, PolishWaitsForTheGenerationOfTheSameGuide)
{
    const Uuid a = recordingWithGuide({draftStep("Open the menu", 0)});
    auto app = h.make();
    h.runtime.runBackground = false;
    app->generateGuide(a);
    app->requestPolish(a);
    EXPECT_TRUE(h.polish.runs.empty()) << "no polish of the guide under construction";
    EXPECT_FALSE(app->polishingSessionID());
    h.runtime.runBackground = true;
    h.runtime.drain();
    ASSERT_EQ(h.polish.runs.size(), 1u) << "the built guide is polished";
    EXPECT_EQ(app->polishingSessionID(), a);
    EXPECT_EQ(h.polish.runs[0].request.jobs.size(), 2u) << "the polish reads the new guide";
}

TEST_F(GuideWork, RegenerationWaitsForAnotherGeneration)
{
    h.models.speechIsReady = false;
    h.models.languageOn = false;
    const Uuid a = Uuid::random(), b = Uuid::random();
    writeRecording(h.store, a, true);
    writeRecording(h.store, b);
    auto app = h.make();
    app->generateGuide(a);
    h.runtime.drain();
    h.models.speechIsReady = true;
    h.runtime.runBackground = false;
    app->generateGuide(b);
    h.runtime.advance(5);
    EXPECT_EQ(app->generatingSessionID(), b);
    h.runtime.advance(4);
    EXPECT_EQ(app->narrationWaiters().size(), 1u);
    h.runtime.runBackground = true;
    h.runtime.drain();
    h.runtime.advance(2);
    EXPECT_EQ(h.generation.folders.back(), h.store.folderFor(a));
    EXPECT_EQ(h.generation.folders.size(), 3u);
}

// --- Polishing --------------------------------------------------------------

TEST_F(GuideWork, PolishQueueRunsOneGuideAtATimeAndNeverStalls)
{
    const Uuid a = recordingWithGuide({draftStep("Click A")});
    Step edited = draftStep("Click B");
    edited.title = "My title";
    const Uuid b = recordingWithGuide({edited}); // no jobs: must hand on
    const Uuid missing = Uuid::random();          // no guide: must hand on
    const Uuid c = recordingWithGuide({draftStep("Click C")});
    auto app = h.make();
    app->requestPolish(a);
    app->requestPolish(b);
    app->requestPolish(missing);
    app->requestPolish(c);
    app->requestPolish(c); // no duplicates
    EXPECT_EQ(app->polishingSessionID(), a);
    EXPECT_EQ(app->polishQueue().size(), 3u);
    h.polish.runs[0].onFinished(std::string("model failed"));
    h.runtime.drain();
    EXPECT_EQ(app->polishingSessionID(), c);
    ASSERT_EQ(h.polish.runs.size(), 2u);
    EXPECT_EQ(h.polish.runs[1].request.debugDirectory, h.store.folderFor(c));
    h.polish.runs[1].onFinished(std::nullopt);
    EXPECT_FALSE(app->polishingSessionID());
    EXPECT_TRUE(app->polishQueue().empty());
}

TEST_F(GuideWork, PolishResultsLandInTheFileWhenTheGuideIsNotOpen)
{
    const Uuid a = recordingWithGuide({draftStep("Click A"), draftStep("Click B")});
    auto app = h.make();
    app->requestPolish(a);
    auto& run = h.polish.runs.at(0);
    EXPECT_EQ(run.request.jobs.size(), 2u);
    EXPECT_TRUE(run.request.wantsGuideTitle);
    run.onEvent(StepPolisher::StepEvent{run.request.jobs[0].id, PolishCheck::Accept{"Open A", "A opens."}});
    run.onEvent(StepPolisher::GuideTitleEvent{"How to open A"});
    const Guide stored = readGuide(a);
    EXPECT_EQ(stored.steps[0].title, "Open A");
    EXPECT_EQ(stored.steps[0].polish, PolishState::polished);
    EXPECT_EQ(stored.title, "How to open A");
    EXPECT_EQ(app->sessions().at(0).guideTitle, "How to open A");
}

TEST_F(GuideWork, NoPolishingWithoutTheLanguageModel)
{
    const Uuid a = recordingWithGuide({draftStep("Click A")});
    h.models.languageIsReady = false;
    auto app = h.make();
    app->requestPolish(a);
    EXPECT_TRUE(h.polish.runs.empty());
    EXPECT_TRUE(app->polishQueue().empty());
}

TEST_F(GuideWork, SmallMachinesReleaseTheSpeechModelBeforePolishing)
{
    const Uuid a = recordingWithGuide({draftStep("Click A")});
    h.models.memory = 8ULL << 30;
    auto app = h.make();
    app->requestPolish(a);
    h.runtime.drain();
    EXPECT_EQ(h.models.speechUnloads, 1);
}

TEST(PolishRules, OutcomesAndNotes)
{
    struct Case {
        const char* name;
        PolishCheck::Outcome outcome;
        std::string narration;
        std::optional<std::string> reasonBefore;
        std::string title;
        PolishState state;
        std::optional<std::string> note;
    };
    const Case cases[] = {
        {"accept", PolishCheck::Accept{"Open the menu", "The menu opens."}, "", std::nullopt, "Open the menu",
         PolishState::polished, std::nullopt},
        {"titleOnly", PolishCheck::TitleOnly{"Open the menu", "too long"}, "", std::nullopt, "Open the menu",
         PolishState::polished,
         "The AI's description didn't pass the checks (too long); this one was built from what was recorded."},
        {"titleOnly with narration", PolishCheck::TitleOnly{"Open the menu", "too long"},
         "Click the menu to open it.", std::nullopt, "Open the menu", PolishState::polished, std::nullopt},
        {"reject", PolishCheck::Reject{"unknown name"}, "Click the menu to open it.", std::nullopt, "Click Menu",
         PolishState::kept,
         "The AI's text didn't pass the checks (unknown name), so this step uses the text generated from the "
         "recording."},
        {"reject keeps an earlier note", PolishCheck::Reject{"x"}, "", "Read from the screen.", "Click Menu",
         PolishState::kept, "Read from the screen."},
    };
    for (const auto& c : cases) {
        Step step = draftStep("Click Menu");
        step.narration = c.narration;
        step.detail = c.narration;
        step.reviewReason = c.reasonBefore;
        Guide guide = makeGuide(Uuid::random(), {step});
        EXPECT_TRUE(applyPolishOutcome(StepPolisher::StepEvent{step.id, c.outcome}, guide)) << c.name;
        EXPECT_EQ(guide.steps[0].title, c.title) << c.name;
        EXPECT_EQ(guide.steps[0].polish, c.state) << c.name;
        EXPECT_EQ(guide.steps[0].reviewReason, c.note) << c.name;
        // A step no longer pending never changes again.
        EXPECT_FALSE(applyPolishOutcome(StepPolisher::StepEvent{step.id, c.outcome}, guide)) << c.name;
    }
}

TEST(PolishRules, UserWordsAreNeverOverwritten)
{
    Step step = draftStep("Click Menu");
    step.detail = "I wrote this.";
    Guide guide = makeGuide(Uuid::random(), {step});
    guide.title = "My own title";
    EXPECT_FALSE(applyPolishOutcome(StepPolisher::StepEvent{step.id, PolishCheck::Accept{"T", "D"}}, guide));
    EXPECT_FALSE(applyPolishOutcome(StepPolisher::GuideTitleEvent{"How to"}, guide));
    const auto request = makePolishRequest(guide);
    EXPECT_TRUE(request.jobs.empty());
    EXPECT_FALSE(request.wantsGuideTitle);
    EXPECT_EQ(request.allTitles, std::vector<std::string>{"Click Menu"});
}

// --- Guide commands ----------------------------------------------------------

TEST_F(GuideWork, DeleteUsesTheListedFolderAndReportsTrashFailures)
{
    const Uuid a = recordingWithGuide({draftStep("Click A")});
    const Uuid b = recordingWithGuide({draftStep("Click B")});
    auto app = h.make();
    app->openGuide(a);
    app->setCheckedIDs({a, b});
    const Uuid folder = app->folders().createFolder("Kept", FolderIcon::folder).id;
    app->folders().assign({a}, folder);
    h.trash.failure = "“X” couldn't be moved to the Trash: Permission denied.";
    app->deleteGuides({a});
    EXPECT_FALSE(app->selection());
    EXPECT_EQ(app->document(), nullptr);
    EXPECT_EQ(app->route(), AppRoute::home());
    ASSERT_EQ(h.trash.trashed.size(), 1u);
    EXPECT_EQ(h.trash.trashed[0], app->store().folderFor(a));
    ASSERT_TRUE(app->alert());
    EXPECT_EQ(app->alert()->title, "Couldn't delete the guide");
    EXPECT_NE(app->alert()->message.find("Permission denied"), std::string::npos);
    // A recording that stayed keeps its folder and its check mark, and the
    // message names the guide that was not deleted.
    EXPECT_EQ(app->checkedIDs(), (std::set<Uuid>{a, b}));
    EXPECT_EQ(app->folders().folderID(a), folder);
    EXPECT_NE(app->alert()->message.find("wasn't deleted."), std::string::npos);
    EXPECT_EQ(app->sessions().size(), 2u);
}

TEST_F(GuideWork, DeleteIsRefusedWhileTheGuideIsWorkedOn)
{
    const Uuid a = recordingWithGuide({draftStep("Click A")});
    const Uuid b = recordingWithGuide({draftStep("Click B")});
    auto app = h.make();
    app->requestPolish(a);
    ASSERT_EQ(app->polishingSessionID(), a);
    app->deleteGuides({a});
    EXPECT_TRUE(h.trash.trashed.empty());
    EXPECT_TRUE(std::filesystem::exists(h.store.folderFor(a)));
    ASSERT_TRUE(app->alert());
    EXPECT_EQ(app->alert()->title, "Couldn't delete the guide");
    EXPECT_EQ(app->alert()->message, "The guide is still being worked on. Try again when its steps are ready.");

    // One busy, one that can't be moved: the busy sentence first, then the
    // guide that failed, by its title, with the reason.
    app->setAlert(std::nullopt);
    h.trash.failure = "Permission denied.";
    app->deleteGuides({a, b});
    ASSERT_TRUE(app->alert());
    EXPECT_EQ(app->alert()->message, "The guide is still being worked on. Try again when its steps are ready.\n\n"
                                     "\u201CHow to test\u201D wasn't deleted. Permission denied.");
}

TEST_F(GuideWork, RenameTrimsAndSaves)
{
    const Uuid a = recordingWithGuide({draftStep("Click A")});
    const Uuid b = recordingWithGuide({draftStep("Click B")});
    auto app = h.make();
    app->openGuide(a);
    app->renameGuide(a, "  New name\n");
    EXPECT_EQ(readGuide(a).title, "New name");
    app->renameGuide(b, " \n ");
    EXPECT_EQ(readGuide(b).title, "How to test");
    app->renameGuide(b, "Other");
    EXPECT_EQ(readGuide(b).title, "Other");
    std::filesystem::remove(h.store.folderFor(b) / RecordingFiles::guide);
    app->renameGuide(b, "Gone");
    ASSERT_TRUE(app->alert());
    EXPECT_EQ(app->alert()->title, "Couldn't rename the guide");
}

TEST_F(GuideWork, StatusOpenCloseAndCopy)
{
    const Uuid a = recordingWithGuide({draftStep("Click A")});
    const Uuid bare = Uuid::random();
    writeRecording(h.store, bare);
    auto app = h.make();
    EXPECT_EQ(app->guideStatus(a), GuideStatus::completed);
    EXPECT_EQ(app->guideStatus(bare), GuideStatus::notGenerated);
    EXPECT_EQ(app->guideStatus(Uuid::random()), GuideStatus::notGenerated);
    app->openDocument(bare, false);
    EXPECT_EQ(app->document(), nullptr);
    app->openGuide(a);
    GuideDocument* first = app->document();
    app->openDocument(a, false);
    EXPECT_EQ(app->document(), first);
    app->copyMarkdownText(*app->document());
    EXPECT_NE(h.windows.clipboard.find("Click A"), std::string::npos);
    // Copy for Markdown prepares the queue, which arms the paste shortcut.
    EXPECT_FALSE(h.hotKeys.keys.at(2)->isRegistered());
    app->copyForMarkdown(*app->document());
    h.runtime.advance(0.1);
    EXPECT_FALSE(app->alert());
    ASSERT_TRUE(app->pasteQueue().clips());
    EXPECT_TRUE(app->pasteQueue().phase().is(PasteQueue::Phase::Kind::ready));
    EXPECT_NE(app->pasteQueue().clips()->pieces.at(1).asText()->text.find("## Step 1 — Click A"), std::string::npos);
    EXPECT_TRUE(h.hotKeys.keys.at(2)->isRegistered());
    app->pasteQueue().disarm();
    EXPECT_FALSE(h.hotKeys.keys.at(2)->isRegistered());
    // A guide closed before the preparation gets to it leaves nothing armed.
    app->copyForMarkdown(*app->document());
    app->closeEditor();
    h.runtime.advance(0.1);
    EXPECT_TRUE(app->pasteQueue().phase().is(PasteQueue::Phase::Kind::idle));
    EXPECT_FALSE(h.hotKeys.keys.at(2)->isRegistered());
    app->openGuide(a);
    app->closeEditor();
    EXPECT_EQ(app->route(), AppRoute::home());
    EXPECT_EQ(app->document(), nullptr);
}

// The library's row shows the open guide's step count as soon as a step is
// deleted, without waiting for something else to reload the list.
TEST_F(GuideWork, LibraryRowFollowsAStepDeletion)
{
    const Uuid a = recordingWithGuide({draftStep("Click A"), draftStep("Click B"), draftStep("Click C")});
    auto app = h.make();
    const auto countOf = [&] {
        for (const auto& s : app->sessions())
            if (s.id == a)
                return s.stepCount.value_or(-1);
        return std::int64_t(-2);
    };
    ASSERT_EQ(countOf(), 3);
    app->openGuide(a);
    ASSERT_TRUE(app->document());
    int sessionChanges = 0;
    QObject::connect(app.get(), &AppState::changed, [&](AppState::Field f) {
        if (f == AppState::Field::sessions)
            ++sessionChanges;
    });
    const Uuid second = app->document()->guide().steps.at(1).id;
    app->document()->deleteSteps({second});
    EXPECT_EQ(countOf(), 2);
    EXPECT_EQ(sessionChanges, 1);
    // A change that keeps the count leaves the list alone.
    Guide retitled = app->document()->guide();
    retitled.steps.at(0).title = "Click A first";
    app->document()->setGuide(retitled);
    EXPECT_EQ(sessionChanges, 1);
}

TEST_F(GuideWork, ShortcutsAndThePasteHotKey)
{
    auto app = h.make();
    EXPECT_EQ(app->setShortcut(app->shortcut(), true)->kind, ShortcutProblem::Kind::usedByQuorva);
    EXPECT_FALSE(app->setShortcut(app->pasteShortcut(), true));
    const Shortcut b{11, 0x1900, "B"};
    EXPECT_FALSE(app->setShortcut(b, true));
    EXPECT_EQ(app->pasteShortcut(), b);
    EXPECT_EQ(app->pasteQueue().shortcutText(), "⌃⌥⌘B");
    EXPECT_FALSE(h.hotKeys.keys.at(2)->isRegistered());
    app->pasteArmChange(true);
    app->pasteArmChange(true);
    EXPECT_TRUE(h.hotKeys.keys.at(2)->isRegistered());
    EXPECT_EQ(h.hotKeys.keys.at(2)->registrations, 2); // creation, then one arming
    app->pasteArmChange(false);
    EXPECT_FALSE(h.hotKeys.keys.at(2)->isRegistered());
    app->suspendHotKeys(true);
    EXPECT_FALSE(h.hotKeys.keys.at(1)->isRegistered());
    app->suspendHotKeys(false);
    EXPECT_TRUE(h.hotKeys.keys.at(1)->isRegistered());
    EXPECT_FALSE(h.hotKeys.keys.at(2)->isRegistered());

    // Armed: suspended with the other one, grabbed again on resume; an
    // arming during the suspension waits for the resume.
    app->pasteArmChange(true);
    app->suspendHotKeys(true);
    EXPECT_FALSE(h.hotKeys.keys.at(2)->isRegistered());
    app->suspendHotKeys(false);
    EXPECT_TRUE(h.hotKeys.keys.at(2)->isRegistered());
    const Shortcut c{8, 0x1900, "C"};
    EXPECT_FALSE(app->setShortcut(c, true));
    EXPECT_TRUE(h.hotKeys.keys.at(2)->isRegistered()); // still armed
    app->pasteArmChange(false);
    app->suspendHotKeys(true);
    app->pasteArmChange(true);
    EXPECT_FALSE(h.hotKeys.keys.at(2)->isRegistered());
    app->suspendHotKeys(false);
    EXPECT_TRUE(h.hotKeys.keys.at(2)->isRegistered());
}

TEST_F(GuideWork, ExportAndPinCommands)
{
    const Uuid a = recordingWithGuide({draftStep("Click A")});
    auto app = h.make();
    app->requestExport({});
    EXPECT_FALSE(app->exportRequest());
    app->requestExport({a});
    const Uuid first = app->exportRequest()->id;
    app->requestExport({a});
    EXPECT_NE(app->exportRequest()->id, first);
    app->startPinning();
    ASSERT_TRUE(app->alert());
    EXPECT_EQ(app->alert()->title, "Open the app or page first") << "no desktop side: no application to pin to";
    app->shareGuide(a);
    EXPECT_EQ(app->alert()->title, "Couldn't share the guide");
    app->noteFrontmostApp(std::string("org.gnome.Nautilus"));
    app->noteFrontmostApp(std::string("com.velmo.mac-quorva"));
    app->noteFrontmostApp(std::nullopt);
    EXPECT_EQ(app->lastApp(), "org.gnome.Nautilus");
}

TEST_F(GuideWork, MemoryReleaseEmptiesCachesAndUnloadsOnlyWhenCritical)
{
    auto app = h.make();
    app->releaseMemory(false);
    h.runtime.drain();
    EXPECT_EQ(h.caches.empties, 1);
    EXPECT_EQ(h.models.speechUnloads, 0);
    app->releaseMemory(true);
    h.runtime.drain();
    EXPECT_EQ(h.models.speechUnloads, 1);
    EXPECT_EQ(h.models.languageUnloads, 1);
}

} // namespace
} // namespace quorva::test

namespace quorva::test {
namespace {

TEST_F(GuideWork, DeleteTrashesTheFolderTheListingFound)
{
    // A folder whose name is not the identifier's standard text form.
    const Uuid id = Uuid::random();
    const auto standard = writeRecording(h.store, id);
    std::string lower = id.toString();
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    const auto real = h.store.root() / lower;
    std::filesystem::rename(h.store.folderFor(id), real);
    auto app = h.make();
    if (app->sessions().empty() || app->sessions()[0].directory != real)
        GTEST_SKIP() << "the store lists only standard folder names";
    app->deleteGuides({id});
    ASSERT_EQ(h.trash.trashed.size(), 1u);
    EXPECT_EQ(h.trash.trashed[0], real);
    EXPECT_FALSE(std::filesystem::exists(real));
    EXPECT_FALSE(app->alert());
    (void)standard;
}

} // namespace
} // namespace quorva::test
