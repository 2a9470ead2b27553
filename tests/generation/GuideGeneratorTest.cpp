// A whole generation run over small recordings made by the test: a click on a
// labelled button, typing into a named field with Enter, a scroll, a
// shortcut and a hover the narration talks about.

#include "generation/GuideGenerator.h"
#include "generation/RecordingData.h"
#include "generation/SensitiveMasking.h"

#include "generation/GuideTitle.h"
#include "generation/PipelineDebugLog.h"
#include "model/SharedJsonCoders.h"
#include "model/StoreError.h"

#include "RecordingBuilder.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>

namespace quorva {
namespace {

class FakeTranscriber : public NarrationTranscriber {
public:
    bool ready = true;
    bool fails = false;
    std::vector<TranscriptWord> words;
    int calls = 0;
    std::filesystem::path lastAudio;
    double lastOffset = -1;

    // How far the transcription is, told as it goes (as the speech engine
    // tells it, piece by piece).
    std::vector<double> told;

    bool isModelReady() const override { return ready; }
    std::vector<TranscriptWord> transcribeRecording(const std::filesystem::path& audio, double startOffset,
                                                    const std::function<void(double)>& progress) override
    {
        ++calls;
        lastAudio = audio;
        lastOffset = startOffset;
        for (double done : told)
            if (progress)
                progress(done);
        if (fails)
            throw std::runtime_error("The audio file could not be read.");
        return words;
    }
};

struct Report {
    std::string message;
    double fraction;
    friend bool operator==(const Report&, const Report&) = default;
};

class RecordingRelay : public GenerationProgressRelay {
public:
    std::vector<Report> reports;
    void report(const std::string& message, double fraction) override { reports.push_back({message, fraction}); }
};

// The reports of a run: where each stage begins (its first report), and the
// fractions told within each stage after that.
struct Stages {
    std::vector<Report> starts;
    std::map<std::string, std::vector<double>> within;
};

Stages splitByStage(const std::vector<Report>& reports)
{
    Stages stages;
    for (const auto& report : reports) {
        if (!stages.starts.empty() && stages.starts.back().message == report.message)
            stages.within[report.message].push_back(report.fraction);
        else
            stages.starts.push_back(report);
    }
    return stages;
}

std::vector<std::string> messagesOf(const std::vector<Report>& reports)
{
    std::vector<std::string> messages;
    for (const auto& report : reports)
        messages.push_back(report.message);
    return messages;
}

// The bar never goes back, and only "Done" fills it.
void expectNeverBack(const std::vector<Report>& reports)
{
    for (std::size_t i = 1; i < reports.size(); ++i)
        EXPECT_GE(reports[i].fraction, reports[i - 1].fraction) << i << ": " << reports[i].message;
    for (std::size_t i = 0; i + 1 < reports.size(); ++i)
        EXPECT_LT(reports[i].fraction, 1.0) << i << ": " << reports[i].message;
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), (Report{"Done", 1.0}));
}

UIElementInfo control(const char* role, std::optional<std::string> title, NormalizedRect frame)
{
    UIElementInfo e = test::element(role, std::move(title));
    e.frame = frame;
    e.windowTitle = "Report - Editor";
    e.windowFrame = NormalizedRect{0, 0, 1, 1};
    e.appName = "Editor";
    return e;
}

const NormalizedRect kExport{0.0625, 0.1, 0.16, 0.075};
const NormalizedRect kName{0.3, 0.5, 0.35, 0.075};
const NormalizedRect kPrice{0.7, 0.1, 0.16, 0.075};

// The narration as the speech engine (or the cached transcript) gives it.
std::vector<TranscriptWord> narration()
{
    return {{"Hover", 11.5, 11.8}, {"over", 11.8, 12.0}, {"the", 12.0, 12.1}, {"price", 12.1, 12.5}};
}

class GuideGeneratorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::ensureGuiApplication(); }

    test::TempDir dir;
    std::filesystem::path folder = dir / "6B1F3C2A-0000-4000-8000-000000000004";
    test::RecordingBuilder r{folder, 640, 400};
    FakeTranscriber speech;
    RecordingRelay relay;

    GenerationOptions options(bool hide = true)
    {
        GenerationOptions o;
        o.hideSignInDetails = hide;
        o.clock = [] { return parseIsoDate("2026-05-06T08:00:00Z").value(); };
        return o;
    }

    void makeRecording()
    {
        const UIElementInfo exportButton = control("AXButton", "Export", kExport);
        const UIElementInfo nameField = control("AXTextField", "Name", kName);
        UIElementInfo price = control("AXButton", "Price", kPrice);
        UIElementInfo list = control("AXScrollArea", std::nullopt, {0, 0.25, 1, 0.7});

        r.frame(0.0, [&](QPainter& p) {
            r.button(p, kExport, "Export");
            r.button(p, kPrice, "Price");
            p.setPen(QColor(120, 120, 120));
            p.setBrush(Qt::white);
            p.drawRect(r.pixels(kName));
            r.text(p, 0.12, 0.51, "Name");
        });
        r.events.push_back(test::pointerEvent(TimelineEvent::Kind::move, 0.2, 0.5, 0.5));
        r.events.push_back(test::pointerEvent(TimelineEvent::Kind::move, 0.5, 0.3, 0.3));
        r.click(1.0, exportButton);
        r.frame(1.3, [&](QPainter& p) { p.fillRect(r.pixels({0.0625, 0.18, 0.25, 0.2}), QColor(60, 60, 60)); });
        r.type(3.0, "hello", nameField);
        r.events.push_back(test::special(3.8, "Enter"));
        r.frame(3.5, [&](QPainter& p) { r.text(p, 0.31, 0.51, "hello"); });
        r.frame(4.1, [&](QPainter& p) { p.fillRect(r.pixels({0.45, 0.75, 0.3, 0.1}), QColor(0, 160, 0)); });
        for (int i = 0; i < 4; ++i) {
            TimelineEvent tick = test::scrollTick(6.0 + 0.1 * i, -10, 0.5, 0.6);
            tick.element = list;
            r.events.push_back(tick);
        }
        r.frame(6.4, [&](QPainter& p) { p.fillRect(r.pixels({0, 0.25, 1, 0.45}), QColor(200, 210, 230)); });
        r.events.push_back(test::keyEvent(9.0, KeyInfo::Kind::shortcut, "⌃S"));
        r.frame(9.3, [&](QPainter& p) { p.fillRect(r.pixels({0.35, 0.0, 0.3, 0.05}), QColor(250, 200, 0)); });
        TimelineEvent rest = test::pointerEvent(TimelineEvent::Kind::hover, 12.0, 0.76, 0.13);
        rest.gesture = HoverGesture::rest;
        rest.pointingCursor = true;
        rest.element = price;
        r.events.push_back(rest);
        r.frame(12.3, [&](QPainter& p) {
            p.fillRect(r.pixels({0.66, 0.2, 0.3, 0.08}), QColor(255, 255, 220));
            r.text(p, 0.67, 0.21, "$12 a month");
        });
        r.write(15.0);
    }

    Guide storedGuide() const { return sharedJSONDecoder().read<Guide>(folder / "guide.json"); }
};

// The guide without what changes from run to run (identifiers, dates).
nlohmann::json comparable(const Guide& guide)
{
    nlohmann::json json = nlohmann::json::parse(sharedJSONEncoder().encode(guide));
    json.erase("id");
    json.erase("createdAt");
    json.erase("updatedAt");
    for (auto& step : json["steps"])
        step.erase("id");
    return json;
}

std::vector<std::string> titles(const Guide& guide)
{
    std::vector<std::string> out;
    for (const auto& step : guide.steps)
        out.push_back(step.title);
    return out;
}

TEST_F(GuideGeneratorTest, FromRecordingToGuide)
{
    r.audioFile = "audio.caf";
    r.audioStartOffset = 0.25;
    makeRecording();
    speech.words = narration();
    speech.told = {0.25, 0.5, 0.75, 1.0};
    const Guide guide = buildGuideFromRecording(folder, &speech, &relay, options());

    // Each stage as it starts; within a stage the bar moves on as its work
    // is done (the stage's message again, a larger fraction each time):
    // as the narration is heard, step by step, frame by frame.
    const Stages stages = splitByStage(relay.reports);
    EXPECT_EQ(stages.starts, (std::vector<Report>{{"Loading recording…", 0.05},
                                                  {"Transcribing your narration on this computer…", 0.1},
                                                  {"Finding the steps…", 0.7},
                                                  {"Writing the steps…", 0.71},
                                                  {"Hiding passwords and emails…", 0.88},
                                                  {"Done", 1.0}}));
    expectNeverBack(relay.reports);
    const auto& heard = stages.within.at(generation::kTranscribingMessage);
    ASSERT_EQ(heard.size(), speech.told.size());
    for (std::size_t i = 0; i < heard.size(); ++i)
        EXPECT_NEAR(heard[i], 0.1 + 0.6 * speech.told[i], 1e-9);
    const auto& built = stages.within.at(generation::kWritingMessage);
    ASSERT_EQ(built.size(), 5u); // one report per step
    for (std::size_t i = 0; i < built.size(); ++i)
        EXPECT_NEAR(built[i], 0.71 + 0.17 * double(i + 1) / 5, 1e-9);
    const auto& hiding = stages.within.at(generation::kHidingMessage);
    EXPECT_EQ(hiding.size(), framesToScan(guide.steps, loadRecordingData(folder)).size());
    EXPECT_GT(hiding.front(), 0.88);
    EXPECT_LT(hiding.back(), 1.0);
    EXPECT_EQ(speech.calls, 1);
    EXPECT_EQ(speech.lastAudio, folder / "audio.caf");
    EXPECT_EQ(speech.lastOffset, 0.25);
    EXPECT_EQ(sharedJSONDecoder().read<std::vector<TranscriptWord>>(folder / "transcript.json"), narration());

    std::vector<StepKind> kinds;
    for (const auto& step : guide.steps)
        kinds.push_back(step.kind);
    ASSERT_EQ(kinds, (std::vector<StepKind>{StepKind::click, StepKind::typing, StepKind::scroll, StepKind::shortcut,
                                            StepKind::point}));
    EXPECT_EQ(titles(guide), (std::vector<std::string>{"Click “Export”",
                                                       "Type “hello” in the “Name” field and press Enter",
                                                       "Scroll down the page", "Press Ctrl + S to save",
                                                       "Hover over “Price”"}));
    const auto& s = guide.steps;
    EXPECT_EQ(s[1].callout, "Type “hello”");
    EXPECT_EQ(s[1].keys, (std::vector<std::string>{"Enter"}));
    EXPECT_EQ(s[2].callout, "Scroll down");
    EXPECT_EQ(s[3].callout, "Save");
    EXPECT_EQ(s[3].keys, (std::vector<std::string>{"Ctrl", "S"}));
    EXPECT_EQ(s[4].callout, "Hover over “Price”");

    // Frames: the click shows the screen before it; typing shows the field
    // filled in; the shortcut shows the screen it was pressed on, its result after it.
    EXPECT_EQ(s[0].frameIndex, 0);
    EXPECT_EQ(s[0].afterFrameIndex, 1);
    EXPECT_EQ(s[1].frameIndex, 2);
    EXPECT_EQ(s[1].afterFrameIndex, 3);
    EXPECT_EQ(s[3].frameIndex, 4);
    EXPECT_EQ(s[3].afterFrameIndex, 5);
    EXPECT_EQ(s[4].frameIndex, 6);
    EXPECT_EQ(guide.finalFrameIndex, 6);

    // Highlights.
    ASSERT_EQ(s[0].annotations.size(), 1u);
    EXPECT_EQ(s[0].annotations[0].kind, Annotation::Kind::click);
    ASSERT_TRUE(s[0].annotations[0].targetRect);
    EXPECT_NEAR(s[0].annotations[0].targetRect->x, kExport.x, 1e-9);
    EXPECT_NEAR(s[0].annotations[0].targetRect->width, kExport.width, 1e-9);
    EXPECT_EQ(s[0].annotations[0].path.size(), 3u); // two moves, then the click point
    EXPECT_EQ(s[2].annotations[0].kind, Annotation::Kind::scroll);
    EXPECT_EQ(s[2].annotations[0].scrollsDown, true);
    ASSERT_EQ(s[3].annotations.size(), 1u);
    EXPECT_EQ(s[3].annotations[0].kind, Annotation::Kind::highlight); // the banner that appeared
    ASSERT_TRUE(s[3].annotations[0].targetRect);
    EXPECT_LT(s[3].annotations[0].targetRect->y, 0.08);
    EXPECT_EQ(s[4].annotations[0].kind, Annotation::Kind::hover);
    EXPECT_NEAR(s[4].annotations[0].point->x, kPrice.center().x, 1e-9);

    // Narration lands on the hover step only.
    EXPECT_EQ(s[4].narration, "Hover over the price.");
    EXPECT_EQ(s[4].detail, "Hover over the price.");
    EXPECT_NEAR(s[4].confidence, 0.75, 1e-9);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(s[i].narration, "") << i;

    // Facts for polishing.
    ASSERT_TRUE(s[1].facts);
    EXPECT_EQ(s[1].facts->action, "type");
    EXPECT_EQ(s[1].facts->typed, "hello");
    EXPECT_TRUE(s[1].facts->pressedEnter);
    EXPECT_EQ(s[1].facts->pageBefore, "Report");
    // Where the picture shows what was typed: a hidden area there would take it out of the texts.
    ASSERT_TRUE(s[1].facts->typedBoxes);
    ASSERT_EQ(s[1].facts->typedBoxes->size(), 1u);
    EXPECT_NEAR(s[1].facts->typedBoxes->front().x, 0.31, 0.02);
    EXPECT_NEAR(s[1].facts->typedBoxes->front().y + s[1].facts->typedBoxes->front().height / 2, 0.535, 0.02);
    EXPECT_EQ(s[3].facts->keyMeaning, "Save");
    EXPECT_EQ(s[4].facts->action, "hover");
    for (const auto& step : s) {
        EXPECT_EQ(step.templateTitle, step.title);
        EXPECT_EQ(step.polish, PolishState::pending);
    }

    EXPECT_EQ(guide.title, "Editor guide");
    EXPECT_EQ(guide.templateTitle, guide.title);
    EXPECT_EQ(guide.generatorVersion, 8);
    EXPECT_EQ(guide.recordingID, r.manifest.id);
    EXPECT_TRUE(guide.notes.empty());
    EXPECT_EQ(guide.goalHint, "Hover over the price. … Typed: \"hello\"");
    EXPECT_EQ(guide.createdAt, parseIsoDate("2026-05-06T08:00:00Z").value());
    EXPECT_EQ(storedGuide(), guide);

    const auto debug = nlohmann::json::parse(readFile(folder / "pipeline-debug.json"));
    EXPECT_EQ(debug["generatorVersion"], 8);
    EXPECT_EQ(debug["goalHint"], *guide.goalHint);
    ASSERT_EQ(debug["steps"].size(), 5u);
    EXPECT_EQ(debug["steps"][4]["kind"], "point");
    EXPECT_EQ(debug["steps"][4]["narration"], "Hover over the price.");
    EXPECT_EQ(debug["steps"][1]["end"], 3.8);
    ASSERT_EQ(debug["utterances"].size(), 1u);
    EXPECT_EQ(debug["utterances"][0]["step"], 5);
    ASSERT_EQ(debug["actions"].size(), 5u);
    EXPECT_EQ(debug["actions"][4]["outcome"], "step");
}

TEST_F(GuideGeneratorTest, GeneratingAgainGivesTheSameGuide)
{
    r.audioFile = "audio.caf";
    makeRecording();
    speech.words = narration();
    const Guide first = buildGuideFromRecording(folder, &speech, &relay, options());
    const Guide second = buildGuideFromRecording(folder, &speech, nullptr, options());
    EXPECT_EQ(speech.calls, 1); // the cached transcript was used
    EXPECT_EQ(comparable(first), comparable(second));
    EXPECT_NE(first.id, second.id);
    EXPECT_EQ(storedGuide(), second);
}

// Generating over a damaged guide.json used to replace it without a copy,
// losing its title and edits.
TEST_F(GuideGeneratorTest, AnUnreadableGuideIsKeptBeforeANewOneIsWritten)
{
    makeRecording();
    test::writeText(folder / "guide.json", "{\"title\": \"My edited title\", damaged");
    buildGuideFromRecording(folder, nullptr, nullptr, options());
    EXPECT_EQ(readFile(folder / "guide.json.corrupt"), "{\"title\": \"My edited title\", damaged");
    EXPECT_NO_THROW(storedGuide());

    test::writeText(folder / "guide.json", "damaged again");
    buildGuideFromRecording(folder, nullptr, nullptr, options());
    EXPECT_EQ(readFile(folder / "guide.json.corrupt"), "{\"title\": \"My edited title\", damaged");
    EXPECT_EQ(readFile(folder / "guide.json.corrupt-2"), "damaged again");

    // A readable guide is simply replaced.
    buildGuideFromRecording(folder, nullptr, nullptr, options());
    EXPECT_FALSE(std::filesystem::exists(folder / "guide.json.corrupt-3"));
}

TEST_F(GuideGeneratorTest, NarrationNotes)
{
    struct Case {
        const char* name;
        bool audio;
        bool haveEngine;
        bool ready;
        bool fails;
        std::vector<std::string> notes;
        bool transcribes;
    };
    const std::vector<Case> cases{
        {"no audio", false, true, true, false, {generation::kNoNarrationNote}, false},
        {"no engine", true, false, true, false, {generation::kModelNotReadyNote}, false},
        {"model not ready", true, true, false, false, {generation::kModelNotReadyNote}, false},
        {"failing engine", true, true, true, true,
         {"Narration couldn't be transcribed: The audio file could not be read."}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir caseDir;
        test::RecordingBuilder b{caseDir / "rec", 320, 200};
        b.frame(0);
        if (c.audio)
            b.audioFile = "audio.caf";
        b.write(2.0);
        FakeTranscriber engine;
        engine.ready = c.ready;
        engine.fails = c.fails;
        RecordingRelay reports;
        const Guide guide =
            buildGuideFromRecording(caseDir / "rec", c.haveEngine ? &engine : nullptr, &reports, options(false));
        std::vector<std::string> expected = c.notes;
        expected.emplace_back(generation::kNoStepsNote);
        EXPECT_EQ(guide.notes, expected);
        EXPECT_FALSE(std::filesystem::exists(caseDir / "rec" / "transcript.json"));
        EXPECT_EQ(engine.calls, c.transcribes ? 1 : 0);
        const bool reportedTranscribing =
            std::any_of(reports.reports.begin(), reports.reports.end(),
                        [](const Report& rep) { return rep.message == generation::kTranscribingMessage; });
        EXPECT_EQ(reportedTranscribing, c.transcribes);
        // With the setting off nothing is hidden: writing the steps (none
        // here) is the last stage.
        ASSERT_GE(reports.reports.size(), 2u);
        EXPECT_EQ(reports.reports[reports.reports.size() - 2].message, "Writing the steps…");
        expectNeverBack(reports.reports);
    }
}

// The bar is shared by the stages that run: one that doesn't (no narration
// to transcribe, hiding off) leaves no stretch of the bar behind that
// nothing fills, and the last stage that runs takes the bar nearly to the
// end before "Done".
TEST_F(GuideGeneratorTest, TheBarFollowsTheStagesThatRun)
{
    struct Case {
        const char* name;
        bool audio;
        bool cachedTranscript;
        bool hide;
        std::vector<Report> starts;
    };
    const char* loading = generation::kLoadingMessage;
    const char* transcribing = generation::kTranscribingMessage;
    const char* finding = generation::kFindingMessage;
    const char* writing = generation::kWritingMessage;
    const char* hiding = generation::kHidingMessage;
    const char* done = generation::kDoneMessage;
    // Every stage running, the stages after loading share the bar from 0.1
    // as 60 (transcribing), 1 (finding), 17 (writing) and 12 (hiding); one
    // left out gives its part to the others, in proportion.
    const auto after = [](int before, int of) { return (10 + before * 90.0 / of) / 100; };
    const std::vector<Case> cases{
        {"every stage", true, false, true,
         {{loading, 0.05}, {transcribing, 0.1}, {finding, 0.7}, {writing, 0.71}, {hiding, 0.88}, {done, 1.0}}},
        {"no narration", false, false, true,
         {{loading, 0.05}, {finding, 0.1}, {writing, after(1, 30)}, {hiding, after(18, 30)}, {done, 1.0}}},
        {"narration already transcribed", true, true, true,
         {{loading, 0.05}, {finding, 0.1}, {writing, after(1, 30)}, {hiding, after(18, 30)}, {done, 1.0}}},
        {"hiding off", true, false, false,
         {{loading, 0.05}, {transcribing, 0.1}, {finding, after(60, 78)}, {writing, after(61, 78)}, {done, 1.0}}},
        {"no narration, hiding off", false, false, false,
         {{loading, 0.05}, {finding, 0.1}, {writing, after(1, 18)}, {done, 1.0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir caseDir;
        folder = caseDir / "rec";
        r = test::RecordingBuilder{folder, 640, 400};
        if (c.audio)
            r.audioFile = "audio.caf";
        makeRecording();
        if (c.cachedTranscript)
            sharedJSONEncoder().write(narration(), folder / "transcript.json");
        FakeTranscriber engine;
        engine.words = narration();
        engine.told = {0.5, 1.0};
        RecordingRelay reports;
        const Guide guide = buildGuideFromRecording(folder, &engine, &reports, options(c.hide));
        ASSERT_GE(guide.steps.size(), 4u); // the pointing one only with the narration

        const Stages stages = splitByStage(reports.reports);
        ASSERT_EQ(messagesOf(stages.starts), messagesOf(c.starts));
        for (std::size_t i = 0; i < c.starts.size(); ++i)
            EXPECT_NEAR(stages.starts[i].fraction, c.starts[i].fraction, 1e-9) << c.starts[i].message;
        expectNeverBack(reports.reports);
        // The bar moves within the stages that take time.
        if (engine.calls > 0) {
            EXPECT_EQ(stages.within.at(transcribing).size(), engine.told.size());
        }
        EXPECT_EQ(stages.within.at(writing).size(), guide.steps.size());
        if (c.hide) {
            EXPECT_FALSE(stages.within.at(hiding).empty());
        }
        ASSERT_GE(reports.reports.size(), 2u);
        EXPECT_GE(reports.reports[reports.reports.size() - 2].fraction, 0.98 - 1e-9);
    }
}

// A transcriber that tells its progress ten thousand times: the bar is told
// only when it moved on by a hundredth, up to where the next stage begins.
TEST_F(GuideGeneratorTest, ProgressToldInTinyStepsIsReportedByTheHundredth)
{
    r.audioFile = "audio.caf";
    makeRecording();
    for (int i = 1; i <= 10000; ++i)
        speech.told.push_back(i / 10000.0);
    buildGuideFromRecording(folder, &speech, &relay, options());

    const Stages stages = splitByStage(relay.reports);
    const auto& heard = stages.within.at(generation::kTranscribingMessage);
    EXPECT_LE(heard.size(), 60u); // 0.1 to 0.7
    EXPECT_GE(heard.size(), 55u);
    for (std::size_t i = 1; i < heard.size(); ++i)
        EXPECT_GE(heard[i] - heard[i - 1], 0.01 - 1e-9);
    EXPECT_GE(heard.back(), 0.69 - 1e-9);
    EXPECT_EQ(stages.starts[2], (Report{generation::kFindingMessage, 0.7}));
    expectNeverBack(relay.reports);
}

TEST_F(GuideGeneratorTest, CachedTranscriptWinsEvenWithoutAudio)
{
    makeRecording();
    sharedJSONEncoder().write(narration(), folder / "transcript.json");
    const Guide guide = buildGuideFromRecording(folder, &speech, &relay, options());
    EXPECT_EQ(speech.calls, 0);
    EXPECT_TRUE(guide.notes.empty());
    EXPECT_EQ(guide.steps.back().narration, "Hover over the price.");
}

TEST_F(GuideGeneratorTest, UnreadableTranscriptIsTranscribedAgain)
{
    r.audioFile = "audio.caf";
    makeRecording();
    test::writeText(folder / "transcript.json", "{\"not\": \"a word list\"}");
    speech.words = narration();
    buildGuideFromRecording(folder, &speech, nullptr, options());
    EXPECT_EQ(speech.calls, 1);
    EXPECT_EQ(sharedJSONDecoder().read<std::vector<TranscriptWord>>(folder / "transcript.json"), narration());
}

TEST_F(GuideGeneratorTest, EmptyTranscriptionIsCachedToo)
{
    r.audioFile = "audio.caf";
    makeRecording();
    buildGuideFromRecording(folder, &speech, nullptr, options());
    EXPECT_EQ(readFile(folder / "transcript.json"), sharedJSONEncoder().encode(std::vector<TranscriptWord>{}));
    const Guide again = buildGuideFromRecording(folder, &speech, nullptr, options());
    EXPECT_EQ(speech.calls, 1);
    EXPECT_TRUE(again.notes.empty());
}

TEST_F(GuideGeneratorTest, NotesInOrderForAnEmptyRecording)
{
    r.keyboard = false;
    r.frame(0);
    r.write(1.0);
    const Guide guide = buildGuideFromRecording(folder, nullptr, nullptr, options());
    EXPECT_EQ(guide.notes, (std::vector<std::string>{generation::kNoNarrationNote, generation::kNoKeyboardNote,
                                                     generation::kNoStepsNote}));
    EXPECT_TRUE(guide.steps.empty());
    EXPECT_EQ(guide.title, "Guide – " + guideTitleDate(r.manifest.createdAt));
    EXPECT_EQ(guide.templateTitle, guide.title);
    EXPECT_EQ(guide.goalHint, std::nullopt);
}

TEST_F(GuideGeneratorTest, WithoutARelayTheSameFilesAndGuide)
{
    makeRecording();
    const Guide withRelay = buildGuideFromRecording(folder, nullptr, &relay, options());
    const std::string debugWith = readFile(folder / "pipeline-debug.json");
    const Guide without = buildGuideFromRecording(folder, nullptr, nullptr, options());
    EXPECT_EQ(comparable(withRelay), comparable(without));
    EXPECT_EQ(readFile(folder / "pipeline-debug.json"), debugWith);
}

TEST_F(GuideGeneratorTest, PrivateTypingStaysOutOfEveryFile)
{
    UIElementInfo email = control("AXTextField", "Email address", {0.2, 0.3, 0.4, 0.08});
    UIElementInfo password = control("AXTextField", "Password", {0.2, 0.5, 0.4, 0.08});
    password.subrole = "AXSecureTextField";
    r.frame(0);
    r.type(1.0, "zed@corp.example", email);
    r.frame(3.0, [&](QPainter& p) { p.fillRect(r.pixels({0.2, 0.3, 0.3, 0.08}), Qt::black); });
    r.type(5.0, "hunter22", password);
    r.events.push_back(test::special(6.2, "Enter"));
    r.frame(6.0, [&](QPainter& p) { p.fillRect(r.pixels({0.2, 0.5, 0.3, 0.08}), Qt::black); });
    r.frame(6.5, [&](QPainter& p) { p.fillRect(r.pixels({0, 0, 1, 0.25}), QColor(0, 90, 0)); });
    r.write(8.0);

    const Guide guide = buildGuideFromRecording(folder, nullptr, nullptr, options());
    EXPECT_EQ(titles(guide),
              (std::vector<std::string>{"Type your email address", "Type your password and press Enter"}));
    for (const auto& step : guide.steps) {
        ASSERT_TRUE(step.facts);
        EXPECT_EQ(step.facts->typed, std::nullopt);
    }
    EXPECT_EQ(guide.goalHint, std::nullopt);
    for (const char* file : {"guide.json", "pipeline-debug.json"}) {
        const std::string text = readFile(folder / file);
        EXPECT_EQ(text.find("zed@corp"), std::string::npos) << file;
        EXPECT_EQ(text.find("hunter22"), std::string::npos) << file;
    }
}

TEST_F(GuideGeneratorTest, FailedRunsLeaveTheEarlierGuide)
{
    makeRecording();
    buildGuideFromRecording(folder, nullptr, nullptr, options());
    const std::string earlier = readFile(folder / "guide.json");

    // Fingerprints of the wrong size: the loader's error, nothing written.
    const std::string prints = readFile(folder / "fingerprints.bin");
    test::writeText(folder / "fingerprints.bin", prints.substr(0, prints.size() - 7));
    std::filesystem::remove(folder / "pipeline-debug.json");
    relay.reports.clear();
    EXPECT_THROW(buildGuideFromRecording(folder, nullptr, &relay, options()), StoreError);
    EXPECT_EQ(readFile(folder / "guide.json"), earlier);
    EXPECT_FALSE(std::filesystem::exists(folder / "pipeline-debug.json"));
    EXPECT_EQ(relay.reports, (std::vector<Report>{{"Loading recording…", 0.05}}));
    test::writeText(folder / "fingerprints.bin", prints);

    // No manifest at all.
    const std::string manifest = readFile(folder / "manifest.json");
    std::filesystem::remove(folder / "manifest.json");
    try {
        buildGuideFromRecording(folder, nullptr, nullptr, options());
        ADD_FAILURE() << "a recording without manifest was accepted";
    } catch (const StoreError& error) {
        EXPECT_EQ(error.description(), "Missing manifest.json in the recording folder.");
    }
    EXPECT_EQ(readFile(folder / "guide.json"), earlier);
    test::writeText(folder / "manifest.json", manifest);

    // A missing frame and unreadable events only cost what would be read from them.
    std::filesystem::remove(folder / "frames" / "000000.jpg");
    const Guide withoutFrame = buildGuideFromRecording(folder, nullptr, nullptr, options());
    EXPECT_EQ(withoutFrame.steps.size(), 4u);
    test::writeText(folder / "events.json", "[{\"kind\": ");
    const Guide withoutEvents = buildGuideFromRecording(folder, nullptr, nullptr, options());
    EXPECT_TRUE(withoutEvents.steps.size() <= 1u);
}

TEST_F(GuideGeneratorTest, GuideThatCannotBeWrittenFailsAfterTheDebugLog)
{
    makeRecording();
    std::filesystem::create_directories(folder / "guide.json" / "in the way");
    EXPECT_THROW(buildGuideFromRecording(folder, nullptr, &relay, options()), std::exception);
    EXPECT_TRUE(std::filesystem::exists(folder / "pipeline-debug.json"));
    ASSERT_FALSE(relay.reports.empty());
    EXPECT_NE(relay.reports.back().message, "Done");
    EXPECT_TRUE(std::filesystem::is_directory(folder / "guide.json"));
}

} // namespace
} // namespace quorva
