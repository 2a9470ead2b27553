// The guide editor as a person uses it: a real window on the X display,
// driven with xdotool (pointer and keys through XTest), checked in
// "guide.json" on disk and in a screenshot of the window. Runs under
// desktop-run; skipped without a display or without xdotool.

#include "annotations/AnnotationTools.h"
#include "document/DocumentFixture.h"
#include "editor/AnnotationCanvasView.h"
#include "editor/FramePickerSheet.h"
#include "editor/GuideEditorBody.h"
#include "editor/GuideEditorView.h"
#include "editor/StepPictureView.h"
#include "look/DesktopAppearance.h"
#include "look/ToggleSwitch.h"
#include "model/SharedJsonCoders.h"

#include "DesktopDriver.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPointer>
#include <QTimer>
#include <QDir>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QUndoStack>
#include <QMenu>
#include <QMessageBox>
#include <QThread>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace quorva {
namespace {

using Kind = UserAnnotation::Kind;

using EditorDesktop = test::DesktopDriver;
using test::waitFor;
using test::xdotool;

TEST_F(EditorDesktop, DrawsMovesResizesTypesUndoesAndRenames)
{
    test::RecordingFolder folder(2, QSize(1200, 750));
    auto first = test::frameStep(0, 0, "Open the settings");
    first.showAnnotations = false;
    folder.guide.steps = {first, test::frameStep(1, 1, "Save")};
    folder.save();
    // The real save timer: the editor's changes reach the disk by themselves.
    auto document = std::make_unique<GuideDocument>(folder.manifest.id, folder.dir.path());

    QMainWindow window;
    window.setObjectName("library");
    window.resize(1400, 900);
    SessionSummary session;
    session.id = folder.manifest.id;
    session.directory = folder.dir.path();
    session.guideTitle = folder.guide.title;
    bool closed = false;
    EditorHost host;
    host.closeEditor = [&] { closed = true; };
    auto* view = new GuideEditorView(host, session, document.get(), &window);
    window.setCentralWidget(view);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_EQ(view->state(), GuideEditorView::State::open);
    GuideEditorBody* body = view->body();
    auto* picture = body->findChild<StepPictureView*>("stepPicture");
    auto* canvas = body->findChild<AnnotationCanvasView*>("annotationCanvas");
    ASSERT_TRUE(picture && canvas);
    ASSERT_TRUE(waitFor([&] { return picture->hasPicture(); })) << "the step picture renders";
    QTest::qWait(200);
    const double w = canvas->width(), h = canvas->height();
    ASSERT_GT(w, 400);
    const auto drawings = [&] { return document->guide().steps[0].userAnnotations; };

    // A box and an arrow.
    click(body->findChild<QToolButton*>("tool-2"));
    drag(canvas, {0.2 * w, 0.2 * h}, {0.4 * w, 0.45 * h});
    ASSERT_TRUE(waitFor([&] { return drawings().size() == 1; }));
    EXPECT_EQ(drawings()[0].kind, Kind::box);
    click(body->findChild<QToolButton*>("tool-1"));
    drag(canvas, {0.6 * w, 0.3 * h}, {0.8 * w, 0.55 * h});
    ASSERT_TRUE(waitFor([&] { return drawings().size() == 2; }));
    EXPECT_EQ(drawings()[1].kind, Kind::arrow);

    // Move the box by its top edge, then resize it by its bottom-right handle.
    QTest::qWait(400);
    const auto boxBefore = drawings()[0];
    drag(canvas, {0.25 * w, 0.2 * h + 2}, {0.25 * w + 60, 0.2 * h + 42});
    ASSERT_TRUE(waitFor([&] { return drawings()[0].points != boxBefore.points; }));
    const auto moved = drawings()[0];
    EXPECT_NEAR((moved.points[0].x - boxBefore.points[0].x) * w, 60, 3);
    EXPECT_NEAR((moved.points[0].y - boxBefore.points[0].y) * h, 40, 3);
    QTest::qWait(400);
    const QPointF corner(moved.points[1].x * w, moved.points[1].y * h);
    drag(canvas, corner, corner + QPointF(50, 30));
    ASSERT_TRUE(waitFor([&] { return drawings()[0].points[1] != moved.points[1]; }));
    const auto resized = drawings()[0];
    EXPECT_NEAR((resized.points[1].x - moved.points[1].x) * w, 50, 3);
    EXPECT_NEAR((resized.points[0].x - moved.points[0].x) * w, 0, 1) << "the other corner stays";

    // A text typed in place.
    click(body->findChild<QToolButton*>("tool-4"));
    click(canvas, QPoint(int(0.3 * w), int(0.8 * h)));
    auto* textEditor = canvas->findChild<QLineEdit*>("inlineTextEditor");
    ASSERT_TRUE(waitFor([&] { return textEditor->isVisible(); }));
    ASSERT_TRUE(xdotool({"type", "--delay", "40", "Hello there"}));
    QTest::qWait(200);
    keys({"Return"});
    ASSERT_TRUE(waitFor([&] { return drawings().size() == 3; }));
    EXPECT_EQ(drawings()[2].text, "Hello there");
    // The text field keeps Ctrl+Z for itself while it is open: the keys go
    // once it has closed (on a busy machine, some time after the text is in).
    ASSERT_TRUE(waitFor([&] { return !textEditor->isVisible() && QApplication::focusWidget() != textEditor; }))
        << "the text field stayed open after Return";

    // Undo and redo from the keyboard.
    keys({"ctrl+z"});
    ASSERT_TRUE(waitFor([&] { return drawings().size() == 2; })) << "Ctrl+Z undoes the text";
    keys({"ctrl+shift+z"});
    ASSERT_TRUE(waitFor([&] { return drawings().size() == 3; })) << "Ctrl+Shift+Z redoes it";
    EXPECT_EQ(body->undoStack()->undoText().toStdString(), "Add Text");

    // Rename.
    click(body->findChild<QToolButton*>("renameButton"));
    keys({"ctrl+a"});
    ASSERT_TRUE(xdotool({"type", "--delay", "30", "Renamed guide"}));
    keys({"Return"});
    ASSERT_TRUE(waitFor([&] { return document->guide().title == "Renamed guide"; }));
    EXPECT_EQ(body->undoStack()->undoText().toStdString(), "Add Text") << "renaming makes no undo step";

    // Saved 0.6 s after the last change.
    const auto stored = [&] {
        return sharedJSONDecoder().read<Guide>(folder.dir / "guide.json");
    };
    ASSERT_TRUE(waitFor([&] { return !document->isDirty(); }, 60000));
    const Guide saved = stored();
    EXPECT_EQ(saved.title, "Renamed guide");
    ASSERT_EQ(saved.steps[0].userAnnotations.size(), 3u);
    EXPECT_EQ(saved.steps[0].userAnnotations[0].kind, Kind::box);
    EXPECT_EQ(saved.steps[0].userAnnotations[0].points, resized.points);
    EXPECT_EQ(saved.steps[0].userAnnotations[1].kind, Kind::arrow);
    EXPECT_EQ(saved.steps[0].userAnnotations[2].text, "Hello there");

    // The screenshot: the window at its size, the box drawn into the step
    // picture where it was drawn on the canvas.
    click(canvas, QPoint(int(0.95 * w), int(0.95 * h))); // clear the selection chrome
    QTest::qWait(800);
    const QImage shot = window.grab().toImage();
    const QString file = QDir(QString::fromLocal8Bit(qgetenv("QUORVA_SCREENSHOT_DIR").isEmpty()
                                                          ? QDir::tempPath().toLocal8Bit()
                                                          : qgetenv("QUORVA_SCREENSHOT_DIR")))
                             .filePath("editor-desktop.png");
    shot.save(file);
    std::cout << "screenshot: " << file.toStdString() << "\n";
    EXPECT_EQ(shot.size(), window.size() * window.devicePixelRatio());
    const QPoint canvasOrigin = canvas->mapTo(&window, QPoint(0, 0));
    const QPoint leftEdge = canvasOrigin + QPoint(int(resized.points[0].x * w + 0.5),
                                                  int((resized.points[0].y + resized.points[1].y) / 2 * h));
    const QColor sky(0x4E, 0xAC, 0xE8);
    int best = 255;
    for (int dx = -2; dx <= 2; ++dx)
        best = std::min(best, test::channelDistance(shot.pixel(leftEdge + QPoint(dx, 0)), sky.rgb()));
    EXPECT_LT(best, 60) << "the rendered box's left edge is where it was drawn";
    // The arrow's shaft, halfway along.
    const auto& arrow = saved.steps[0].userAnnotations[1];
    const QPoint shaft = canvasOrigin + QPoint(int((arrow.points[0].x + arrow.points[1].x) / 2 * w + 0.5),
                                               int((arrow.points[0].y + arrow.points[1].y) / 2 * h + 0.5));
    int nearest = 255;
    for (int dx = -2; dx <= 2; ++dx)
        for (int dy = -2; dy <= 2; ++dy)
            nearest = std::min(nearest, test::channelDistance(shot.pixel(shaft + QPoint(dx, dy)), sky.rgb()));
    EXPECT_LT(nearest, 60) << "the rendered arrow is where it was drawn";
    const QPoint inside = leftEdge + QPoint(int((resized.points[1].x - resized.points[0].x) * w / 2), 0);
    EXPECT_GT(test::channelDistance(shot.pixel(inside), sky.rgb()), 60) << "an outline box: its middle shows the picture";

    // Back to the library.
    click(body->findChild<QToolButton*>("backButton"));
    EXPECT_TRUE(closed);
    // The Edit menu carries Undo and Redo.
    auto* edit = window.menuBar()->findChild<QMenu*>("editMenu");
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->actions().size() >= 2, true);
}

// The Pointer switch of a text drawing, clicked with the pointer in the
// light and in the dark appearance: on, the text gets its tail (a little
// left of and below its point) in "guide.json"; off, the tail goes; the
// switch's track is drawn for each appearance.
TEST_F(EditorDesktop, PointerSwitchGivesATextItsTailInBothAppearances)
{
    struct Look {
        const char* name;
        std::uint32_t scheme; // the settings portal's: 1 dark, 2 light
    };
    for (const Look look : {Look{"light", 2}, Look{"dark", 1}}) {
        SCOPED_TRACE(look.name);
        DesktopAppearance::instance().setColorScheme(look.scheme);
        const bool dark = look.scheme == 1;
        ASSERT_EQ(DesktopAppearance::instance().dark(), dark);
        test::RecordingFolder folder(1, QSize(1200, 750));
        auto step = test::frameStep(0, 0, "Open the settings");
        step.showAnnotations = false;
        folder.guide.steps = {step};
        folder.save();
        auto document = std::make_unique<GuideDocument>(folder.manifest.id, folder.dir.path());
        QMainWindow window;
        window.resize(1400, 900);
        SessionSummary session;
        session.id = folder.manifest.id;
        session.directory = folder.dir.path();
        session.guideTitle = folder.guide.title;
        EditorHost host;
        host.closeEditor = [] {};
        auto* view = new GuideEditorView(host, session, document.get(), &window);
        window.setCentralWidget(view);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        GuideEditorBody* body = view->body();
        auto* picture = body->findChild<StepPictureView*>("stepPicture");
        auto* canvas = body->findChild<AnnotationCanvasView*>("annotationCanvas");
        ASSERT_TRUE(picture && canvas);
        ASSERT_TRUE(waitFor([&] { return picture->hasPicture(); }));
        QTest::qWait(200);

        // A text typed in place; it stays selected, and the inspector shows its rows.
        click(body->findChild<QToolButton*>("tool-4"));
        click(canvas, QPoint(int(0.3 * canvas->width()), int(0.6 * canvas->height())));
        auto* textEditor = canvas->findChild<QLineEdit*>("inlineTextEditor");
        ASSERT_TRUE(waitFor([&] { return textEditor->isVisible(); }));
        ASSERT_TRUE(xdotool({"type", "--delay", "40", "Look here"}));
        QTest::qWait(200);
        keys({"Return"});
        const auto drawing = [&] { return document->guide().steps[0].userAnnotations; };
        ASSERT_TRUE(waitFor([&] { return drawing().size() == 1 && !textEditor->isVisible(); }));
        auto* row = body->findChild<QWidget*>("pointerRow");
        auto* pointer = body->findChild<ToggleSwitch*>("pointerSwitch");
        ASSERT_TRUE(row && pointer);
        ASSERT_TRUE(waitFor([&] { return pointer->isVisible(); })) << "no Pointer row for the selected text";
        EXPECT_EQ(pointer->accessibleName(), "Pointer");
        EXPECT_FALSE(pointer->isChecked());
        EXPECT_EQ(row->toolTip(), "A tail that points at something. Drag its round handle on the screenshot to aim it.");
        const QImage off = pointer->grab().toImage();
        const QRectF track = pointer->trackRect();
        const int offTrack =
            QColor(off.pixel((QPointF(track.right() - 4, track.center().y()) * off.devicePixelRatio()).toPoint()))
                .lightness();
        if (dark)
            EXPECT_LT(offTrack, 110);
        else
            EXPECT_GT(offTrack, 170);

        click(pointer);
        ASSERT_TRUE(waitFor([&] { return drawing()[0].tail.has_value(); })) << "the switch gave no tail";
        EXPECT_TRUE(pointer->isChecked());
        const NormalizedPoint at = drawing()[0].points[0];
        EXPECT_NEAR(drawing()[0].tail->x, std::max(0.0, at.x - 0.04), 1e-9);
        EXPECT_NEAR(drawing()[0].tail->y, std::min(1.0, at.y + 0.06), 1e-9);
        EXPECT_EQ(body->undoStack()->undoText().toStdString(), "Pointer");
        ASSERT_TRUE(waitFor([&] { return !document->isDirty(); }));
        const Guide on = sharedJSONDecoder().read<Guide>(folder.dir / "guide.json");
        ASSERT_EQ(on.steps[0].userAnnotations.size(), 1u);
        EXPECT_EQ(on.steps[0].userAnnotations[0].tail, drawing()[0].tail);
        const QByteArray shots = qgetenv("QUORVA_SCREENSHOT_DIR");
        window.grab().save(QDir(shots.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(shots))
                               .filePath(QString("editor-pointer-switch-%1.png").arg(look.name)));

        click(pointer);
        ASSERT_TRUE(waitFor([&] { return !drawing()[0].tail.has_value(); })) << "the switch left the tail";
        EXPECT_FALSE(pointer->isChecked());
        ASSERT_TRUE(waitFor([&] { return !document->isDirty(); }));
        EXPECT_FALSE(sharedJSONDecoder().read<Guide>(folder.dir / "guide.json").steps[0].userAnnotations[0].tail);
    }
    DesktopAppearance::instance().setColorScheme(std::nullopt);
}

// The Add step menu answers the keyboard as well as the pointer: Down to
// the first row that can be taken, Return to take it.
TEST_F(EditorDesktop, AddStepMenuRowsAreTakenWithTheKeyboard)
{
    test::RecordingFolder folder(2, QSize(800, 500));
    folder.guide.steps = {test::frameStep(0, 0, "Open the settings")};
    folder.save();
    auto document = std::make_unique<GuideDocument>(folder.manifest.id, folder.dir.path());
    QMainWindow window;
    window.resize(1200, 800);
    SessionSummary session;
    session.id = folder.manifest.id;
    session.directory = folder.dir.path();
    session.guideTitle = folder.guide.title;
    EditorHost host; // no new shot can be captured: the first row is faded
    auto* view = new GuideEditorView(host, session, document.get(), &window);
    window.setCentralWidget(view);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* add = view->body()->findChild<QPushButton*>("addStepButton");
    ASSERT_TRUE(add);

    // The menu and the dialog it opens may run loops of their own: keys and
    // checks come from a timer. The keys go once the menu is up, not before.
    QString opened;
    bool keysSent = false;
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* menu = view->body()->findChild<QMenu*>("addStepMenu");
        if (!keysSent && menu && menu->isVisible() && QApplication::activePopupWidget() == menu) {
            keysSent = true;
            QProcess::startDetached("xdotool", {"key", "Down", "Return"});
        }
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()); dialog && dialog->isVisible()) {
            opened = dialog->windowTitle();
            dialog->reject();
        }
    });
    watch.start();
    click(add);
    EXPECT_TRUE(waitFor([&] { return !opened.isEmpty(); }, 60000)) << "Return on a row took nothing";
    EXPECT_EQ(opened.toStdString(), "Add from recorded frames");
    watch.stop();
}

// The editor's sheets and menus open without a loop of their own: the editor
// may be rebuilt under them (a new shot merged, a guide regenerated) and then
// they go with it; while the editor lives, their answer still applies.
enum class Sheet { preview, framePicker, details, regenerate, addStepMenu, copyMenu };

std::string sheetName(Sheet sheet)
{
    switch (sheet) {
    case Sheet::preview: return "Preview";
    case Sheet::framePicker: return "FramePicker";
    case Sheet::details: return "RecordingDetails";
    case Sheet::regenerate: return "RegenerateQuestion";
    case Sheet::addStepMenu: return "AddStepMenu";
    case Sheet::copyMenu: return "CopyMenu";
    }
    return "unknown";
}

void PrintTo(Sheet sheet, std::ostream* out)
{
    *out << sheetName(sheet);
}

class EditorSheets : public test::DesktopDriver, public ::testing::WithParamInterface<Sheet> {
protected:
    void SetUp() override
    {
        test::DesktopDriver::SetUp();
        if (IsSkipped())
            return;
        folder.guide.steps = {test::frameStep(0, 0, "Open the settings")};
        folder.save();
        session.id = folder.manifest.id;
        session.directory = folder.dir.path();
        session.guideTitle = folder.guide.title;
        host.generateGuide = [this](const Uuid& id) { regenerated.push_back(id); };
        host.copyMarkdownText = [this](GuideDocument&) { ++copied; };
        window.resize(1300, 850);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 60000));
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 60000));
        // Any loop started inside the editor is counted and ended at once,
        // so a sheet that waits in one shows as a failure, not a hang.
        watch.setInterval(30);
        const int testLevel = QThread::currentThread()->loopLevel();
        QObject::connect(&watch, &QTimer::timeout, [this, testLevel] {
            if (QThread::currentThread()->loopLevel() <= testLevel)
                return;
            ++nestedLoops;
            if (auto* popup = QApplication::activePopupWidget())
                popup->close();
            else if (auto* modal = QApplication::activeModalWidget())
                modal->close();
        });
        watch.start();
        openEditor();
    }

    void TearDown() override
    {
        watch.stop();
        delete view.data();
        document.reset();
    }

    void openEditor()
    {
        document = std::make_unique<GuideDocument>(folder.manifest.id, folder.dir.path());
        view = new GuideEditorView(host, session, document.get(), &window);
        window.setCentralWidget(view);
        ASSERT_TRUE(waitFor([&] { return view->body() && view->body()->isVisible(); }));
        // The window manager has placed the window: the pointer goes where the buttons are.
        QPoint placed(-100000, -100000);
        ASSERT_TRUE(waitFor([&] {
            const QPoint now = window.mapToGlobal(QPoint(0, 0));
            const bool still = now == placed;
            placed = now;
            if (!still)
                QTest::qWait(300);
            return still;
        }));
    }

    // Opens the sheet as a person does and returns it once it shows.
    QWidget* openSheet()
    {
        GuideEditorBody* body = view->body();
        const auto moreAction = [&](const QString& text) {
            for (auto* action : body->findChild<QToolButton*>("moreButton")->menu()->actions())
                if (action->text() == text)
                    return action;
            return static_cast<QAction*>(nullptr);
        };
        QString name;
        switch (GetParam()) {
        case Sheet::preview:
            click(body->findChild<QToolButton*>("previewButton"));
            name = "previewSheet";
            break;
        case Sheet::framePicker: {
            click(body->findChild<QPushButton*>("addStepButton"));
            QMenu* menu = nullptr;
            if (!waitFor([&] { return (menu = body->findChild<QMenu*>("addStepMenu")) && menu->isVisible(); }))
                return nullptr;
            QWidget* row = nullptr;
            for (auto* candidate : menu->findChildren<QWidget*>())
                if (candidate->accessibleName() == "Add from recorded frames")
                    row = candidate;
            click(row);
            name = "framePickerSheet";
            break;
        }
        case Sheet::details:
            moreAction(QString::fromUtf8("Recording Details\u2026"))->trigger();
            name = "detailsSheet";
            break;
        case Sheet::regenerate:
            moreAction(QString::fromUtf8("Regenerate Guide\u2026"))->trigger();
            name = "confirmRegenerate";
            break;
        case Sheet::addStepMenu:
            click(body->findChild<QPushButton*>("addStepButton"));
            name = "addStepMenu";
            break;
        case Sheet::copyMenu: {
            auto* copy = body->findChild<QToolButton*>("copyForMarkdown");
            const QPoint at = copy->mapToGlobal(copy->rect().center());
            xdotool({"mousemove", "--sync", test::num(at.x()), test::num(at.y()), "click", "3"});
            name = "copyMenu";
            break;
        }
        }
        QWidget* sheet = nullptr;
        waitFor([&] { return (sheet = body->findChild<QWidget*>(name)) && sheet->isVisible(); });
        return sheet;
    }

    test::RecordingFolder folder{2, QSize(800, 500)};
    SessionSummary session;
    EditorHost host;
    std::vector<Uuid> regenerated;
    int copied = 0;
    QMainWindow window;
    std::unique_ptr<GuideDocument> document;
    QPointer<GuideEditorView> view;
    QTimer watch;
    int nestedLoops = 0;
};

TEST_P(EditorSheets, OpenWithoutWaitingAndGoWithARebuiltEditor)
{
    QPointer<QWidget> sheet = openSheet();
    EXPECT_EQ(nestedLoops, 0) << "the sheet ran a loop of its own inside the editor";
    ASSERT_TRUE(sheet) << "the sheet shows";

    // The open guide changes underneath: the old document and editor go, as
    // the application shell replaces them, and a new editor opens.
    document.reset();
    view->deleteLater();
    ASSERT_TRUE(waitFor([&] { return view.isNull(); }));
    EXPECT_TRUE(sheet.isNull()) << "the sheet went with its editor";
    openEditor();
    EXPECT_EQ(view->state(), GuideEditorView::State::open) << "the new editor shows the guide";
    EXPECT_EQ(nestedLoops, 0);
    EXPECT_TRUE(regenerated.empty());
    EXPECT_EQ(copied, 0);
}

TEST_P(EditorSheets, AnswerAppliesWhileTheEditorLives)
{
    QPointer<QWidget> sheet = openSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(nestedLoops, 0);
    const auto pressMenuRow = [&](const QString& text) {
        auto* menu = qobject_cast<QMenu*>(sheet.data());
        for (auto* action : menu->actions()) {
            if (action->text() == text) {
                click(menu, menu->actionGeometry(action).center());
                return;
            }
            for (auto* widget : menu->findChildren<QWidget*>())
                if (widget->accessibleName() == text) {
                    click(widget);
                    return;
                }
        }
        ADD_FAILURE() << "no row " << text.toStdString();
    };
    switch (GetParam()) {
    case Sheet::preview:
    case Sheet::details:
        click(sheet->findChild<QDialogButtonBox*>()->buttons().front());
        break;
    case Sheet::framePicker: {
        auto* picker = qobject_cast<FramePickerSheet*>(sheet.data());
        picker->toggle(1);
        picker->add();
        ASSERT_EQ(document->guide().steps.size(), 2u) << "the picked frame is a step";
        EXPECT_TRUE(document->guide().steps[1].source && document->guide().steps[1].source->asFrame());
        break;
    }
    case Sheet::regenerate:
        click(sheet->findChild<QPushButton*>("regenerateButton"));
        ASSERT_TRUE(waitFor([&] { return !regenerated.empty(); }));
        EXPECT_EQ(regenerated, std::vector<Uuid>{session.id});
        break;
    case Sheet::addStepMenu:
        pressMenuRow("Add result screenshot");
        ASSERT_TRUE(waitFor([&] { return document->guide().steps.size() == 2; })) << "the result step is added";
        EXPECT_EQ(document->guide().steps.back().kind, StepKind::result);
        break;
    case Sheet::copyMenu:
        pressMenuRow("Copy Markdown (text only)");
        EXPECT_TRUE(waitFor([&] { return copied == 1; }));
        break;
    }
    EXPECT_TRUE(waitFor([&] { return sheet.isNull(); })) << "the sheet closes and goes";
    EXPECT_EQ(nestedLoops, 0);
}

INSTANTIATE_TEST_SUITE_P(Each, EditorSheets,
                         ::testing::Values(Sheet::preview, Sheet::framePicker, Sheet::details, Sheet::regenerate,
                                           Sheet::addStepMenu, Sheet::copyMenu),
                         [](const ::testing::TestParamInfo<Sheet>& info) { return sheetName(info.param); });

} // namespace
} // namespace quorva
