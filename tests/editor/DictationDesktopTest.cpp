// Dictation from the stage end to end: the real microphone (the default
// PulseAudio source, here the monitor of a null sink fed a short WAV), the
// real speech engine with a tiny model written by the test, the text added
// to the step as one "Dictation" undo step and stored in "guide.json".
// Showing another step while listening keeps listening for the first one;
// leaving the editor stops and releases the microphone.

#include "document/GuideDocument.h"
#include "editor/GuideEditorBody.h"
#include "editor/GuideEditorView.h"
#include "editor/StepStage.h"
#include "editor/StepsRail.h"
#include "model/SharedJsonCoders.h"
#include "ondevice/Dictation.h"
#include "ondevice/TinyModels.h"
#include "ondevice/WhisperRuntime.h"

#include "DesktopDriver.h"
#include "PaneFixture.h"

#include <QMainWindow>
#include <QToolButton>
#include <QUndoStack>

namespace quorva {
namespace {

using test::waitFor;

QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Recording streams of this process on the sound server.
int sourceOutputs()
{
    const QString list = run("pactl", {"list", "short", "source-outputs"});
    return list.isEmpty() ? 0 : int(list.split('\n').size());
}

class DictationDesktop : public test::DesktopDriver {
protected:
    void SetUp() override
    {
        test::DesktopDriver::SetUp();
        if (IsSkipped())
            return;
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER") || QStandardPaths::findExecutable("pactl").isEmpty()
            || QStandardPaths::findExecutable("paplay").isEmpty())
            GTEST_SKIP() << "no private sound server (run under desktop-run)";
        module = run("pactl", {"load-module", "module-null-sink", "sink_name=dictation_feed"});
        ASSERT_FALSE(module.isEmpty());
        run("pactl", {"set-default-source", "dictation_feed.monitor"});
    }
    void TearDown() override
    {
        if (!module.isEmpty())
            run("pactl", {"unload-module", module});
    }
    QString module;
};

TEST_F(DictationDesktop, SpokenTextLandsInTheDictatedStepAndLeavingTheEditorStopsListening)
{
    test::RecordingFolder folder(2, QSize(800, 500));
    folder.guide.steps = {test::frameStep(0, 0.0, "Open it"), test::frameStep(1, 1.0, "Save")};
    folder.guide.steps[0].detail = "Click the menu.";
    folder.save();
    const auto model = folder.dir / "model";
    test::writeTinyWhisperModel(model / WhisperRuntime::modelFileName);
    const SpeechModelLocation location{model, folder.dir.path()};
    const auto wav = folder.dir / "speech.wav";
    test::writeTone(wav, 48000, 1, 1.5);
    auto document = std::make_unique<GuideDocument>(folder.manifest.id, folder.dir.path());

    std::vector<std::string> alerts;
    EditorHost host;
    host.makeDictation = [] { return std::make_unique<Dictation>(); };
    host.speechModelLocation = [location]() -> std::optional<SpeechModelLocation> { return location; };
    host.showAlert = [&](const std::string& title, const std::string& message) { alerts.push_back(title + ": " + message); };
    QMainWindow window;
    window.setObjectName("library");
    window.resize(1400, 900);
    SessionSummary session;
    session.id = folder.manifest.id;
    session.directory = folder.dir.path();
    auto* view = new GuideEditorView(host, session, document.get(), &window);
    window.setCentralWidget(view);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    GuideEditorBody* body = view->body();
    Dictation* dictation = body->dictation();
    ASSERT_TRUE(dictation);
    auto* press = body->stage()->findChild<QToolButton*>("dictationPress");
    ASSERT_TRUE(press && press->isEnabled()) << "the speech model is ready";
    const Uuid first = document->guide().steps[0].id;

    click(press);
    ASSERT_TRUE(waitFor([&] { return dictation->phase() == Dictation::Phase::listening(first); }))
        << (alerts.empty() ? "" : alerts.front());
    EXPECT_EQ(sourceOutputs(), 1) << "the microphone is recording";
    QProcess feed;
    feed.start("paplay", {"--device=dictation_feed", QString::fromStdString(wav.string())});
    ASSERT_TRUE(feed.waitForFinished(10000));
    click(press); // stop: transcribing
    EXPECT_NE(dictation->phase(), Dictation::Phase::listening(first)) << "the second press stops";
    ASSERT_TRUE(waitFor([&] { return dictation->phase() == Dictation::Phase::idle(); }, 180000))
        << int(dictation->phase().kind);
    EXPECT_EQ(sourceOutputs(), 0);
    ASSERT_TRUE(waitFor([&] { return document->guide().steps[0].detail != "Click the menu."; }, 60000))
        << (alerts.empty() ? "no text" : alerts.front());
    const std::string detail = document->guide().steps[0].detail;
    EXPECT_EQ(detail.rfind("Click the menu. ", 0), 0u) << detail;
    EXPECT_EQ(body->undoStack()->undoText(), "Dictation");
    ASSERT_TRUE(waitFor([&] { return !document->isDirty(); }, 60000));
    EXPECT_EQ(sharedJSONDecoder().read<Guide>(folder.dir / "guide.json").steps[0].detail, detail);
    body->undoStack()->undo();
    EXPECT_EQ(document->guide().steps[0].detail, "Click the menu.");

    // Listening again, then another step is shown: the dictation goes on,
    // and that step's button waits, disabled. Back on the first step the
    // stop capsule ends it and the text lands in the dictated step, also
    // when the other step is on display by the time the transcription ends.
    const Uuid second = document->guide().steps[1].id;
    click(press);
    ASSERT_TRUE(waitFor([&] { return dictation->phase() == Dictation::Phase::listening(first); }));
    // The rail's rows, top first, looked up afresh: an edit may rebuild them.
    const auto railRow = [&](int index) {
        auto rows = body->rail()->findChildren<QWidget*>("railRow");
        rows.removeIf([](QWidget* row) { return !row->isVisible(); });
        std::sort(rows.begin(), rows.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
        return rows.at(index);
    };
    click(railRow(1));
    ASSERT_TRUE(waitFor([&] { return document->selectedStepID() == second; }));
    auto* shown = body->stage()->findChild<QToolButton*>("dictationPress");
    ASSERT_TRUE(waitFor([&] { return shown->accessibleName() == "Dictate description"; }));
    EXPECT_EQ(dictation->phase(), Dictation::Phase::listening(first)) << "still listening";
    EXPECT_FALSE(shown->isEnabled()) << "the other step's button waits";
    EXPECT_EQ(sourceOutputs(), 1) << "the microphone is still recording";
    click(railRow(0));
    ASSERT_TRUE(waitFor([&] { return document->selectedStepID() == first; }));
    shown = body->stage()->findChild<QToolButton*>("dictationPress");
    ASSERT_TRUE(waitFor([&] { return shown->accessibleName() == "Stop dictation" && shown->isEnabled(); }));
    QProcess feedAgain;
    feedAgain.start("paplay", {"--device=dictation_feed", QString::fromStdString(wav.string())});
    ASSERT_TRUE(feedAgain.waitForFinished(10000));
    click(shown); // stop: transcribing
    click(railRow(1));
    ASSERT_TRUE(waitFor([&] { return dictation->phase() == Dictation::Phase::idle(); }, 180000))
        << int(dictation->phase().kind);
    EXPECT_TRUE(waitFor([] { return sourceOutputs() == 0; }, 60000)) << "the microphone is released";
    ASSERT_TRUE(waitFor([&] { return document->guide().steps[0].detail != "Click the menu."; }, 60000))
        << (alerts.empty() ? "no text" : alerts.front());
    EXPECT_EQ(document->guide().steps[0].detail.rfind("Click the menu. ", 0), 0u) << document->guide().steps[0].detail;
    EXPECT_EQ(document->guide().steps[1].detail, "");
    EXPECT_TRUE(alerts.empty()) << alerts.front();
    ASSERT_TRUE(waitFor([&] { return document->selectedStepID() == second; }));
    body->undoStack()->undo();
    EXPECT_EQ(document->guide().steps[0].detail, "Click the menu.");

    // Leaving the editor while listening stops it.
    press = body->stage()->findChild<QToolButton*>("dictationPress");
    click(press);
    ASSERT_TRUE(waitFor([&] { return dictation->phase() == Dictation::Phase::listening(second); }));
    body->hide();
    EXPECT_EQ(dictation->phase(), Dictation::Phase::idle());
    EXPECT_TRUE(waitFor([] { return sourceOutputs() == 0; }, 60000)) << "the microphone is released";
}

} // namespace
} // namespace quorva
