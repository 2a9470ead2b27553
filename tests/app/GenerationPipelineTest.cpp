// AppState's generation road over the real guide pipeline: a small recording
// folder (frames, events, manifest) becomes "guide.json", the recordings are
// listed again, the new guide is selected and opened, and the pipeline's
// progress texts reach the state.

#include "AppFakes.h"

#include "app/PipelineGenerationDriver.h"
#include "document/GuideDocument.h"
#include "generation/RecordingBuilder.h"
#include "model/StoreError.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace quorva::test {
namespace {

class ScriptedTranscriber final : public NarrationTranscriber {
public:
    struct Log {
        std::vector<SpeechModelLocation> locations;
        std::vector<std::filesystem::path> audio;
        std::vector<double> offsets;
    };
    ScriptedTranscriber(Log& log, std::vector<TranscriptWord> words) : log_(log), words_(std::move(words)) {}
    bool isModelReady() const override { return true; }
    std::vector<TranscriptWord> transcribeRecording(const std::filesystem::path& audio, double offset,
                                                    const std::function<void(double)>&) override
    {
        log_.audio.push_back(audio);
        log_.offsets.push_back(offset);
        return words_;
    }

private:
    Log& log_;
    std::vector<TranscriptWord> words_;
};

const NormalizedRect kExport{0.1, 0.1, 0.2, 0.1};

// One click on an "Export" button that opens a dark panel.
void writeClickRecording(const std::filesystem::path& folder, const Uuid& id, bool audio)
{
    RecordingBuilder r(folder, 320, 200);
    UIElementInfo button = element("AXButton", "Export");
    button.frame = kExport;
    button.windowTitle = "Report - Editor";
    button.windowFrame = NormalizedRect{0, 0, 1, 1};
    button.appName = "Editor";
    r.frame(0.0, [&](QPainter& p) { p.fillRect(r.pixels(kExport), QColor(255, 255, 255)); });
    r.click(1.0, button);
    r.frame(1.3, [&](QPainter& p) { p.fillRect(r.pixels({0.1, 0.25, 0.5, 0.5}), QColor(40, 40, 40)); });
    if (audio) {
        r.audioFile = "audio.caf";
        r.audioStartOffset = 0.5;
    }
    r.write(3.0);
    // The session store lists a recording by its manifest's identifier.
    r.manifest.id = id;
    writeManifest(folder, r.manifest);
}

class GenerationPipeline : public ::testing::Test {
protected:
    void SetUp() override
    {
        h.generationDriver = &driver;
        h.models.languageOn = false; // no polishing run follows
    }

    // Records through the state: toggle, pick a display, toggle again.
    Uuid recordAndStop(AppState& app)
    {
        app.finishSetup();
        app.toggleRecording(false);
        h.runtime.drain();
        EXPECT_TRUE(h.picker.showing);
        h.picker.pick(RecordTarget::display(1));
        h.runtime.drain();
        EXPECT_EQ(app.phase().kind, RecordingPhase::Kind::recording);
        app.toggleRecording(false);
        h.runtime.drain();
        EXPECT_EQ(h.recording.script.stopped.size(), 1u);
        return h.recording.script.stopped.empty() ? Uuid() : h.recording.script.stopped.front();
    }

    void watchMessages(AppState& app)
    {
        QObject::connect(&app, &AppState::changed, &app, [this, &app](AppState::Field field) {
            if (field == AppState::Field::generationMessage)
                messages.push_back(app.generationMessage());
        });
    }

    TempDir dir;
    AppHarness h{dir.path()};
    ScriptedTranscriber::Log transcriptions;
    std::vector<TranscriptWord> words{{"Open", 0.6, 0.8}, {"the", 0.8, 0.9}, {"export", 0.9, 1.2}};
    PipelineGenerationDriver driver{
        [this](const SpeechModelLocation& location) -> std::unique_ptr<NarrationTranscriber> {
            transcriptions.locations.push_back(location);
            return std::make_unique<ScriptedTranscriber>(transcriptions, words);
        },
        GenerationOptions{true, [] { return parseIsoDate("2026-05-06T08:00:00Z").value(); }}};
    std::vector<std::string> messages;
};

TEST_F(GenerationPipeline, StoppedRecordingBecomesTheSelectedGuide)
{
    h.recording.script.writeFolder = [](const std::filesystem::path& folder, const Uuid& id) {
        writeClickRecording(folder, id, true);
    };
    auto app = h.make();
    watchMessages(*app);
    const Uuid id = recordAndStop(*app);
    const auto folder = h.store.folderFor(id);

    EXPECT_FALSE(app->alert()) << app->alert()->message;
    EXPECT_FALSE(app->generatingSessionID());
    ASSERT_TRUE(std::filesystem::exists(folder / RecordingFiles::guide));
    const Guide stored = sharedJSONDecoder().read<Guide>(folder / RecordingFiles::guide);
    ASSERT_EQ(stored.steps.size(), 1u);
    EXPECT_EQ(stored.steps[0].title, "Click “Export”");
    EXPECT_EQ(stored.recordingID, id);

    // Listed again with its guide, selected and open in the editor.
    ASSERT_EQ(app->sessions().size(), 1u);
    EXPECT_EQ(app->sessions()[0].id, id);
    EXPECT_EQ(app->sessions()[0].stepCount, 1);
    EXPECT_EQ(app->guideStatus(id), GuideStatus::completed);
    EXPECT_EQ(app->selection(), LibrarySelection{id});
    EXPECT_EQ(app->route(), AppRoute::editor(id));
    ASSERT_NE(app->document(), nullptr);
    EXPECT_EQ(app->document()->sessionID(), id);
    EXPECT_EQ(app->document()->guide().steps.size(), 1u);

    // The narration came from the transcriber made for the installed model.
    ASSERT_EQ(transcriptions.locations.size(), 1u);
    EXPECT_EQ(transcriptions.locations[0], *h.models.speechLocation());
    EXPECT_EQ(transcriptions.audio, std::vector<std::filesystem::path>{folder / "audio.caf"});
    EXPECT_EQ(transcriptions.offsets, std::vector<double>{0.5});
    EXPECT_TRUE(std::filesystem::exists(folder / "transcript.json"));
    EXPECT_TRUE(app->narrationWaiters().empty());

    EXPECT_EQ(messages, (std::vector<std::string>{"Analyzing the recording…", "Loading recording…",
                                                  "Transcribing your narration on this computer…", "Finding the steps…",
                                                  "Writing the steps…", "Hiding passwords and emails…", "Done"}));
    EXPECT_EQ(app->generationProgress(), 1.0);
}

TEST_F(GenerationPipeline, WithoutTheSpeechModelTheGuideWaitsForNarration)
{
    struct Case {
        bool audio;
        const char* note;
        bool waits;
    };
    for (const Case c : {Case{true, generation::kModelNotReadyNote, true},
                         Case{false, generation::kNoNarrationNote, false}}) {
        SCOPED_TRACE(c.audio);
        TempDir local;
        AppHarness other(local.path());
        other.generationDriver = &driver;
        other.models.languageOn = false;
        other.models.speechIsReady = false;
        other.models.downloading = true;
        const Uuid id = Uuid::random();
        writeClickRecording(other.store.makeFramesFolder(id), id, c.audio);
        auto app = other.make();
        app->generateGuide(id);
        other.runtime.drain();

        EXPECT_FALSE(app->alert());
        EXPECT_TRUE(transcriptions.locations.empty()); // no transcriber without a ready model
        const Guide stored = sharedJSONDecoder().read<Guide>(other.store.folderFor(id) / RecordingFiles::guide);
        EXPECT_EQ(stored.notes, std::vector<std::string>{c.note});
        EXPECT_EQ(app->narrationWaiters().count(id) == 1, c.waits);
        EXPECT_EQ(app->guideStatus(id), GuideStatus::completed);
    }
}

TEST_F(GenerationPipeline, UnreadableRecordingAlertsAndKeepsItsFiles)
{
    const Uuid id = Uuid::random();
    const auto folder = h.store.makeFramesFolder(id);
    writeClickRecording(folder, id, false);
    writeText(folder / RecordingFiles::fingerprints, "abc"); // cut short
    auto app = h.make();
    app->generateGuide(id);
    h.runtime.drain();

    ASSERT_TRUE(app->alert());
    EXPECT_EQ(app->alert()->title, "Couldn't generate the guide");
    EXPECT_EQ(app->alert()->message, "The recording's fingerprints.bin could not be read.");
    EXPECT_FALSE(app->generatingSessionID());
    EXPECT_FALSE(std::filesystem::exists(folder / RecordingFiles::guide));
    EXPECT_TRUE(std::filesystem::exists(folder / RecordingFiles::manifest));
    EXPECT_EQ(app->guideStatus(id), GuideStatus::notGenerated);
}

// Generate over a damaged guide.json replaced it without a copy, losing its
// title and edits, and said nothing. The copy is kept byte for byte, never
// over an earlier copy, and the user is told where it went.
TEST_F(GenerationPipeline, GenerateOverADamagedGuideKeepsACopyAndSaysWhere)
{
    const Uuid id = Uuid::random();
    const auto folder = h.store.makeFramesFolder(id);
    writeClickRecording(folder, id, false);
    const std::string damaged = "{\"title\": \"My edited title\", \"steps\": [damaged";
    writeText(folder / RecordingFiles::guide, damaged);
    writeText(folder / "guide.json.corrupt", "an earlier copy");
    auto app = h.make();
    ASSERT_TRUE(app->alert()); // told at start: the guide can't be read
    EXPECT_EQ(app->alert()->title, "Some recordings can't be shown in full");
    app->setAlert(std::nullopt);

    app->generateGuide(id);
    h.runtime.drain();

    EXPECT_FALSE(app->generatingSessionID());
    ASSERT_TRUE(app->alert());
    EXPECT_EQ(app->alert()->title, "Damaged guide kept");
    const auto copy = folder / "guide.json.corrupt-2";
    EXPECT_NE(app->alert()->message.find(copy.string()), std::string::npos) << app->alert()->message;
    EXPECT_EQ(readFile(copy), damaged);
    EXPECT_EQ(readFile(folder / "guide.json.corrupt"), "an earlier copy");
    EXPECT_EQ(sharedJSONDecoder().read<Guide>(folder / RecordingFiles::guide).steps.size(), 1u);

    // Generating over a readable guide keeps no copy and says nothing.
    app->setAlert(std::nullopt);
    app->generateGuide(id);
    h.runtime.drain();
    EXPECT_FALSE(app->alert()) << app->alert()->message;
    EXPECT_FALSE(std::filesystem::exists(folder / "guide.json.corrupt-3"));
}

} // namespace
} // namespace quorva::test
