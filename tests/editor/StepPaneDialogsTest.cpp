// The pane widgets driven directly (off screen): the frame picker sheet, the
// background palette dialog with its colour dialog, and the inspector's zoom
// keys and scan notes.

#include "annotations/AnnotationTools.h"
#include "editor/BackgroundPaletteDialog.h"
#include "editor/FrameDialog.h"
#include "editor/FramePickerSheet.h"
#include "editor/FrameTile.h"
#include "editor/SensitiveScan.h"
#include "editor/StepInspector.h"
#include "model/UserDefaults.h"

#include "PaneFixture.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <deque>
#include <set>

namespace quorva {
namespace {

class PaneWidgets : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = std::make_unique<test::RecordingFolder>(5, QSize(80, 50));
        folder->guide.steps = {test::frameStep(0, 0.0, "One"), test::frameStep(2, 2.0, "Two")};
        document = folder->open();
    }
    std::unique_ptr<test::RecordingFolder> folder;
    std::unique_ptr<GuideDocument> document;
    QUndoStack undo;
};

TEST_F(PaneWidgets, PickerCountsMarksAndAddsOnlyFramesThatAreNoStepYet)
{
    FramePickerSheet sheet(document.get(), &undo);
    auto* status = sheet.findChild<QLabel*>("pickerStatus");
    auto* add = sheet.findChild<QPushButton*>("addFramesButton");
    EXPECT_EQ(status->text(), "Select one or more frames.");
    EXPECT_EQ(add->text(), "Add steps");
    EXPECT_FALSE(add->isEnabled());
    EXPECT_FALSE(sheet.findChild<QToolButton*>("pickerCell-2")->isEnabled()) << "frame 2 is step 2 already";
    for (const std::int64_t i : {4, 1, 3})
        sheet.toggle(i);
    EXPECT_EQ(add->text(), "Add 3 steps");
    sheet.grab().save(QDir::temp().filePath("frame-picker.png"));
    EXPECT_EQ(status->text(), QString::fromUtf8("3 frames selected \u00B7 placed between the steps around them"));

    // Frame 3 becomes a step while the sheet is open: it is not added twice.
    Guide meanwhile = document->guide();
    meanwhile.steps.push_back(test::frameStep(3, 3.0, "Meanwhile"));
    document->setGuide(meanwhile);
    EXPECT_EQ(add->text(), "Add 2 steps");
    add->click();
    ASSERT_EQ(document->guide().steps.size(), 5u);
    int onFrame3 = 0;
    for (const auto& step : document->guide().steps)
        onFrame3 += step.frameIndex == 3;
    EXPECT_EQ(onFrame3, 1);
    EXPECT_EQ(undo.undoText(), "Add Steps");
}

// Both grids of frames get their pictures from a worker: every tile shows its
// own frame (frame i is filled with red 10 * i + 50), one whose file is gone
// keeps the placeholder.
TEST_F(PaneWidgets, FrameGridsShowEachTilesOwnFrame)
{
    std::filesystem::remove(folder->dir / folder->manifest.frames[1].file);
    FramePickerSheet sheet(document.get(), &undo);
    FrameDialog dialog(document.get(), &undo, document->guide().steps[1].id);
    QList<FrameTile*> tiles = sheet.findChildren<FrameTile*>();
    ASSERT_EQ(tiles.size(), 5u);
    const auto offered = dialog.findChildren<FrameTile*>();
    ASSERT_FALSE(offered.empty());
    tiles += offered;
    // Pictures are decoded for tiles in view only: the sheets are shown.
    sheet.show();
    dialog.show();
    const auto settled = [&] {
        return std::all_of(tiles.begin(), tiles.end(),
                           [](FrameTile* tile) { return tile->frameIndex() == 1 || !tile->picture().isNull(); });
    };
    ASSERT_TRUE(QTest::qWaitFor(settled, 5000));
    QTest::qWait(50); // a late picture for the missing frame would show now
    sheet.grab().save(QDir::temp().filePath("frame-picker-pictures.png"));
    dialog.grab().save(QDir::temp().filePath("frame-dialog-pictures.png"));
    for (FrameTile* tile : tiles) {
        SCOPED_TRACE(tile->objectName().toStdString());
        if (tile->frameIndex() == 1) {
            EXPECT_TRUE(tile->picture().isNull());
            continue;
        }
        EXPECT_EQ(tile->picture().size(), QSize(80, 50));
        EXPECT_NEAR(qRed(tile->picture().pixel(40, 25)), 10 * tile->frameIndex() + 50, 4);
    }
}

// A grid of 600 tiles in a scroll area the size of the picker, four to a row,
// whose decodes wait in a queue until the test runs them.
class LazyTiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        scroll.resize(820, 560);
        auto* grid = new QWidget;
        auto* cells = new QGridLayout(grid);
        cells->setSpacing(14);
        std::map<std::int64_t, std::filesystem::path> files;
        for (int i = 0; i < 600; ++i) {
            tiles.push_back(new FrameTile(i, QString("tile-%1").arg(i), QSize(180, 150), grid));
            files[i] = "/frames/" + std::to_string(i) + ".png";
        }
        layOutFourAcross(*cells, tiles);
        scroll.setWidgetResizable(true);
        scroll.setWidget(grid);
        TilePictureLoader::Options options;
        options.capacity = 24;
        options.decode = [this](const std::filesystem::path& file) -> std::optional<QImage> {
            decoded.push_back(file.stem().string());
            if (file.stem() == "301")
                return std::nullopt; // unreadable
            QImage image(16, 10, QImage::Format_RGB32);
            image.fill(Qt::gray);
            return image;
        };
        options.executor = [this](std::function<void()> job) { queue.push_back(std::move(job)); };
        loader = new TilePictureLoader(tiles, files, &scroll, options);
    }
    // Lets the loader look at the view, then runs the decodes it queued.
    void settle()
    {
        for (int round = 0; round < 5; ++round) {
            QCoreApplication::processEvents();
            loader->refreshNow();
            while (!queue.empty()) {
                auto job = std::move(queue.front());
                queue.pop_front();
                job();
            }
            QCoreApplication::processEvents();
        }
    }
    std::set<std::int64_t> withPictures() const
    {
        std::set<std::int64_t> shown;
        for (FrameTile* tile : tiles)
            if (!tile->picture().isNull())
                shown.insert(tile->frameIndex());
        return shown;
    }
    bool inViewport(std::int64_t index) const
    {
        const FrameTile* tile = tiles[std::size_t(index)];
        return QRect(tile->mapTo(scroll.viewport(), QPoint()), tile->size()).intersects(scroll.viewport()->rect());
    }
    QScrollArea scroll;
    std::vector<FrameTile*> tiles;
    std::deque<std::function<void()>> queue;
    std::vector<std::string> decoded;
    TilePictureLoader* loader = nullptr;
};

// The picker used to decode all 600 frames up front (194 MB) and went on
// decoding after it closed.
TEST_F(LazyTiles, DecodesOnlyTheTilesInViewAndKeepsABoundedCache)
{
    settle();
    EXPECT_TRUE(decoded.empty()) << "nothing is decoded before the grid is shown";
    scroll.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scroll));
    settle();
    // Three or four rows in view and one below: five or six rows of four.
    EXPECT_GE(decoded.size(), 12u);
    EXPECT_LE(decoded.size(), 24u);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(withPictures().contains(i)) << i;
    for (const std::int64_t index : withPictures())
        EXPECT_LT(index, 24) << "only tiles at the top have pictures";

    // Down to the middle (frame 301 can't be read), the bottom, and back to the middle.
    for (const int target : {301, 599, 301}) {
        SCOPED_TRACE(target);
        scroll.ensureWidgetVisible(tiles[std::size_t(target)]);
        settle();
        const auto shown = withPictures();
        EXPECT_LE(shown.size(), 28u); // seven rows at most: the view and a row either side
        for (const std::int64_t index : shown)
            EXPECT_TRUE(inViewport(index) || inViewport(index - 4) || inViewport(index + 4)) << index;
        EXPECT_LE(loader->picturesKept(), 24);
        EXPECT_EQ(withPictures().contains(target), target != 301);
        EXPECT_TRUE(withPictures().contains(target == 301 ? 300 : target));
    }
    EXPECT_LE(decoded.size(), 4 * 28u); // four views of seven rows at most, of 600 frames
    EXPECT_EQ(std::count(decoded.begin(), decoded.end(), "301"), 1) << "an unreadable frame is not tried again";
    EXPECT_EQ(loader->decodesStarted(), decoded.size());
}

TEST_F(LazyTiles, DecodesOfTilesScrolledAwayOrOfAClosedSheetNeverBegin)
{
    scroll.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scroll));
    QCoreApplication::processEvents();
    loader->refreshNow();
    const std::size_t queuedAtTop = queue.size();
    ASSERT_GE(queuedAtTop, 12u);
    // Scrolled to the bottom before any decode ran: the top ones are dropped.
    scroll.verticalScrollBar()->setValue(scroll.verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    loader->refreshNow();
    const std::size_t queued = queue.size();
    for (std::size_t i = 0; i < queuedAtTop; ++i) {
        auto job = std::move(queue.front());
        queue.pop_front();
        job();
    }
    EXPECT_TRUE(decoded.empty()) << decoded.front();
    // Closed with decodes waiting: none of them runs.
    scroll.hide();
    QCoreApplication::processEvents();
    loader->refreshNow();
    while (!queue.empty()) {
        auto job = std::move(queue.front());
        queue.pop_front();
        job();
    }
    EXPECT_TRUE(decoded.empty());
    EXPECT_GT(queued, queuedAtTop);
    EXPECT_TRUE(withPictures().empty()) << "a closed grid holds no pictures";
    // And once the loader is gone, a job still queued does nothing.
    scroll.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scroll));
    QCoreApplication::processEvents();
    loader->refreshNow();
    ASSERT_FALSE(queue.empty());
    delete loader;
    loader = nullptr;
    while (!queue.empty()) {
        auto job = std::move(queue.front());
        queue.pop_front();
        job();
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(decoded.empty());
}

// The real sheet over a recording of 600 frames decodes the few in view.
TEST(FramePickerOf600Frames, DecodesOnlyWhatIsShown)
{
    test::RecordingFolder folder(600, QSize(32, 20));
    auto document = folder.open();
    QUndoStack undo;
    FramePickerSheet sheet(document.get(), &undo);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    auto* first = sheet.findChild<FrameTile*>("pickerCell-0");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !first->picture().isNull(); }, 30000));
    ASSERT_TRUE(sheet.tilePictures());
    EXPECT_LE(sheet.tilePictures()->decodesStarted(), 24u);
    EXPECT_TRUE(sheet.findChild<FrameTile*>("pickerCell-599")->picture().isNull());
    sheet.grab().save(QDir::temp().filePath("frame-picker-600.png"));
}

TEST_F(PaneWidgets, PaletteDialogEditsSavesAndBindsTheColourDialogToOneSwatch)
{
    UserDefaults defaults = UserDefaults::inMemory();
    {
        BackgroundPaletteDialog dialog(defaults);
        auto* save = dialog.findChild<QPushButton*>("savePalette");
        auto* reset = dialog.findChild<QPushButton*>("resetPalette");
        EXPECT_EQ(dialog.findChild<QLineEdit*>("hex-lavender")->text(), "E3DEF7");
        EXPECT_FALSE(reset->isEnabled());
        dialog.setDraft("sky", "#a1b2c3");
        EXPECT_EQ(dialog.findChild<QLineEdit*>("hex-sky")->text(), "A1B2C3");
        EXPECT_TRUE(reset->isEnabled());
        dialog.setDraft("graphite", "");
        EXPECT_FALSE(save->isEnabled());
        dialog.setDraft("graphite", "2b2b30");

        dialog.pick("peach");
        dialog.pick("mint");
        ASSERT_TRUE(dialog.colorDialog());
        dialog.colorDialog()->setCurrentColor(QColor(0x11, 0x22, 0x33));
        EXPECT_EQ(dialog.drafts().at("mint"), "112233");
        EXPECT_EQ(dialog.drafts().at("peach"), "FBC6D8") << "only the last bound swatch follows";
        save->click();
        EXPECT_EQ(defaults.string("editor.backgroundPalette"), "sky:A1B2C3,mint:112233");
        EXPECT_FALSE(dialog.colorDialog()->isVisible()) << "closing closes the colour dialog";
    }
    {
        BackgroundPaletteDialog dialog(defaults);
        EXPECT_EQ(dialog.findChild<QLineEdit*>("hex-sky")->text(), "A1B2C3");
        dialog.setDraft("sky", "000");
        dialog.reject();
        EXPECT_EQ(defaults.string("editor.backgroundPalette"), "sky:A1B2C3,mint:112233") << "Cancel stores nothing";
    }
    BackgroundPaletteDialog dialog(defaults);
    dialog.resetToDefault();
    EXPECT_EQ(defaults.string("editor.backgroundPalette"), "");
}

TEST_F(PaneWidgets, ZoomKeysAreUndoStepsOfTheirOwnAndSettingsAreNotUndoable)
{
    UserDefaults defaults = UserDefaults::inMemory();
    AnnotationToolState tools;
    StepInspector inspector(document.get(), &tools, &undo, defaults);
    QObject::connect(document.get(), &GuideDocument::guideChanged, &inspector,
                     [&] { inspector.setStep(document->guide().steps[0], 1); });
    inspector.setStep(document->guide().steps[0], 1);
    inspector.findChild<QCheckBox*>("zoomSwitch")->click();
    EXPECT_EQ(document->guide().steps[0].zoom, 1.5);
    auto* slider = inspector.findChild<QSlider*>("zoomSlider");
    QTest::keyClick(slider, Qt::Key_Right);
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_EQ(document->guide().steps[0].zoom, 1.7);
    EXPECT_EQ(undo.count(), 3);
    EXPECT_EQ(undo.undoText(), "Zoom");
    undo.undo();
    EXPECT_EQ(document->guide().steps[0].zoom, 1.6);
    EXPECT_EQ(inspector.findChild<QLabel*>("zoomReadout")->text(), QString::fromUtf8("1.6\u00D7"));

    inspector.findChild<QCheckBox*>("magnifierSwitch")->click();
    inspector.findChild<QToolButton*>("padding-L")->click();
    inspector.findChild<QToolButton*>("swatch-mint")->click();
    EXPECT_EQ(defaults.boolValue("editor.magnifier"), true);
    EXPECT_EQ(defaults.string("editor.backgroundPadding"), "L");
    EXPECT_EQ(defaults.string("editor.backgroundStyle"), "mint");
    EXPECT_EQ(undo.count(), 3) << "settings are not undoable";
}

TEST_F(PaneWidgets, AScanThatCouldNotLookGivesNoAllClear)
{
    // No fingerprints: the recording does not load, so nothing was searched.
    UserDefaults defaults = UserDefaults::inMemory();
    AnnotationToolState tools;
    StepInspector inspector(document.get(), &tools, &undo, defaults);
    inspector.setStep(document->guide().steps[0], 1);
    QSignalSpy done(&inspector, &StepInspector::scanFinished);
    inspector.startScan();
    EXPECT_TRUE(inspector.isScanning());
    EXPECT_EQ(inspector.findChild<QPushButton*>("findAndHide")->text(), QString::fromUtf8("Looking\u2026"));
    ASSERT_TRUE(done.wait(20000));
    EXPECT_EQ(inspector.scanNote(), kCouldNotCheckNote);
    EXPECT_EQ(undo.count(), 0);
}

} // namespace
} // namespace quorva
