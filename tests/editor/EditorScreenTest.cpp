#include "editor/EditorToolsSegment.h"
#include "editor/FolderReveal.h"
#include "editor/GuideEditorBody.h"
#include "editor/GuideEditorView.h"
#include "editor/LoadedRecording.h"
#include "editor/StepPictureView.h"
#include "editor/StepsRail.h"

#include "document/DocumentFixture.h"
#include "generation/GuideGenerator.h"
#include "model/ModelsState.h"
#include "model/StoreError.h"

#include <QApplication>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>

namespace quorva {
namespace {

using Kind = UserAnnotation::Kind;

TEST(EditorScreen, StateFollowsGenerationAndTheOpenDocument)
{
    const Uuid mine = Uuid::random(), other = Uuid::random();
    using State = GuideEditorView::State;
    EXPECT_EQ(GuideEditorView::stateFor(mine, mine, true), State::generating);
    EXPECT_EQ(GuideEditorView::stateFor(other, mine, true), State::open);
    EXPECT_EQ(GuideEditorView::stateFor(other, mine, false), State::noGuide);
    EXPECT_EQ(GuideEditorView::stateFor(std::nullopt, mine, false), State::noGuide);
}

TEST(EditorScreen, SummaryLineAndCurrentStep)
{
    EXPECT_EQ(GuideEditorBody::summaryLine(1, 42.4).toStdString(), "1 step \u00B7 0:42");
    EXPECT_EQ(GuideEditorBody::summaryLine(0, 65).toStdString(), "0 steps \u00B7 1:05");
    EXPECT_EQ(GuideEditorBody::summaryLine(3, 600).toStdString(), "3 steps \u00B7 10:00");
    Guide guide;
    EXPECT_FALSE(GuideEditorBody::currentStepIndex(guide, std::nullopt));
    guide.steps = {Step{}, Step{}};
    EXPECT_EQ(GuideEditorBody::currentStepIndex(guide, guide.steps[1].id), (std::pair<std::size_t, int>{1, 2}));
    // A selection of a deleted step shows the first step as number 1.
    EXPECT_EQ(GuideEditorBody::currentStepIndex(guide, Uuid::random()), (std::pair<std::size_t, int>{0, 1}));
}

TEST(EditorScreen, ToolsSegmentChoosesToolsAndShapes)
{
    AnnotationToolState tools;
    EditorToolsSegment::choose(tools, 4); // Text
    EXPECT_EQ(tools.tool(), AnnotationTool::text());
    EXPECT_EQ(tools.shape(), Kind::box) << "text leaves the shape alone";
    EditorToolsSegment::choose(tools, 6);
    EXPECT_EQ(tools.tool(), AnnotationTool::shapeTool(Kind::redact));
    EXPECT_EQ(tools.shape(), Kind::redact);
    // A tool that is not offered shows as Select.
    EXPECT_EQ(EditorToolsSegment::chosenIndex(AnnotationTool::shapeTool(Kind::line)), 0u);
    EXPECT_EQ(EditorToolsSegment::chosenIndex(AnnotationTool::freehand()), 7u);
}

class EditorBodyTest : public test::GuiTest {};

TEST_F(EditorBodyTest, FailedSaveIsShownEditsAreKeptAndTheNextSaveTriesAgain)
{
    test::RecordingFolder folder(1);
    folder.guide.steps = {test::frameStep(0, 0)};
    auto document = folder.open();
    GuideEditorBody body(EditorHost{}, SessionSummary{}, document.get());
    body.show();
    auto* notice = body.findChild<QLabel*>("saveFailedNotice");
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->isHidden());
    // "guide.json" turns into a folder: the write cannot replace it.
    std::filesystem::remove(folder.dir / "guide.json");
    std::filesystem::create_directory(folder.dir / "guide.json");
    Guide changed = document->guide();
    changed.title = "Kept";
    document->setGuide(changed);
    EXPECT_FALSE(document->save());
    EXPECT_FALSE(notice->isHidden());
    EXPECT_TRUE(document->isDirty()) << "the edit is kept";
    EXPECT_EQ(document->guide().title, "Kept");
    std::filesystem::remove(folder.dir / "guide.json");
    EXPECT_TRUE(document->save());
    EXPECT_TRUE(QTest::qWaitFor([&] { return notice->isHidden(); }, 3000)) << "the notice goes after a good save";
}

// A guide made before the speech model was there carries a note that says
// so; the editor tells the models' state as it is now, and follows it as it
// changes, with no other change in the editor.
TEST_F(EditorBodyTest, TheNarrationNoteFollowsTheModelsAsTheyChange)
{
    test::RecordingFolder folder(1);
    folder.guide.steps = {test::frameStep(0, 0)};
    folder.guide.notes = {generation::kModelNotReadyNote};
    auto document = folder.open();
    ModelsState models;
    models.kind = ModelsState::Kind::downloading;
    models.speechFraction = 0.5;
    models.languageEnabled = false;
    EditorHost host;
    host.modelsState = [&] { return models; };
    GuideEditorBody body(host, SessionSummary{}, document.get());
    body.show();
    auto* notes = body.findChild<QLabel*>("notesStrip");
    ASSERT_TRUE(notes);
    ASSERT_TRUE(notes->isVisible());
    EXPECT_TRUE(notes->text().contains("still downloading its required resources (50% done)"))
        << notes->text().toStdString();

    struct Step {
        const char* name;
        ModelsState::Kind kind;
        std::string failure;
        QString says;
    };
    const Step steps[] = {
        {"the download fails", ModelsState::Kind::failed, "The server closed the connection",
         "use Try again on the library’s download card"},
        {"the network goes", ModelsState::Kind::waitingForNetwork, "", "it is offline"},
        {"the models are ready", ModelsState::Kind::ready, "", "The speech model is ready now"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        models.kind = step.kind;
        models.failure = step.failure;
        ASSERT_TRUE(QTest::qWaitFor([&] { return notes->text().contains(step.says); }, 20000))
            << notes->text().toStdString();
        // The note no longer claims a download that doesn't run.
        EXPECT_FALSE(notes->text().contains("still downloading")) << notes->text().toStdString();
        if (!step.failure.empty()) {
            EXPECT_TRUE(notes->text().contains(QString::fromStdString(step.failure)));
        }
    }
}

// Unpublish is offered only for a published guide, asks first, takes the
// copy down for this recording and shows a failure as an alert.
TEST_F(EditorBodyTest, UnpublishAsksFirstAndReportsAFailure)
{
    test::RecordingFolder folder(1);
    folder.guide.steps = {test::frameStep(0, 0)};
    auto document = folder.open();
    SessionSummary session;
    session.id = folder.manifest.id;
    bool published = false;
    std::vector<Uuid> asked;
    std::function<void(std::optional<std::string>)> pending;
    std::vector<std::pair<std::string, std::string>> alerts;
    EditorHost host;
    host.isPublished = [&](const Uuid& id) { return published && id == session.id; };
    host.unpublish = [&](const Uuid& id, std::function<void(std::optional<std::string>)> done) {
        asked.push_back(id);
        pending = std::move(done);
    };
    host.showAlert = [&](const std::string& t, const std::string& m) { alerts.push_back({t, m}); };
    GuideEditorBody body(host, session, document.get());
    body.show();
    auto* action = body.findChild<QAction*>("unpublishAction");
    ASSERT_TRUE(action);
    EXPECT_FALSE(action->isVisible()) << "not published: nothing to take down";
    published = true;
    auto* menu = qobject_cast<QMenu*>(action->parent());
    ASSERT_TRUE(menu);
    emit menu->aboutToShow();
    EXPECT_TRUE(action->isVisible());

    auto answer = [&](bool confirm) {
        action->trigger();
        auto* box = body.findChild<QMessageBox*>("confirmUnpublish");
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text().toStdString(), "It moves to the trash in your cloud and its link stops working. You can "
                                             "publish it again any time; it gets a new link.");
        if (confirm)
            box->findChild<QPushButton*>("unpublishButton")->click();
        else
            box->button(QMessageBox::Cancel)->click();
        QTest::qWait(50); // the box closes and goes
    };
    answer(false);
    EXPECT_TRUE(asked.empty()) << "Cancel takes nothing down";
    answer(true);
    ASSERT_EQ(asked, std::vector<Uuid>{session.id});
    EXPECT_TRUE(alerts.empty()) << "nothing is said before the answer";
    pending(std::string("Google Drive couldn\u2019t be reached."));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].first, "Couldn\u2019t unpublish the guide");
    EXPECT_EQ(alerts[0].second, "Google Drive couldn\u2019t be reached.");
    answer(true);
    pending(std::nullopt);
    EXPECT_EQ(alerts.size(), 1u) << "success shows nothing further";
}

// Titles the user typed or the recording captured are shown as typed: a step
// titled like a picture shows no broken picture, a heading no huge heading.
TEST_F(EditorBodyTest, RecordedAndTypedTextsAreShownAsPlainText)
{
    test::RecordingFolder folder(2);
    folder.guide.title = "<h1>Big</h1>";
    Step first = test::frameStep(0, 0, "<img src=x onerror=alert(1)>");
    first.appName = "<b>Files</b>";
    folder.guide.steps = {first, test::frameStep(1, 1, "<h1>Big</h1>")};
    auto document = folder.open();
    GuideEditorBody body(EditorHost{}, SessionSummary{}, document.get());
    body.resize(1200, 800);
    body.show();
    QApplication::processEvents();
    const auto rows = body.findChildren<QLabel*>("railRowTitle");
    ASSERT_EQ(rows.size(), 2);
    for (auto* row : rows)
        EXPECT_EQ(row->textFormat(), Qt::PlainText) << row->text().toStdString();
    EXPECT_TRUE(rows[0]->text().contains("<img src=x onerror=alert(1)>"));
    // Drawn as characters: the heading row is no taller than a line of plain text.
    QLabel plain("Big");
    plain.setFont(rows[1]->font());
    EXPECT_LE(rows[1]->heightForWidth(400), 2 * plain.sizeHint().height());
    auto* recorded = body.findChild<QLabel*>("recordedLine");
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->textFormat(), Qt::PlainText);
    EXPECT_TRUE(recorded->text().startsWith("Recorded in <b>Files</b>"));
    // The delete confirmation names the step as typed.
    body.rail()->requestDelete();
    auto* message = body.window()->findChild<QLabel*>("deleteStepMessage");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->textFormat(), Qt::PlainText);
    EXPECT_TRUE(message->text().contains("<img src=x onerror=alert(1)>"));
    message->window()->close();
}

// The "Check this step" flag draws its mark as a picture: no character the
// font may lack (a missing-glyph box) stands before the words.
TEST_F(EditorBodyTest, CheckThisStepFlagDrawsItsMarkAndPlainWords)
{
    test::RecordingFolder folder(1);
    Step step = test::frameStep(0, 0, "Open the menu");
    step.reviewReason = "The pointer moved while the picture was taken";
    folder.guide.steps = {step};
    auto document = folder.open();
    GuideEditorBody body(EditorHost{}, SessionSummary{}, document.get());
    body.resize(1200, 800);
    body.show();
    QApplication::processEvents();
    auto* flag = body.findChild<QWidget*>("checkThisStep");
    ASSERT_TRUE(flag);
    EXPECT_TRUE(flag->isVisible());
    auto* text = flag->findChild<QLabel*>("checkThisStepText");
    auto* mark = flag->findChild<QLabel*>("checkThisStepIcon");
    ASSERT_TRUE(text && mark);
    EXPECT_EQ(text->text(), "Check this step");
    const QFontMetrics metrics(text->font());
    for (const QChar c : text->text())
        EXPECT_TRUE(metrics.inFont(c)) << int(c.unicode());
    EXPECT_FALSE(mark->pixmap().isNull());
    EXPECT_TRUE(mark->text().isEmpty());
}

TEST_F(EditorBodyTest, OpeningSelectsTheFirstStepOnceAndEmptyGuideShowsNoSteps)
{
    test::RecordingFolder folder(1);
    folder.guide.steps = {test::frameStep(0, 0), test::frameStep(0, 0)};
    auto document = folder.open();
    document->setSelectedStepID(std::nullopt);
    {
        GuideEditorBody body(EditorHost{}, SessionSummary{}, document.get());
        body.show();
        EXPECT_EQ(document->selectedStepID(), document->guide().steps[0].id);
        document->setSelectedStepID(document->guide().steps[1].id);
        body.hide();
        body.show();
        EXPECT_EQ(document->selectedStepID(), document->guide().steps[1].id) << "a later selection stays";
    }
    test::RecordingFolder empty(1);
    auto emptyDocument = empty.open();
    GuideEditorBody body(EditorHost{}, SessionSummary{}, emptyDocument.get());
    body.show();
    EXPECT_FALSE(emptyDocument->selectedStepID());
    EXPECT_FALSE(body.findChild<StepPictureView*>("stepPicture"));
    EXPECT_TRUE(body.findChild<QWidget*>("inspectorSlot")->isHidden());
}

TEST_F(EditorBodyTest, AStepWhoseFrameIsMissingSaysSoAndWritesNothing)
{
    test::RecordingFolder folder(1);
    folder.guide.steps = {test::frameStep(7, 0)}; // no frame 7
    auto document = folder.open();
    const auto before = std::filesystem::last_write_time(folder.dir / "guide.json");
    {
        GuideEditorBody body(EditorHost{}, SessionSummary{}, document.get());
        body.show();
        auto* picture = body.findChild<StepPictureView*>("stepPicture");
        ASSERT_TRUE(picture);
        QTest::qWait(100);
        const QImage shot = picture->grab().toImage();
        EXPECT_FALSE(picture->hasPicture());
        EXPECT_FALSE(shot.isNull());
    }
    EXPECT_EQ(std::filesystem::last_write_time(folder.dir / "guide.json"), before);
}

TEST_F(EditorBodyTest, LoadedRecordingReadsStatsAndReportsAMissingOrBrokenManifest)
{
    test::RecordingFolder folder(3, QSize(2880, 1800), false);
    folder.manifest.capabilities.keyboard = false;
    folder.manifest.capabilities.accessibility = true;
    folder.manifest.duration = 65.2;
    folder.manifest.audioFile = "narration.caf"; // named but absent
    folder.save();
    {
        std::ofstream events(folder.dir / "events.json");
        events << R"([{"kind":"down","time":1,"location":{"x":0,"y":0},"button":"left","clickCount":1,
                     "element":{"role":"AXButton","title":"Save"}},
                    {"kind":"down","time":2,"location":{"x":0,"y":0},"button":"left"},
                    {"kind":"key","time":3,"location":{"x":0,"y":0},"key":{"kind":"text","text":"a","keyCode":0,"isRepeat":false}}])";
    }
    const auto loaded = LoadedRecording::load(folder.dir.path());
    const auto cells = loaded.statsCells();
    std::map<std::string, std::string> byLabel;
    for (const auto& [label, value] : cells)
        byLabel[label.toStdString()] = value.toStdString();
    EXPECT_EQ(byLabel["Duration"], "1:05");
    EXPECT_EQ(byLabel["Frames saved"], "3");
    EXPECT_EQ(byLabel["Capture size"], "2880\u00D7" "1800");
    EXPECT_EQ(byLabel["Clicks"], "2 (1 named)");
    EXPECT_EQ(byLabel["Key presses"], "not recorded") << "keyboard capture was off";
    EXPECT_EQ(byLabel["Narration"], "not recorded");
    EXPECT_EQ(byLabel["Element names"], "on");
    EXPECT_GT(loaded.diskSize, 0);
    EXPECT_EQ(loaded.entries.size(), 3u);

    std::ofstream(folder.dir / "events.json") << "not json";
    EXPECT_TRUE(LoadedRecording::load(folder.dir.path()).entries.empty()) << "broken events are no error";
    std::ofstream(folder.dir / "manifest.json") << "{";
    try {
        LoadedRecording::load(folder.dir.path());
        ADD_FAILURE() << "a broken manifest loads";
    } catch (const StoreError& error) {
        EXPECT_EQ(error.kind(), StoreError::Kind::corrupt);
    }
    std::filesystem::remove(folder.dir / "manifest.json");
    try {
        LoadedRecording::load(folder.dir.path());
        ADD_FAILURE() << "a missing manifest loads";
    } catch (const StoreError& error) {
        EXPECT_EQ(error.kind(), StoreError::Kind::missing);
    }
}

} // namespace
} // namespace quorva

#include "editor/GuidePreview.h"
#include "model/UserDefaults.h"

#include <QMouseEvent>

namespace quorva {
namespace {

class PreviewTest : public test::GuiTest {};

TEST_F(PreviewTest, BackdropFollowsTheSettingAndAClickSelectsTheStep)
{
    test::RecordingFolder folder(2);
    folder.guide.steps = {test::frameStep(0, 0, "One"), test::frameStep(1, 1, "Two")};
    auto document = folder.open();
    auto defaults = UserDefaults::inMemory();
    {
        GuidePreview preview(document.get(), defaults);
        EXPECT_EQ(preview.findChildren<QWidget*>("previewBackdrop").size(), 2) << "backdrop on by default";
    }
    defaults.setBool("editor.background", false);
    defaults.setString("editor.backgroundStyle", "no such swatch");
    GuidePreview preview(document.get(), defaults);
    preview.resize(900, 700);
    preview.show();
    EXPECT_TRUE(preview.findChildren<QWidget*>("previewBackdrop").empty());
    auto* second = preview.findChild<StepPictureView*>("previewPicture-2");
    ASSERT_TRUE(second);
    document->setSelectedStepID(document->guide().steps[0].id);
    QTest::mouseClick(second->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(document->selectedStepID(), document->guide().steps[1].id);
}

} // namespace
} // namespace quorva

#include "editor/AddStepActions.h"

#include <QUndoStack>

namespace quorva {
namespace {

class AddStepTest : public test::GuiTest {};

TEST_F(AddStepTest, ResultStepUndoesAsAddResultAndUploadsRefuseNonPictures)
{
    test::RecordingFolder folder(2);
    folder.guide.steps = {test::frameStep(0, 0)};
    auto document = folder.open();
    QUndoStack undo;
    addstep::addResultStep(*document, &undo);
    ASSERT_EQ(document->guide().steps.size(), 2u);
    EXPECT_EQ(document->guide().steps.back().kind, StepKind::result);
    EXPECT_EQ(undo.undoText().toStdString(), "Add Result");
    addstep::addResultStep(*document, &undo);
    EXPECT_EQ(document->guide().steps.size(), 2u) << "only one result step";
    undo.undo();
    EXPECT_EQ(document->guide().steps.size(), 1u);
    undo.redo();
    EXPECT_EQ(document->guide().steps.size(), 2u);

    std::ofstream(folder.dir / "notes.png") << "this is not a picture";
    const auto failure = addstep::uploadImages(*document, {folder.dir / "notes.png"}, &undo);
    ASSERT_TRUE(failure);
    EXPECT_FALSE(failure->empty());
    EXPECT_EQ(document->guide().steps.size(), 2u) << "nothing added";
    const QImage picture = test::uniformPicture(30, 20, qRgb(1, 2, 3));
    test::writePicture(folder.dir / "a.png", picture);
    test::writePicture(folder.dir / "b.jpg", picture);
    EXPECT_FALSE(addstep::uploadImages(*document, {folder.dir / "a.png", folder.dir / "b.jpg"}, &undo));
    EXPECT_EQ(document->guide().steps.size(), 4u);
}

} // namespace
} // namespace quorva

#include "editor/AnnotationCanvasView.h"
#include "editor/RecordingInspector.h"

namespace quorva {
namespace {

class CanvasLayoutTest : public test::GuiTest {};

// The manifest says 40x30 but the frame on disk is 80x30: the canvas lays the
// step out on the picture the renderer really drew, so drawings land where
// they are shown.
TEST_F(CanvasLayoutTest, CanvasUsesTheRenderedSourceSize)
{
    test::RecordingFolder folder(1, QSize(40, 30));
    test::writePicture(folder.dir / folder.manifest.frames[0].file, test::uniformPicture(80, 30, qRgb(9, 9, 9)));
    folder.guide.steps = {test::frameStep(0, 0)};
    auto document = folder.open();
    GuideEditorBody body(EditorHost{}, SessionSummary{}, document.get());
    body.resize(1000, 700);
    body.show();
    auto* picture = body.findChild<StepPictureView*>("stepPicture");
    auto* canvas = body.findChild<AnnotationCanvasView*>("annotationCanvas");
    ASSERT_TRUE(picture && canvas);
    ASSERT_TRUE(QTest::qWaitFor([&] { return picture->hasPicture(); }, 5000));
    QTest::qWait(50);
    EXPECT_EQ(canvas->controller().sourceSize(), QSizeF(80, 30));
    EXPECT_NEAR(double(canvas->width()) / canvas->height(), 80.0 / 30.0, 0.05);
}

TEST_F(CanvasLayoutTest, RecordingInspectorShowsTheErrorOfABrokenManifest)
{
    test::RecordingFolder folder(1);
    folder.save();
    std::ofstream(folder.dir / "manifest.json") << "[1, 2";
    SessionSummary session;
    session.id = folder.manifest.id;
    session.directory = folder.dir.path();
    RecordingInspector inspector(session, folder.dir.path().parent_path(), FolderReveal{});
    bool finished = false;
    QObject::connect(&inspector, &RecordingInspector::loadFinished, [&] { finished = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 5000));
    EXPECT_FALSE(inspector.isLoaded());
    EXPECT_EQ(inspector.loadError().toStdString(), StoreError::corrupt("manifest.json").description());
    ASSERT_TRUE(inspector.findChild<QLabel*>("recordingError"));
}

// "Show in Files" asks the file manager to show the recording's folder; when
// none answers, a message gives the folder's path and nothing else opens.
TEST_F(CanvasLayoutTest, RecordingInspectorGivesThePathWhenNoFileManagerAnswers)
{
    struct Case {
        const char* name;
        bool fileManagerAnswers;
    };
    for (const Case c : {Case{"a file manager answers", true}, Case{"no file manager answers", false}}) {
        SCOPED_TRACE(c.name);
        test::RecordingFolder folder(1);
        folder.save();
        SessionSummary session;
        session.id = folder.manifest.id;
        session.directory = folder.dir.path();
        std::vector<std::filesystem::path> asked;
        FolderReveal reveal;
        reveal.showItems = [&, answers = c.fileManagerAnswers](const std::filesystem::path& item,
                                                                std::function<void()> notRevealed) {
            asked.push_back(item);
            // The answer comes later, as the bus's does.
            if (!answers)
                QTimer::singleShot(0, [notRevealed] { notRevealed(); });
        };
        RecordingInspector inspector(session, folder.dir.path().parent_path(), reveal);
        bool finished = false;
        QObject::connect(&inspector, &RecordingInspector::loadFinished, [&] { finished = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 10000));
        auto* show = inspector.findChild<QPushButton*>("showInFileManager");
        ASSERT_TRUE(show);
        show->click();
        const std::filesystem::path expected = folder.dir.path().parent_path() / session.id.toString();
        EXPECT_EQ(asked, std::vector<std::filesystem::path>{expected});
        if (c.fileManagerAnswers) {
            QCoreApplication::processEvents();
            EXPECT_FALSE(inspector.findChild<QMessageBox*>("notShownMessage"));
            continue;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return inspector.findChild<QMessageBox*>("notShownMessage"); }, 10000));
        auto* message = inspector.findChild<QMessageBox*>("notShownMessage");
        EXPECT_EQ(message->text(), "No file manager answered");
        EXPECT_TRUE(message->informativeText().endsWith(QString::fromStdString(expected.string())))
            << message->informativeText().toStdString();
        message->close();
    }
}

} // namespace
} // namespace quorva

#include <QProgressBar>
#include <QPushButton>

namespace quorva {
namespace {

class EditorViewTest : public test::GuiTest {};

TEST_F(EditorViewTest, GenerationStartingAndProgressShowWithoutAnOpenGuide)
{
    std::optional<Uuid> generating;
    double progress = 0;
    std::vector<Uuid> asked;
    EditorHost host;
    host.generatingSessionID = [&] { return generating; };
    host.generationProgress = [&] { return progress; };
    host.generationMessage = [] { return std::string("Analyzing the recording\u2026"); };
    host.generateGuide = [&](const Uuid& id) { asked.push_back(id); };
    SessionSummary session;
    session.id = Uuid::random();
    GuideEditorView view(host, session, nullptr);
    EXPECT_EQ(view.state(), GuideEditorView::State::noGuide);
    auto* generate = view.findChild<QPushButton*>("generateGuideButton");
    ASSERT_TRUE(generate);
    generating = Uuid::random(); // another recording is generated
    view.refresh();
    EXPECT_FALSE(generate->isEnabled());
    generating.reset();
    view.refresh();
    QTest::mouseClick(generate, Qt::LeftButton);
    EXPECT_EQ(asked, std::vector<Uuid>{session.id});
    generating = session.id;
    progress = 0.4;
    view.refresh();
    EXPECT_EQ(view.state(), GuideEditorView::State::generating);
    QProgressBar* bar = nullptr;
    for (auto* candidate : view.findChildren<QProgressBar*>())
        if (candidate->isVisibleTo(&view))
            bar = candidate;
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->value(), 400);
    progress = 0.7;
    view.refresh();
    EXPECT_EQ(bar->value(), 700);
}

} // namespace
} // namespace quorva
