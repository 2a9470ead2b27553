// The pane widgets driven directly (off screen): the frame picker sheet, the
// background palette dialog with its colour dialog, and the inspector's zoom
// keys and scan notes.

#include "annotations/AnnotationTools.h"
#include "editor/BackgroundPaletteDialog.h"
#include "editor/DictationButton.h"
#include "editor/FrameDialog.h"
#include "editor/FramePickerSheet.h"
#include "editor/FrameTile.h"
#include "editor/SensitiveScan.h"
#include "editor/StepInspector.h"
#include "model/ModelsState.h"
#include "model/UserDefaults.h"

#include "PaneFixture.h"

#include <QAbstractButton>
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
    // Tiles get their pictures once they are shown.
    sheet.show();
    dialog.show();
    QList<FrameTile*> tiles = sheet.findChildren<FrameTile*>();
    ASSERT_EQ(tiles.size(), 5u);
    const auto offered = dialog.findChildren<FrameTile*>();
    ASSERT_FALSE(offered.empty());
    tiles += offered;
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
    inspector.findChild<QAbstractButton*>("zoomSwitch")->click();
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

    inspector.findChild<QAbstractButton*>("magnifierSwitch")->click();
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

// Without the speech model the Dictate button is off, and its help says
// why: offline it does not promise a download that is not coming.
TEST(DictateButton, SaysWhyItWaitsAsTheModelsAre)
{
    for (const auto kind : {ModelsState::Kind::downloading, ModelsState::Kind::waitingForNetwork,
                            ModelsState::Kind::failed, ModelsState::Kind::notStarted}) {
        SCOPED_TRACE(modelsStateName(kind));
        EditorHost host;
        host.speechModelLocation = [] { return std::optional<SpeechModelLocation>(); };
        host.modelsState = [kind] {
            ModelsState state;
            state.kind = kind;
            return state;
        };
        DictationButton button(nullptr, nullptr, nullptr, host);
        auto* shown = button.findChild<QToolButton*>();
        ASSERT_TRUE(shown);
        EXPECT_FALSE(shown->isEnabled());
        ModelsState state;
        state.kind = kind;
        EXPECT_EQ(shown->toolTip().toStdString(), dictationWaitHelp(state));
        if (kind == ModelsState::Kind::waitingForNetwork) {
            EXPECT_EQ(shown->toolTip().toStdString().find("finish downloading"), std::string::npos);
        }
    }
}

} // namespace
} // namespace quorva
