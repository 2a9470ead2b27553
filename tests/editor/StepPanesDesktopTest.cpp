// The step panes as a person uses them, on the X display with xdotool:
// reorder by drag in the rail, a title typed in the stage, the zoom by
// slider drag and by keyboard with their undo, another frame from the frame
// dialog, and "Find & hide" on a frame that shows an e-mail address. Each
// result is checked in "guide.json" on disk; a screenshot of the editor with
// its three panes is kept and checked for layout.

#include "document/GuideDocument.h"
#include "model/WorkPool.h"
#include "editor/FrameDialog.h"
#include "editor/FramePickerSheet.h"
#include "editor/FrameTile.h"
#include "editor/TilePictureLoader.h"
#include "editor/GuideEditorBody.h"
#include "editor/GuideEditorView.h"
#include "editor/GuidePreview.h"
#include "editor/HiddenAreasPopover.h"
#include "look/ToggleSwitch.h"
#include "editor/AnnotationCanvasView.h"
#include "editor/StepInspector.h"
#include "editor/MagnifierLens.h"
#include "editor/StepPictureView.h"
#include "editor/StepStage.h"
#include "editor/StepsRail.h"
#include "model/SharedJsonCoders.h"
#include "model/UserDefaults.h"
#include "look/DesktopAppearance.h"

#include "DesktopDriver.h"
#include "PaneFixture.h"

#include <QApplication>
#include <QAbstractButton>
#include <QDir>
#include <QDialog>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QProcess>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QThreadPool>
#include <QWindow>
#include <QSlider>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>

#include <algorithm>
#include <iostream>

namespace quorva {
namespace {

using test::waitFor;
using test::xdotool;

class StepPanesDesktop : public test::DesktopDriver {};

QDir shotDir()
{
    return QDir(qEnvironmentVariableIsEmpty("QUORVA_SCREENSHOT_DIR") ? QDir::tempPath()
                                                                      : qEnvironmentVariable("QUORVA_SCREENSHOT_DIR"));
}

TEST_F(StepPanesDesktop, ReorderTitleZoomFrameAndFindAndHide)
{
    UserDefaults::standard().setBool("editor.background", true);
    UserDefaults::standard().setBool("editor.magnifier", false);
    test::RecordingFolder folder(5, QSize(1000, 600));
    test::makeLoadable(folder, 4);
    folder.guide.steps = {test::frameStep(0, 0.0, "First"), test::frameStep(1, 1.0, "Second"),
                          test::frameStep(4, 4.0, "Sign in")};
    folder.save();
    auto document = std::make_unique<GuideDocument>(folder.manifest.id, folder.dir.path());
    const auto stored = [&] { return sharedJSONDecoder().read<Guide>(folder.dir / "guide.json"); };
    const auto savedNow = [&] { return waitFor([&] { return !document->isDirty(); }, 60000); };

    QMainWindow window;
    window.setObjectName("library");
    window.resize(1400, 900);
    SessionSummary session;
    session.id = folder.manifest.id;
    session.directory = folder.dir.path();
    auto* view = new GuideEditorView(EditorHost{}, session, document.get(), &window);
    window.setCentralWidget(view);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    GuideEditorBody* body = view->body();
    ASSERT_TRUE(body);
    QUndoStack* undo = body->undoStack();
    StepsRail* rail = body->rail();
    StepStage* stage = body->stage();
    StepInspector* inspector = body->inspector();
    ASSERT_TRUE(waitFor([&] { return stage->picture() && stage->picture()->hasPicture(); }));

    // 1. Drag the first row onto the second: one "Reorder Steps" step.
    auto rows = rail->findChildren<QWidget*>("railRow");
    std::sort(rows.begin(), rows.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    ASSERT_EQ(rows.size(), 3);
    drag(rows[0], rows[0]->rect().center(), rows[0]->rect().center() + QPoint(0, rows[1]->y() - rows[0]->y()), 8);
    ASSERT_TRUE(savedNow());
    {
        const Guide saved = stored();
        ASSERT_EQ(saved.steps.size(), 3u);
        EXPECT_EQ(saved.steps[0].title, "Second");
        EXPECT_EQ(saved.steps[1].title, "First");
    }
    EXPECT_EQ(undo->count(), 1);
    EXPECT_EQ(undo->undoText(), "Reorder Steps");
    EXPECT_FALSE(rail->drag().dragging()) << "the dragged row is drawn as usual again";
    const Uuid first = document->guide().steps[1].id;
    EXPECT_EQ(document->selectedStepID(), first) << "the pressed row is selected";

    // 2. A new title typed in the stage: stored, no undo step.
    auto* title = stage->findChild<QWidget*>("stageTitle");
    click(title);
    keys({"ctrl+a"});
    ASSERT_TRUE(xdotool({"type", "--delay", "30", "Open the menu"}));
    keys({"Return"});
    ASSERT_TRUE(savedNow());
    EXPECT_EQ(stored().steps[1].title, "Open the menu");
    EXPECT_EQ(undo->count(), 1) << "typing makes no undo step";

    // 3. Zoom on, a slider drag (one "Zoom"), a key press (its own "Zoom"),
    // then Ctrl+Z undoes each in turn.
    auto* zoomSwitch = inspector->findChild<QAbstractButton*>("zoomSwitch");
    auto* slider = inspector->findChild<QSlider*>("zoomSlider");
    inspector->ensureWidgetVisible(zoomSwitch);
    QTest::qWait(100);
    click(zoomSwitch);
    ASSERT_TRUE(waitFor([&] { return document->guide().steps[1].zoom == 1.5; }));
    EXPECT_EQ(undo->undoText(), "Zoom On");
    inspector->ensureWidgetVisible(slider);
    QTest::qWait(200);
    const auto handleAt = [&](double value) {
        const double fraction = (value - 1.0) / 3.0;
        const int span = slider->width() - 16;
        return QPoint(8 + int(fraction * span), slider->height() / 2);
    };
    drag(slider, handleAt(1.5), handleAt(2.5), 8);
    ASSERT_TRUE(savedNow());
    const double dragged = stored().steps[1].zoom.value_or(0);
    EXPECT_GT(dragged, 1.9);
    EXPECT_EQ(undo->count(), 3);
    EXPECT_EQ(undo->undoText(), "Zoom");
    keys({"Right"});
    ASSERT_TRUE(waitFor([&] { return document->guide().steps[1].zoom > dragged + 0.05; }));
    EXPECT_EQ(undo->count(), 4) << "a key press is a zoom step of its own";
    EXPECT_EQ(undo->undoText(), "Zoom");
    keys({"ctrl+z"});
    ASSERT_TRUE(savedNow());
    EXPECT_NEAR(stored().steps[1].zoom.value_or(0), dragged, 1e-9) << "undo takes back the key press";
    keys({"ctrl+z"});
    ASSERT_TRUE(savedNow());
    EXPECT_EQ(stored().steps[1].zoom, 1.5) << "undo takes back the whole drag";
    // The − and + beside the slider are buttons: half a step of magnification each, one undo step each.
    auto* zoomIn = inspector->findChild<QToolButton*>("zoomIn");
    auto* zoomOut = inspector->findChild<QToolButton*>("zoomOut");
    ASSERT_TRUE(zoomIn && zoomOut) << "the zoom's signs are buttons";
    EXPECT_EQ(zoomIn->accessibleName(), "Zoom in");
    EXPECT_EQ(zoomOut->accessibleName(), "Zoom out");
    const int before = undo->index();
    click(zoomIn);
    ASSERT_TRUE(savedNow());
    EXPECT_EQ(stored().steps[1].zoom, 2.0);
    click(zoomOut);
    click(zoomOut);
    ASSERT_TRUE(savedNow());
    EXPECT_EQ(stored().steps[1].zoom, 1.0);
    EXPECT_EQ(undo->index(), before + 3);
    EXPECT_EQ(undo->undoText(), "Zoom");
    keys({"ctrl+z"});
    keys({"ctrl+z"});
    ASSERT_TRUE(savedNow());
    EXPECT_EQ(stored().steps[1].zoom, 2.0);
    keys({"ctrl+z"});
    ASSERT_TRUE(savedNow());
    EXPECT_EQ(stored().steps[1].zoom, 1.5);

    // 4. Another frame from the frame dialog.
    auto* change = inspector->findChild<QPushButton*>("changeFrame");
    inspector->ensureWidgetVisible(change);
    QTest::qWait(100);
    click(change);
    FrameDialog* dialog = nullptr;
    ASSERT_TRUE(waitFor([&] { return (dialog = window.findChild<FrameDialog*>("frameDialog")) && dialog->isVisible(); }));
    QTest::qWait(300);
    // The frames from before the first step to just after the next one (at 1 s).
    EXPECT_FALSE(dialog->findChild<QWidget*>("frameCell-2"));
    auto* cell = dialog->findChild<QWidget*>("frameCell-1");
    ASSERT_TRUE(cell);
    click(cell);
    EXPECT_EQ(dialog->picked(), 1);
    dialog->grab().save(shotDir().filePath("frame-dialog.png"));
    click(dialog->findChild<QPushButton*>("useThisFrame"));
    ASSERT_TRUE(savedNow());
    EXPECT_EQ(stored().steps[1].frameIndex, 1);
    EXPECT_EQ(undo->undoText(), "Choose Frame");

    // The palette dialog opens from the plus tile and Escape closes it unchanged.
    auto* plus = inspector->findChild<QToolButton*>("manageBackgroundColors");
    inspector->ensureWidgetVisible(plus);
    QTest::qWait(100);
    click(plus);
    QDialog* palette = nullptr;
    ASSERT_TRUE(waitFor([&] { return (palette = window.findChild<QDialog*>("backgroundPaletteDialog")) && palette->isVisible(); }));
    QTest::qWait(200);
    palette->grab().save(shotDir().filePath("palette-dialog.png"));
    keys({"Escape"});
    ASSERT_TRUE(waitFor([&] { return !window.findChild<QDialog*>("backgroundPaletteDialog"); }));
    EXPECT_EQ(UserDefaults::standard().string("editor.backgroundPalette").value_or(""), "");

    // 5. "Find & hide" on the step whose frame shows an e-mail address.
    click(rows[2]);
    ASSERT_TRUE(waitFor([&] { return document->selectedStepID() == document->guide().steps[2].id; }));
    auto* find = inspector->findChild<QPushButton*>("findAndHide");
    inspector->ensureWidgetVisible(find);
    QTest::qWait(200);
    click(find);
    ASSERT_TRUE(waitFor([&] { return !inspector->isScanning(); }, 30000));
    ASSERT_TRUE(savedNow());
    {
        const Step signIn = stored().steps[2];
        ASSERT_FALSE(signIn.userAnnotations.empty()) << inspector->scanNote().toStdString();
        EXPECT_EQ(signIn.userAnnotations[0].kind, UserAnnotation::Kind::redact);
        EXPECT_EQ(signIn.userAnnotations[0].autoHidden, "email");
        EXPECT_TRUE(signIn.showRedactions);
        // Over the address, drawn at x 200…430 and y 58…84 of the 1000 x 600 frame.
        const auto& p = signIn.userAnnotations[0].points;
        ASSERT_EQ(p.size(), 2u);
        EXPECT_LT(std::min(p[0].x, p[1].x), 0.22);
        EXPECT_GT(std::max(p[0].x, p[1].x), 0.40);
        EXPECT_LT(std::min(p[0].y, p[1].y), 0.12);
    }
    EXPECT_EQ(undo->undoText(), "Hide Sensitive Info");
    EXPECT_TRUE(inspector->findChild<QPushButton*>("hiddenCount")->isVisible());

    // The magnifier is an application-wide setting: no undo step. The zoom
    // of this step shows its navigator.
    const int steps = undo->count();
    auto* magnifier = inspector->findChild<QAbstractButton*>("magnifierSwitch");
    inspector->ensureWidgetVisible(magnifier);
    QTest::qWait(100);
    click(magnifier);
    ASSERT_TRUE(waitFor([&] { return stage->lens() && stage->lens()->isVisible(); }));
    EXPECT_EQ(UserDefaults::standard().boolValue("editor.magnifier"), true);
    EXPECT_EQ(undo->count(), steps);
    auto* zoomOn = inspector->findChild<QAbstractButton*>("zoomSwitch");
    inspector->ensureWidgetVisible(zoomOn);
    QTest::qWait(100);
    click(zoomOn);
    ASSERT_TRUE(waitFor([&] { return inspector->findChild<QWidget*>("zoomNavigator")->isVisible(); }));
    inspector->verticalScrollBar()->setValue(inspector->verticalScrollBar()->maximum());

    // The lens dragged past the bottom right corner of the zoomed picture
    // stops on its edge and stays (it used to vanish there).
    QTest::qWait(300);
    for (const QPoint beyond : {QPoint(40, 40), QPoint(40, 0), QPoint(0, 40)}) {
        MagnifierLens* lens = stage->lens();
        ASSERT_TRUE(lens);
        QWidget* picture = stage->picture();
        const QPoint corner = lens->mapFromGlobal(picture->mapToGlobal(QPoint(picture->width(), picture->height())));
        const QPoint to = beyond.x() && beyond.y() ? corner + beyond
                          : beyond.x()              ? QPoint(corner.x() + beyond.x(), lens->height() / 2)
                                                    : QPoint(lens->width() / 2, corner.y() + beyond.y());
        drag(lens, lens->rect().center(), to);
        QTest::qWait(300);
        ASSERT_TRUE(stage->lens() && stage->lens()->isVisible())
            << "the lens went after a drag to " << beyond.x() << "," << beyond.y();
        ASSERT_TRUE(savedNow());
        const Guide onDisk = stored();
        const auto shown = std::find_if(onDisk.steps.begin(), onDisk.steps.end(),
                                        [&](const Step& s) { return s.id == document->selectedStepID(); });
        ASSERT_NE(shown, onDisk.steps.end());
        EXPECT_TRUE(shown->lensCenter.has_value()) << "the lens's place is stored";
    }

    // The editor with its three panes.
    QTest::qWait(600);
    const QImage shot = window.grab().toImage();
    const QString file = shotDir().filePath("step-panes-desktop.png");
    shot.save(file);
    std::cout << "screenshot: " << file.toStdString() << "\n";
    EXPECT_EQ(rail->width(), 268);
    EXPECT_EQ(inspector->width(), 288);
    const QRect railBox(rail->mapTo(&window, QPoint()), rail->size());
    const QRect stageBox(stage->mapTo(&window, QPoint()), stage->size());
    const QRect inspectorBox(inspector->mapTo(&window, QPoint()), inspector->size());
    EXPECT_LE(railBox.right(), stageBox.left());
    EXPECT_LE(stageBox.right(), inspectorBox.left());
    EXPECT_GT(stageBox.width(), 600);
    const QRect pictureBox(stage->picture()->mapTo(&window, QPoint()), stage->picture()->size());
    EXPECT_TRUE(stageBox.contains(pictureBox)) << "the picture lies inside the stage";
    UserDefaults::standard().setBool("editor.magnifier", false);
    // The backdrop shows around the picture (lavender, not the stage grey).
    const QColor around = shot.pixelColor(pictureBox.left() - 20, pictureBox.center().y());
    EXPECT_GT(around.blue(), around.green()) << "lavender backdrop left of the picture";

    // The Delete key asks first; Return confirms; one "Delete Step".
    keys({"Delete"});
    QDialog* confirm = nullptr;
    ASSERT_TRUE(waitFor([&] { return (confirm = window.findChild<QDialog*>("deleteStepDialog")) && confirm->isVisible(); }));
    EXPECT_TRUE(confirm->findChild<QLabel*>("deleteStepMessage")->text().startsWith(QString::fromUtf8("\u201CSign in\u201D")));
    keys({"Return"});
    ASSERT_TRUE(savedNow());
    EXPECT_EQ(stored().steps.size(), 2u);
    EXPECT_EQ(undo->undoText(), "Delete Step");
    EXPECT_EQ(document->selectedStepID(), document->guide().steps[1].id) << "the new last step";
}

// Everything over the stage's picture is cut to its rounded corners: the
// selected drawing's handles at the top-left corner, and the magnifier lens
// moved onto that corner, which draws from a render of its own. The privacy
// row is a count badge whose list hangs beside it (the badge closes it
// again) and a switch; the show rows are switches. Checked on screen and in
// "guide.json".
// Tab in a step's title (the stage's and the inspector's) moves the focus on:
// a tab character would reach guide.md and the page's picture texts.
TEST_F(StepPanesDesktop, TabInTheTitleFieldsMovesTheFocusAndTypesNoTab)
{
    test::RecordingFolder folder(3, QSize(1000, 600));
    test::makeLoadable(folder, 2);
    folder.guide.steps = {test::frameStep(0, 0.0, "First"), test::frameStep(1, 1.0, "Second")};
    folder.save();
    auto document = std::make_unique<GuideDocument>(folder.manifest.id, folder.dir.path());
    const auto stored = [&] { return sharedJSONDecoder().read<Guide>(folder.dir / "guide.json"); };

    QMainWindow window;
    window.setObjectName("library");
    window.resize(1400, 900);
    SessionSummary session;
    session.id = folder.manifest.id;
    session.directory = folder.dir.path();
    auto* view = new GuideEditorView(EditorHost{}, session, document.get(), &window);
    window.setCentralWidget(view);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    GuideEditorBody* body = view->body();
    ASSERT_TRUE(body);
    StepStage* stage = body->stage();
    StepInspector* inspector = body->inspector();
    ASSERT_TRUE(waitFor([&] { return stage->picture() && stage->picture()->hasPicture(); }));
    const Uuid first = document->guide().steps[0].id;
    ASSERT_EQ(document->selectedStepID(), first);

    auto* stageTitle = stage->findChild<QWidget*>("stageTitle");
    click(stageTitle);
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == stageTitle; }));
    keys({"ctrl+a"});
    ASSERT_TRUE(xdotool({"type", "--delay", "30", "Open"}));
    keys({"Tab"});
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() != stageTitle; }));
    ASSERT_TRUE(waitFor([&] { return document->guide().steps[0].title == "Open"; }))
        << document->guide().steps[0].title;

    auto* inspectorTitle = inspector->findChild<QWidget*>("inspectorTitle");
    ASSERT_TRUE(inspectorTitle);
    inspector->ensureWidgetVisible(inspectorTitle);
    QTest::qWait(100);
    click(inspectorTitle);
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == inspectorTitle; }));
    keys({"ctrl+a"});
    ASSERT_TRUE(xdotool({"type", "--delay", "30", "Menu"}));
    keys({"Tab"});
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() != inspectorTitle; }));
    ASSERT_TRUE(waitFor([&] { return document->guide().steps[0].title == "Menu"; }))
        << document->guide().steps[0].title;
    ASSERT_TRUE(waitFor([&] { return !document->isDirty(); }));
    for (const Step& step : stored().steps) {
        EXPECT_EQ(step.title.find('\t'), std::string::npos) << step.title;
        EXPECT_EQ(step.detail.find('\t'), std::string::npos) << step.detail;
    }
    EXPECT_EQ(stored().steps[0].title, "Menu");
}

TEST_F(StepPanesDesktop, StageCutsOverlaysToCornersAndPrivacyRowIsBadgeListAndSwitch)
{
    UserDefaults::standard().setBool("editor.background", true);
    UserDefaults::standard().setString("editor.backgroundStyle", "lavender");
    UserDefaults::standard().setBool("editor.magnifier", false);
    test::RecordingFolder folder(2, QSize(1000, 600));
    test::makeLoadable(folder, std::nullopt);
    Step step = test::frameStep(0, 0.0, "Corners");
    const auto area = [](std::optional<std::string> hidden, double x) {
        UserAnnotation a;
        a.kind = UserAnnotation::Kind::redact;
        a.points = {{x, 0.5}, {x + 0.1, 0.6}};
        a.autoHidden = std::move(hidden);
        return a;
    };
    UserAnnotation box;
    box.kind = UserAnnotation::Kind::box;
    box.points = {{0.0, 0.0}, {0.3, 0.3}};
    step.userAnnotations = {box, area("email", 0.4), area("email", 0.55), area(std::nullopt, 0.7)};
    step.showRedactions = true;
    step.lensCenter = NormalizedPoint{0.0, 0.0};
    folder.guide.steps = {step, test::frameStep(1, 1.0, "Other")};
    folder.save();
    auto document = std::make_unique<GuideDocument>(folder.manifest.id, folder.dir.path());
    const auto stored = [&] { return sharedJSONDecoder().read<Guide>(folder.dir / "guide.json"); };
    const auto savedNow = [&] { return waitFor([&] { return !document->isDirty(); }, 60000); };

    QMainWindow window;
    window.resize(1400, 900);
    SessionSummary session;
    session.id = folder.manifest.id;
    session.directory = folder.dir.path();
    auto* view = new GuideEditorView(EditorHost{}, session, document.get(), &window);
    window.setCentralWidget(view);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    GuideEditorBody* body = view->body();
    ASSERT_TRUE(body);
    StepStage* stage = body->stage();
    StepInspector* inspector = body->inspector();
    QUndoStack* undo = body->undoStack();
    ASSERT_TRUE(waitFor([&] { return stage->picture() && stage->picture()->hasPicture(); }));
    StepPictureView* picture = stage->picture();
    const auto cornerPixel = [&](const QImage& shot) {
        const QRectF r = picture->pictureRect();
        const QPoint corner = picture->mapTo(&window, r.topLeft().toPoint()) + QPoint(1, 1);
        return shot.pixelColor(corner);
    };
    const auto isBackdrop = [](QColor c) { return c.blue() > c.green() + 8; }; // lavender, not the grey frame

    // The show rows and the privacy row are switches.
    for (const char* name : {"showHighlight", "showStepLabel", "hideSensitiveInfo", "screenshotOnBackground",
                             "zoomSwitch", "magnifierSwitch"})
        EXPECT_TRUE(inspector->findChild<ToggleSwitch*>(name)) << name;

    // 1. The selected box at the top-left corner: its corner handle is cut
    // where the picture rounds off.
    body->tools()->setSelection(AnnotationSelection{step.id, box.id});
    QTest::qWait(400);
    {
        const QImage shot = window.grab().toImage();
        shot.save(shotDir().filePath("stage-corner-handles.png"));
        const QRectF r = picture->pictureRect();
        // The handle in the middle of the box's top edge shows (white) inside the picture.
        const QColor handle =
            shot.pixelColor(picture->mapTo(&window, r.topLeft().toPoint()) + QPoint(int(0.15 * r.width()), 1));
        EXPECT_TRUE(handle.red() > 250 && handle.green() > 250 && handle.blue() > 250)
            << "the selection shows: " << handle.name().toStdString();
        EXPECT_TRUE(isBackdrop(cornerPixel(shot)))
            << "past the rounded corner the backdrop shows, not the handle: " << cornerPixel(shot).name().toStdString();
    }
    body->tools()->setSelection(std::nullopt);

    // 2. The magnifier over the corner: its own render, cut at the corner.
    auto* magnifier = inspector->findChild<QAbstractButton*>("magnifierSwitch");
    inspector->ensureWidgetVisible(magnifier);
    QTest::qWait(100);
    click(magnifier);
    ASSERT_TRUE(waitFor([&] { return stage->lens() && stage->lens()->isVisible(); }));
    MagnifierLens* lens = stage->lens();
    ASSERT_TRUE(waitFor([&] { return lens->render().has_value(); })) << "the lens renders the step itself";
    EXPECT_LE(lens->render()->width(), 1800);
    EXPECT_GT(lens->render()->width(), 0);
    QTest::qWait(400);
    {
        const QImage shot = window.grab().toImage();
        shot.save(shotDir().filePath("stage-corner-lens.png"));
        std::cout << "screenshot: " << shotDir().filePath("stage-corner-lens.png").toStdString() << "\n";
        const QPointF centre = picture->mapTo(&window, picture->pictureRect().topLeft().toPoint());
        // Inside the picture, the lens shows: its white ring crosses the diagonal.
        bool ring = false;
        for (int i = 10; i < int(lens->diameter() / 2); ++i) {
            const QColor c = shot.pixelColor((centre + QPointF(i, i) * 0.7071).toPoint());
            ring = ring || (c.red() > 250 && c.green() > 250 && c.blue() > 250);
        }
        EXPECT_TRUE(ring) << "the lens is drawn over the picture";
        EXPECT_TRUE(isBackdrop(cornerPixel(shot)))
            << "past the rounded corner the backdrop shows, not the lens: " << cornerPixel(shot).name().toStdString();
    }
    // A press past the rounded corner does not reach the lens.
    const QPoint past = lens->mapFromGlobal(picture->mapToGlobal(picture->pictureRect().topLeft().toPoint()));
    EXPECT_FALSE(lens->mask().contains(past)) << "the lens takes no press past the corner";
    // (Beside the first click's point: xdotool waits for a move that never comes otherwise.)
    click(magnifier, magnifier->rect().center() - QPoint(3, 0));
    ASSERT_TRUE(waitFor([&] { return !stage->lens(); }));

    // 3. The count badge opens the list beside it; the badge closes it again.
    auto* badge = inspector->findChild<QPushButton*>("hiddenCount");
    inspector->ensureWidgetVisible(badge);
    QTest::qWait(150);
    EXPECT_EQ(badge->text(), "3");
    click(badge);
    HiddenAreasPopover* list = nullptr;
    ASSERT_TRUE(waitFor([&] { return (list = inspector->hiddenList()) && list->isVisible(); }));
    EXPECT_TRUE(inspector->showsHiddenList());
    EXPECT_EQ(list->items(), QStringList({QString::fromUtf8("Email address \u00D72 \u00B7 hidden by Quorva"),
                                          "Area you hid"}));
    EXPECT_TRUE(list->findChild<QLabel*>("hiddenItemLock"));
    EXPECT_TRUE(list->findChild<QLabel*>("hiddenItemEye"));
    const QRect badgeBox(badge->mapToGlobal(QPoint()), badge->size());
    const QRect listBox(list->mapToGlobal(list->bubbleRect().topLeft().toPoint()), list->bubbleRect().size().toSize());
    EXPECT_LE(listBox.right(), badgeBox.left() + 2) << "the list hangs beside the badge, to its leading side";
    EXPECT_TRUE(listBox.top() < badgeBox.center().y() && badgeBox.center().y() < listBox.bottom());
    QTest::qWait(300);
    {
        // The list over the editor, as a person sees it.
        QImage shot = window.grab().toImage();
        QPainter over(&shot);
        over.drawImage(list->mapToGlobal(QPoint()) - window.mapToGlobal(QPoint()), list->grab().toImage());
        over.end();
        shot.save(shotDir().filePath("hidden-areas-list.png"));
        std::cout << "screenshot: " << shotDir().filePath("hidden-areas-list.png").toStdString() << "\n";
    }
    click(badge, badge->rect().center() - QPoint(3, 0)); // (a point of its own, see above)
    ASSERT_TRUE(waitFor([&] { return !inspector->hiddenList(); }));
    QTest::qWait(300);
    EXPECT_FALSE(inspector->showsHiddenList()) << "the badge closed the list and did not open it again";
    EXPECT_FALSE(inspector->hiddenList());
    // Open again, and a press elsewhere closes it.
    click(badge);
    ASSERT_TRUE(waitFor([&] { return inspector->hiddenList() && inspector->hiddenList()->isVisible(); }));
    click(stage, QPoint(stage->width() / 2, 10));
    ASSERT_TRUE(waitFor([&] { return !inspector->showsHiddenList(); }));
    // And Esc closes it.
    click(badge, badge->rect().center() + QPoint(2, 0));
    ASSERT_TRUE(waitFor([&] { return inspector->hiddenList() && inspector->hiddenList()->isVisible(); }));
    keys({"Escape"});
    ASSERT_TRUE(waitFor([&] { return !inspector->showsHiddenList(); }));

    // 4. The switch turns the hiding off and on, one undo step each.
    const int before = undo->count();
    auto* hide = inspector->findChild<ToggleSwitch*>("hideSensitiveInfo");
    ASSERT_TRUE(hide);
    EXPECT_TRUE(hide->isChecked());
    click(hide);
    ASSERT_TRUE(savedNow());
    ASSERT_TRUE(waitFor([&] { return !stored().steps[0].showRedactions; }));
    EXPECT_FALSE(hide->isChecked());
    EXPECT_EQ(undo->count(), before + 1);
    EXPECT_EQ(undo->undoText(), "Hide Sensitive Info");
    EXPECT_TRUE(inspector->findChild<QLabel*>("privacyNote")->text().startsWith("Off: these areas show as recorded"));
    QTest::qWait(200);
    inspector->grab().save(shotDir().filePath("privacy-switch-off.png"));
    click(hide, hide->rect().center() - QPoint(3, 0));
    ASSERT_TRUE(savedNow());
    ASSERT_TRUE(waitFor([&] { return stored().steps[0].showRedactions; }));
    EXPECT_EQ(undo->count(), before + 2);
    EXPECT_TRUE(inspector->findChild<QLabel*>("privacyNote")->text().startsWith("Pixelated here"));
}

// The frame picker of a long recording decodes only the frames in and near
// view, holds a bounded number of pictures while it is scrolled through, and
// decodes nothing more once it is closed.
TEST_F(StepPanesDesktop, FramePickerLoadsOnlyWhatIsShownAndStopsWhenClosed)
{
    test::RecordingFolder folder(300, QSize(64, 40));
    folder.guide.steps = {test::frameStep(0, 0.0, "First")};
    auto document = folder.open();
    QUndoStack undo;
    const int decodesBefore = TilePictureLoader::decodesStarted();
    auto* sheet = new FramePickerSheet(document.get(), &undo);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<FramePickerSheet> alive(sheet);
    sheet->resize(900, 700);
    sheet->show();
    ASSERT_TRUE(waitFor([&] { return sheet->windowHandle() && sheet->windowHandle()->isExposed(); }));
    auto* loader = sheet->findChild<TilePictureLoader*>();
    ASSERT_TRUE(loader);
    auto* scroll = sheet->findChild<QScrollArea*>();
    const auto tiles = sheet->findChildren<FrameTile*>();
    ASSERT_EQ(tiles.size(), 300);
    const auto inView = [&](FrameTile* tile) {
        const QRect box(tile->mapTo(scroll->viewport(), QPoint()), tile->size());
        return scroll->viewport()->rect().intersects(box);
    };
    const auto shownLoaded = [&] {
        return loader->inFlight() == 0 && std::all_of(tiles.begin(), tiles.end(), [&](FrameTile* tile) {
                   return !inView(tile) || !tile->picture().isNull();
               });
    };
    const auto withPictures = [&] {
        return int(std::count_if(tiles.begin(), tiles.end(), [](FrameTile* t) { return !t->picture().isNull(); }));
    };
    ASSERT_TRUE(waitFor(shownLoaded));
    QTest::qWait(200);
    sheet->grab().save(shotDir().filePath("frame-picker-lazy.png"));
    EXPECT_GT(withPictures(), 0);
    EXPECT_LT(withPictures(), 100) << "frames far out of view are not decoded";
    EXPECT_LT(TilePictureLoader::decodesStarted() - decodesBefore, 100);

    // Scrolled through page by page with clicks in the scroll bar's track:
    // what shows gets its picture and no more than the bound is held.
    int maxHeld = 0;
    QScrollBar* bar = scroll->verticalScrollBar();
    const QPoint track = bar->mapToGlobal(QPoint(bar->width() / 2, bar->height() - 24));
    ASSERT_TRUE(xdotool({"mousemove", "--sync", test::num(track.x()), test::num(track.y())}));
    for (int page = 0; page < 60 && bar->value() < bar->maximum(); ++page) {
        ASSERT_TRUE(xdotool({"click", "1"}));
        QTest::qWait(100);
        ASSERT_TRUE(waitFor(shownLoaded)) << "page " << page;
        maxHeld = std::max(maxHeld, withPictures());
        EXPECT_LE(loader->picturesHeld(), TilePictureLoader::kMaxPictures);
        EXPECT_LE(withPictures(), TilePictureLoader::kMaxPictures);
    }
    EXPECT_GT(bar->value(), bar->maximum() - scroll->viewport()->height()) << "scrolled to the end";
    EXPECT_TRUE(tiles.back()->picture().isNull() == false) << "the last frame shows";
    EXPECT_TRUE(tiles.front()->picture().isNull()) << "the first frame, far above, was let go";

    // Closed with its Cancel button: nothing more is decoded.
    QPushButton* cancel = nullptr;
    for (auto* button : sheet->findChildren<QPushButton*>())
        if (button->text() == "Cancel")
            cancel = button;
    ASSERT_TRUE(cancel);
    const QPoint at = cancel->mapToGlobal(cancel->rect().center());
    ASSERT_TRUE(xdotool({"mousemove", "--sync", test::num(at.x()), test::num(at.y()), "click", "1"}));
    ASSERT_TRUE(waitFor([&] { return alive.isNull() || !alive->isVisible(); }));
    const int atClose = TilePictureLoader::decodesStarted();
    waitForWorkPool(60000);
    QTest::qWait(200);
    EXPECT_LE(TilePictureLoader::decodesStarted() - atClose, TilePictureLoader::kMaxInFlight);
    delete alive.data();
}

// The preview of a long guide renders only the steps in or near view, a
// bounded number at once, follows changes made while it is open, and lets
// every picture go when it is closed.
TEST_F(StepPanesDesktop, PreviewRendersOnlyWhatIsShownAndFollowsChanges)
{
    test::RecordingFolder folder(30, QSize(400, 250));
    for (int i = 0; i < 30; ++i)
        folder.guide.steps.push_back(test::frameStep(i, double(i), "Step number " + std::to_string(i + 1)));
    auto document = folder.open();
    auto defaults = UserDefaults::inMemory();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* preview = new GuidePreview(document.get(), defaults, &window);
    layout->addWidget(preview);
    window.resize(900, 800);
    window.show();
    ASSERT_TRUE(waitFor([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
    const auto wanted = [&] {
        return int(std::count_if(preview->pictures().begin(), preview->pictures().end(),
                                 [](const auto& p) { return p && p->isPictureWanted(); }));
    };
    const auto picture = [&](int number) { return preview->findChild<StepPictureView*>(
                                                QString("previewPicture-%1").arg(number)); };
    ASSERT_TRUE(waitFor([&] { return picture(1) && picture(1)->hasPicture(); }));
    EXPECT_GT(wanted(), 0);
    EXPECT_LE(wanted(), GuidePreview::kMaxPictures);
    EXPECT_FALSE(picture(30)->isPictureWanted()) << "the last step is far out of view";

    // Scrolled to the end with the wheel: the last step renders, the first goes.
    const QPoint middle = preview->viewport()->mapToGlobal(preview->viewport()->rect().center());
    ASSERT_TRUE(xdotool({"mousemove", "--sync", test::num(middle.x()), test::num(middle.y())}));
    for (int round = 0; round < 40 && preview->verticalScrollBar()->value() < preview->verticalScrollBar()->maximum();
         ++round) {
        ASSERT_TRUE(xdotool({"click", "--repeat", "30", "--delay", "5", "5"}));
        QTest::qWait(50);
        EXPECT_LE(wanted(), GuidePreview::kMaxPictures);
    }
    ASSERT_TRUE(waitFor([&] { return picture(30)->hasPicture(); }));
    EXPECT_FALSE(picture(1)->isPictureWanted());
    EXPECT_FALSE(picture(1)->hasPicture()) << "let go when far out of view";
    window.grab().save(shotDir().filePath("guide-preview-lazy.png"));

    // A change made while the preview is open shows in it.
    Guide changed = document->guide();
    changed.steps.back().title = "Renamed while previewing";
    document->setGuide(changed);
    ASSERT_TRUE(waitFor([&] {
        const auto labels = preview->findChildren<QLabel*>();
        return std::any_of(labels.begin(), labels.end(),
                           [](QLabel* l) { return l->text() == "Renamed while previewing"; });
    }));
    ASSERT_TRUE(waitFor([&] { return picture(30) && picture(30)->hasPicture(); })) << "still at the end";

    // Closed: nothing is held.
    window.hide();
    QTest::qWait(100);
    EXPECT_EQ(wanted(), 0);
}


// A window of another program's kind that drags a text (here a step's own
// id, as a row of the rail would carry it) and writes down how its drag
// ended.
class RailTextDragSource : public QWidget {
public:
    explicit RailTextDragSource(QString text) : text_(std::move(text))
    {
        setWindowTitle("Text source");
        resize(220, 120);
    }
    std::optional<Qt::DropAction> result;

protected:
    void mousePressEvent(QMouseEvent* event) override { pressAt_ = event->position().toPoint(); }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!pressAt_ || (event->position().toPoint() - *pressAt_).manhattanLength() < 6)
            return;
        pressAt_.reset();
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        data->setText(text_);
        drag->setMimeData(data);
        result = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    }

private:
    QString text_;
    std::optional<QPoint> pressAt_;
};

std::vector<std::string> railTitles(const Guide& guide)
{
    std::vector<std::string> titles;
    for (const Step& step : guide.steps)
        titles.push_back(step.title);
    return titles;
}

// Dragging the first step down over the other two: while the button is
// still down the rows have moved aside (the second and third step up a
// place) and the dragged row stands dimmed in the last place; released, the
// order is saved and is one "Reorder Steps" step. Then a text dragged in
// from another window and dropped on a row is taken as a copy and changes
// nothing. With reduced motion the rows stand in their places as soon as
// the order changed; otherwise they slide there.
void dragStepsAsideAndDropTextFromElsewhere(bool reduceMotion, const char* shotName)
{
    DesktopAppearance::instance().setReduceMotionVariable(reduceMotion);
    UserDefaults::standard().setBool("editor.background", true);
    UserDefaults::standard().setBool("editor.magnifier", false);
    test::RecordingFolder folder(4, QSize(1000, 600));
    test::makeLoadable(folder, 3);
    folder.guide.steps = {test::frameStep(0, 0.0, "First"), test::frameStep(1, 1.0, "Second"),
                          test::frameStep(2, 2.0, "Third")};
    folder.save();
    auto document = std::make_unique<GuideDocument>(folder.manifest.id, folder.dir.path());
    const auto stored = [&] { return sharedJSONDecoder().read<Guide>(folder.dir / "guide.json"); };
    const Uuid first = document->guide().steps[0].id;
    const Uuid second = document->guide().steps[1].id;
    const Uuid third = document->guide().steps[2].id;

    QMainWindow window;
    window.setObjectName("library");
    window.setGeometry(20, 40, 1300, 900);
    SessionSummary session;
    session.id = folder.manifest.id;
    session.directory = folder.dir.path();
    auto* view = new GuideEditorView(EditorHost{}, session, document.get(), &window);
    window.setCentralWidget(view);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    GuideEditorBody* body = view->body();
    ASSERT_TRUE(body);
    QUndoStack* undo = body->undoStack();
    StepsRail* rail = body->rail();
    ASSERT_TRUE(waitFor([&] { return !rail->isSliding() && !rail->rowRect(third).isEmpty(); }));
    const int place0 = rail->rowRect(first).y(), place1 = rail->rowRect(second).y(), place2 = rail->rowRect(third).y();
    ASSERT_LT(place0, place1);
    ASSERT_LT(place1, place2);
    ASSERT_EQ(rail->rowRect(first).height(), rail->rowRect(third).height()) << "rows of one line each";
    const auto standsAt = [&](const Uuid& step, int top) { return rail->rowRect(step).y() == top; };

    // Pressed on the first row and moved, in small steps, to the middle of the third.
    const QPoint from = rail->mapToGlobal(rail->rowRect(first).center());
    const QPoint to = rail->mapToGlobal(rail->rowRect(third).center());
    ASSERT_TRUE(xdotool({"mousemove", "--sync", test::num(from.x()), test::num(from.y())}));
    QTest::qWait(60);
    ASSERT_TRUE(xdotool({"mousedown", "1"}));
    QTest::qWait(60);
    const int steps = 12;
    for (int i = 1; i <= steps; ++i) {
        const QPoint p = from + (to - from) * i / steps;
        ASSERT_TRUE(xdotool({"mousemove", "--sync", test::num(p.x()), test::num(p.y())}));
        QTest::qWait(30);
    }
    ASSERT_TRUE(waitFor([&] { return railTitles(document->guide()) == std::vector<std::string>{"Second", "Third", "First"}; }))
        << "the step travels row by row while it is dragged";
    ASSERT_TRUE(rail->drag().dragging());
    const auto arrived = [&] {
        return !rail->isSliding() && standsAt(second, place0) && standsAt(third, place1) && standsAt(first, place2);
    };
    if (reduceMotion)
        EXPECT_TRUE(arrived()) << "with reduced motion the rows stand in their places at once";
    else
        ASSERT_TRUE(waitFor(arrived)) << "the rows slide aside";
    const QString shot = shotDir().filePath(shotName);
    window.grab().save(shot);
    std::cout << "screenshot: " << shot.toStdString() << "\n";
    ASSERT_TRUE(xdotool({"mouseup", "1"}));
    ASSERT_TRUE(waitFor([&] { return !rail->drag().dragging(); }));
    ASSERT_TRUE(waitFor([&] { return !document->isDirty(); }));
    EXPECT_EQ(railTitles(stored()), (std::vector<std::string>{"Second", "Third", "First"}));
    ASSERT_EQ(undo->count(), 1);
    EXPECT_EQ(undo->undoText(), "Reorder Steps");
    ASSERT_TRUE(waitFor(arrived)) << "the rows rest where they went";

    // Undo: the rows go back to their places, and so does the order on disk.
    // The rows start sliding in the same turn, unless motion is reduced.
    undo->undo();
    EXPECT_EQ(rail->isSliding(), !reduceMotion);
    const auto back = [&] {
        return !rail->isSliding() && standsAt(first, place0) && standsAt(second, place1) && standsAt(third, place2);
    };
    if (reduceMotion)
        EXPECT_TRUE(back());
    else
        ASSERT_TRUE(waitFor(back));
    ASSERT_TRUE(waitFor([&] { return !document->isDirty(); }));
    EXPECT_EQ(railTitles(stored()), (std::vector<std::string>{"First", "Second", "Third"}));

    // A text from another window, dropped on the second row.
    RailTextDragSource source(QString::fromStdString(first.toString()));
    source.setGeometry(1400, 100, 220, 120);
    source.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&source));
    QTest::qWait(200);
    const QPoint grabAt = source.mapToGlobal(source.rect().center());
    const QPoint dropAt = rail->mapToGlobal(rail->rowRect(second).center());
    const auto n = [](int v) { return QString::number(v); };
    QProcess drag;
    // One run of xdotool: the source's drag holds its own loop until the release.
    drag.start("xdotool", {"mousemove", "--sync", n(grabAt.x()), n(grabAt.y()), "sleep", "0.2", "mousedown", "1",
                           "sleep", "0.2", "mousemove", "--sync", n(grabAt.x() + 20), n(grabAt.y() + 5), "sleep", "0.3",
                           "mousemove", "--sync", n((grabAt.x() + dropAt.x()) / 2), n((grabAt.y() + dropAt.y()) / 2),
                           "sleep", "0.3", "mousemove", "--sync", n(dropAt.x()), n(dropAt.y()), "sleep", "0.3",
                           "mousemove", "--sync", n(dropAt.x() + 3), n(dropAt.y() + 2), "sleep", "0.5", "mouseup",
                           "1"});
    ASSERT_TRUE(waitFor([&] { return drag.state() == QProcess::NotRunning && source.result.has_value(); }))
        << "the drag did not end";
    EXPECT_EQ(drag.exitCode(), 0);
    EXPECT_EQ(*source.result, Qt::CopyAction) << "taken, as a copy: the window it came from keeps its text";
    EXPECT_FALSE(rail->drag().dragging());
    EXPECT_EQ(railTitles(document->guide()), (std::vector<std::string>{"First", "Second", "Third"}))
        << "text from elsewhere moves no step";
    EXPECT_EQ(undo->index(), 0) << "and makes no undo step";
    EXPECT_FALSE(document->isDirty());
    EXPECT_EQ(railTitles(stored()), (std::vector<std::string>{"First", "Second", "Third"}));
    source.close();
    DesktopAppearance::instance().setReduceMotionVariable(false);
}

TEST_F(StepPanesDesktop, RowsSlideAsideWhileAStepIsDraggedAndTextFromElsewhereChangesNothing)
{
    dragStepsAsideAndDropTextFromElsewhere(false, "rail-drag-sliding.png");
}

TEST_F(StepPanesDesktop, WithReducedMotionRowsStandInTheirPlacesAtOnce)
{
    dragStepsAsideAndDropTextFromElsewhere(true, "rail-drag-reduced-motion.png");
}

} // namespace
} // namespace quorva
