// The rules of the step panes, apart from their widgets: step edits and
// their undo names, the rail, zoom, lens and navigator sums, the palette
// drafts, frame choice, the hidden-area list and the sensitive scan.

#include "editor/FrameChoice.h"
#include "editor/PaletteDrafts.h"
#include "editor/PaneGeometry.h"
#include "editor/RailRules.h"
#include "editor/SensitiveScan.h"
#include "editor/StepEdits.h"

#include "PaneFixture.h"

#include <QUndoStack>

#include <gtest/gtest.h>

namespace quorva {
namespace {

namespace se = stepedit;
namespace pg = panegeometry;

// A guide of three steps on five frames.
class StepPanes : public test::GuiTest {
protected:
    void SetUp() override
    {
        folder = std::make_unique<test::RecordingFolder>(5, QSize(80, 50));
        folder->guide.steps = {test::frameStep(0, 0.0, "One"), test::frameStep(2, 2.0, "Two"),
                               test::frameStep(4, 4.0, "Three")};
        document = folder->open();
        document->setSelectedStepID(id(0));
    }
    Uuid id(std::size_t i) const { return document->guide().steps[i].id; }
    const Step& step(std::size_t i) const { return document->guide().steps[i]; }
    std::vector<std::string> titles() const
    {
        std::vector<std::string> out;
        for (const auto& s : document->guide().steps)
            out.push_back(s.title);
        return out;
    }

    std::unique_ptr<test::RecordingFolder> folder;
    std::unique_ptr<GuideDocument> document;
    QUndoStack undo;
};

using Titles = std::vector<std::string>;

TEST_F(StepPanes, ADragMovesRowByRowAndIsOneReorderUndoStep)
{
    const Uuid first = id(0);
    RailDrag drag;
    drag.start(*document, first);
    drag.enter(*document, id(1));
    EXPECT_EQ(titles(), (Titles{"Two", "One", "Three"}));
    drag.enter(*document, id(2));
    EXPECT_EQ(titles(), (Titles{"Two", "Three", "One"}));
    drag.finish(*document, &undo);
    EXPECT_FALSE(drag.dragging());
    ASSERT_EQ(undo.count(), 1);
    EXPECT_EQ(undo.undoText(), "Reorder Steps");
    undo.undo();
    EXPECT_EQ(titles(), (Titles{"One", "Two", "Three"}));
    undo.redo();
    EXPECT_EQ(titles(), (Titles{"Two", "Three", "One"}));
}

// Where a dragged step lands as the pointer passes over rows: only entering
// a row moves it (to that row's place); staying over the row just entered,
// over the dragged row itself or over no row moves nothing.
struct PassCase {
    const char* name;
    const char* dragged;
    std::vector<const char*> passes; // titles of the rows the pointer is over, "" for none
    std::vector<std::string> order;
};

void PrintTo(const PassCase& c, std::ostream* out)
{
    *out << c.name;
}

class RailPass : public StepPanes, public ::testing::WithParamInterface<PassCase> {
protected:
    std::optional<Uuid> byTitle(const std::string& title) const
    {
        for (const auto& s : document->guide().steps)
            if (s.title == title)
                return s.id;
        return std::nullopt;
    }
};

TEST_P(RailPass, OnlyEnteringARowMovesTheStep)
{
    const PassCase& c = GetParam();
    RailDrag drag;
    drag.start(*document, *byTitle(c.dragged));
    for (const char* pass : c.passes)
        drag.over(*document, byTitle(pass));
    EXPECT_EQ(titles(), c.order);
    drag.finish(*document, &undo);
    const bool unchanged = c.order == Titles{"One", "Two", "Three"};
    EXPECT_EQ(undo.count(), unchanged ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Rail, RailPass,
    ::testing::Values(
        PassCase{"StaysOnItsOwnRow", "One", {"One", "One"}, {"One", "Two", "Three"}},
        PassCase{"DownOneRow", "One", {"Two"}, {"Two", "One", "Three"}},
        // Still over the row it entered (now above it, rows of unequal
        // heights): no swap back.
        PassCase{"StayingOverTheEnteredRowMovesOnce", "One", {"Two", "Two", "Two"}, {"Two", "One", "Three"}},
        PassCase{"DownTwoRowsRowByRow", "One", {"Two", "Three"}, {"Two", "Three", "One"}},
        PassCase{"StraightToTheLast", "One", {"Three"}, {"Two", "Three", "One"}},
        PassCase{"UpFromTheLast", "Three", {"Two", "One"}, {"Three", "One", "Two"}},
        PassCase{"DownAndBackAgain", "One", {"Two", "Two", "One", "Two"}, {"One", "Two", "Three"}},
        PassCase{"OutAndBackIntoTheSameRow", "One", {"Two", "", "Two"}, {"One", "Two", "Three"}},
        PassCase{"OverNoRowOnly", "Two", {"", ""}, {"One", "Two", "Three"}}),
    [](const ::testing::TestParamInfo<PassCase>& info) { return std::string(info.param.name); });

// The rows' places and the row a point is over: the place a row slides to,
// gaps between rows belonging to none.
struct SlotCase {
    const char* name;
    std::vector<int> heights;
    int y;
    std::optional<std::size_t> row;
};

void PrintTo(const SlotCase& c, std::ostream* out)
{
    *out << c.name;
}

class RailSlotHit : public ::testing::TestWithParam<SlotCase> {};

TEST_P(RailSlotHit, ThePlaceThatHoldsThePoint)
{
    const SlotCase& c = GetParam();
    EXPECT_EQ(railSlotAt(railSlots(c.heights, 0, 2), c.y), c.row);
}

INSTANTIATE_TEST_SUITE_P(
    Rail, RailSlotHit,
    ::testing::Values(SlotCase{"TopOfTheFirst", {64, 80, 64}, 0, 0u}, SlotCase{"LastLineOfTheFirst", {64, 80, 64}, 63, 0u},
                      SlotCase{"GapAfterTheFirst", {64, 80, 64}, 65, std::nullopt},
                      SlotCase{"TopOfTheSecond", {64, 80, 64}, 66, 1u}, SlotCase{"TallSecond", {64, 80, 64}, 145, 1u},
                      SlotCase{"TopOfTheThird", {64, 80, 64}, 148, 2u},
                      SlotCase{"BelowTheLast", {64, 80, 64}, 212, std::nullopt},
                      SlotCase{"AboveTheFirst", {64, 80, 64}, -1, std::nullopt},
                      SlotCase{"NoRows", {}, 10, std::nullopt}),
    [](const ::testing::TestParamInfo<SlotCase>& info) { return std::string(info.param.name); });

TEST(RailSlots, RowsStackSpacingApartFromTheTop)
{
    EXPECT_EQ(railSlots({64, 80, 64}, 0, 2), (std::vector<RailSlot>{{0, 64}, {66, 80}, {148, 64}}));
    EXPECT_EQ(railSlots({30}, 5, 2), (std::vector<RailSlot>{{5, 30}}));
    EXPECT_TRUE(railSlots({}, 0, 2).empty());
}

TEST_F(StepPanes, ADragBackOntoItselfOrEndingOutsideTheRowsStillEndsCleanly)
{
    RailDrag drag;
    drag.start(*document, id(0));
    drag.enter(*document, id(0)); // its own row: nothing
    drag.finish(*document, &undo);
    EXPECT_EQ(undo.count(), 0);
    EXPECT_EQ(titles(), (Titles{"One", "Two", "Three"}));

    // Released over no row: the moves keep their undo step (a fault of the
    // drop-only ending, which left them without one and the row dimmed).
    drag.start(*document, id(2));
    drag.enter(*document, id(1));
    drag.finish(*document, &undo);
    EXPECT_FALSE(drag.dragging());
    ASSERT_EQ(undo.count(), 1);
    undo.undo();
    EXPECT_EQ(titles(), (Titles{"One", "Two", "Three"}));
}

struct DeleteKeyCase {
    const char* name;
    DeleteKeyContext context;
    bool requests;
};

void PrintTo(const DeleteKeyCase& c, std::ostream* out)
{
    *out << c.name;
}

DeleteKeyContext allowed(int key = Qt::Key_Backspace)
{
    DeleteKeyContext c;
    c.key = key;
    c.inEditorWindow = true;
    c.hasSelectedStep = true;
    c.stepCount = 3;
    return c;
}

template <typename F>
DeleteKeyContext with(F change)
{
    DeleteKeyContext c = allowed();
    change(c);
    return c;
}

class DeleteKey : public ::testing::TestWithParam<DeleteKeyCase> {};

TEST_P(DeleteKey, DecidesWhetherTheKeyAsksToDelete)
{
    EXPECT_EQ(deleteKeyRequestsDelete(GetParam().context), GetParam().requests);
}

INSTANTIATE_TEST_SUITE_P(
    Rail, DeleteKey,
    ::testing::Values(DeleteKeyCase{"Backspace", allowed(), true},
                      DeleteKeyCase{"ForwardDelete", allowed(Qt::Key_Delete), true},
                      DeleteKeyCase{"OtherKey", allowed(Qt::Key_A), false},
                      DeleteKeyCase{"WithModifier", with([](auto& c) { c.modifiers = true; }), false},
                      DeleteKeyCase{"AutoRepeat", with([](auto& c) { c.autoRepeat = true; }), false},
                      DeleteKeyCase{"OtherWindow", with([](auto& c) { c.inEditorWindow = false; }), false},
                      DeleteKeyCase{"DialogOpen", with([](auto& c) { c.dialogOpen = true; }), false},
                      DeleteKeyCase{"Typing", with([](auto& c) { c.typing = true; }), false},
                      DeleteKeyCase{"DrawingSelected", with([](auto& c) { c.drawingSelected = true; }), false},
                      DeleteKeyCase{"AlreadyPending", with([](auto& c) { c.deletePending = true; }), false},
                      DeleteKeyCase{"NoSelection", with([](auto& c) { c.hasSelectedStep = false; }), false},
                      DeleteKeyCase{"LastStep", with([](auto& c) { c.stepCount = 1; }), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StepPanes, DeletingSelectsTheNextStepAndIsOneUndoStep)
{
    document->setSelectedStepID(id(1));
    const Uuid middle = id(1);
    EXPECT_TRUE(deleteStep(*document, &undo, middle));
    EXPECT_EQ(titles(), (Titles{"One", "Three"}));
    EXPECT_EQ(document->selectedStepID(), id(1));
    EXPECT_EQ(undo.undoText(), "Delete Step");
    undo.undo();
    EXPECT_EQ(titles(), (Titles{"One", "Two", "Three"}));
    // A step that is gone by the time the deletion is confirmed: nothing.
    EXPECT_FALSE(deleteStep(*document, &undo, Uuid::random()));
    EXPECT_EQ(undo.count(), 1);
}

TEST(RailTexts, RowAndConfirmationTexts)
{
    EXPECT_EQ(railRowTitle(3, "Open the menu"), "3. Open the menu");
    EXPECT_EQ(railRowTitle(1, ""), "1. Untitled step");
    EXPECT_EQ(railRowAccessibleName(1, ""), "Step 1: ");
    EXPECT_EQ(railRowDetail(""), "No description yet");
    EXPECT_EQ(deleteDialogTitle(3), "Delete step 3?");
    EXPECT_EQ(deleteDialogMessage("Open the menu"),
              QString::fromUtf8("\u201COpen the menu\u201D and its screenshot will be removed from this guide. You "
                                "can undo this with Ctrl+Z."));
    EXPECT_TRUE(deleteDialogMessage("").startsWith("This step and its screenshot"));
    // A title with quotes of its own: the quotes nest, they don't double.
    EXPECT_TRUE(deleteDialogMessage("Click \u201COpen your personal folder\u201D")
                    .startsWith(QString::fromUtf8("\u2018Click \u201COpen your personal folder\u201D\u2019 and its")));
    EXPECT_FALSE(deleteDialogMessage("Click \u201COpen\u201D").contains(QString::fromUtf8("\u201D\u201D")));
    EXPECT_FALSE(canDeleteStep(true, 1));
    EXPECT_FALSE(canDeleteStep(false, 3));
}

TEST_F(StepPanes, TypingStoresTheTextClearsTheReviewNoteAndRegistersNoUndo)
{
    Guide guide = document->guide();
    guide.steps[0].reviewReason = "Check the wording";
    document->setGuide(guide);
    se::setText(*document, id(0), se::TextField::title, " New title ");
    EXPECT_EQ(step(0).title, " New title ");
    EXPECT_FALSE(step(0).reviewReason);
    se::setText(*document, id(0), se::TextField::detail, "Then click");
    EXPECT_EQ(se::text(*document, id(0), se::TextField::detail), "Then click");
    EXPECT_EQ(undo.count(), 0);
    // A field of a deleted step reads empty and takes nothing.
    const Uuid gone = Uuid::random();
    se::setText(*document, gone, se::TextField::title, "x");
    EXPECT_EQ(se::text(*document, gone, se::TextField::title), "");
}

struct SwitchCase {
    const char* name;
    se::ShowSwitch which;
    const char* actionName;
};

void PrintTo(const SwitchCase& c, std::ostream* out)
{
    *out << c.name;
}

class ShowSwitches : public StepPanes, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(ShowSwitches, EachChangeIsOneNamedUndoStepAndTheSameValueNone)
{
    const auto which = GetParam().which;
    const bool before = se::value(step(0), which);
    EXPECT_FALSE(se::setSwitch(*document, &undo, id(0), which, before));
    EXPECT_EQ(undo.count(), 0);
    EXPECT_TRUE(se::setSwitch(*document, &undo, id(0), which, !before));
    EXPECT_TRUE(se::setSwitch(*document, &undo, id(0), which, before));
    ASSERT_EQ(undo.count(), 2);
    EXPECT_EQ(undo.text(0), GetParam().actionName);
    undo.undo();
    EXPECT_EQ(se::value(step(0), which), !before);
    undo.redo();
    EXPECT_EQ(se::value(step(0), which), before);
}

INSTANTIATE_TEST_SUITE_P(Inspector, ShowSwitches,
                         ::testing::Values(SwitchCase{"Highlight", se::ShowSwitch::highlight, "Highlight"},
                                           SwitchCase{"KeyCaps", se::ShowSwitch::keyCaps, "Key caps"},
                                           SwitchCase{"StepLabel", se::ShowSwitch::stepLabel, "Step label"},
                                           SwitchCase{"Hide", se::ShowSwitch::hideSensitiveInfo,
                                                      "Hide Sensitive Info"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StepPanes, ResetHighlightRemovesOnlyAutomaticDrawings)
{
    Guide guide = document->guide();
    UserAnnotation own, fromAuto;
    fromAuto.fromAuto = true;
    guide.steps[0].userAnnotations = {own, fromAuto};
    guide.steps[0].editableHighlights = true;
    document->setGuide(guide);
    EXPECT_TRUE(se::resetHighlight(*document, &undo, id(0)));
    ASSERT_EQ(step(0).userAnnotations.size(), 1u);
    EXPECT_EQ(step(0).userAnnotations[0].id, own.id);
    EXPECT_FALSE(step(0).editableHighlights);
    EXPECT_EQ(undo.undoText(), "Reset Highlight");
}

// --- Zoom -------------------------------------------------------------------

struct SliderCase {
    const char* name;
    bool hasCrop;
    double value;
    std::optional<double> stored;
};

void PrintTo(const SliderCase& c, std::ostream* out)
{
    *out << c.name;
}

class Slider : public ::testing::TestWithParam<SliderCase> {};

TEST_P(Slider, StoresRoundedValues)
{
    Step step;
    if (GetParam().hasCrop)
        step.crop = NormalizedRect{0.1, 0.1, 0.5, 0.5};
    se::applySliderValue(step, GetParam().value);
    EXPECT_EQ(step.zoom, GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(Zoom, Slider,
                         ::testing::Values(SliderCase{"RoundsFloatNoise", false, 1.7000000000000002, 1.7},
                                           SliderCase{"HalfGoesUp", false, 2.25, 2.3},
                                           SliderCase{"AtOneWithoutCrop", false, 1.0, 1.0},
                                           SliderCase{"AtOneWithCrop", true, 1.04, std::nullopt},
                                           SliderCase{"Top", false, 4.0, 4.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ZoomSwitch, OnSetsOnePointFiveUnlessCroppedAndOffKeepsTheCentre)
{
    Step step;
    step.zoomCenter = NormalizedPoint{0.2, 0.3};
    EXPECT_FALSE(se::zoomSwitchOn(step));
    se::applyZoomSwitch(step, true);
    EXPECT_EQ(step.zoom, 1.5);
    EXPECT_TRUE(se::zoomSwitchOn(step));
    se::applyZoomSwitch(step, false);
    EXPECT_FALSE(step.zoom);
    EXPECT_FALSE(se::zoomSwitchOn(step));
    EXPECT_EQ(step.zoomCenter, (NormalizedPoint{0.2, 0.3}));

    Step cropped;
    cropped.crop = NormalizedRect{0, 0, 0.5, 0.5};
    se::applyZoomSwitch(cropped, true);
    EXPECT_FALSE(cropped.zoom);
    EXPECT_TRUE(se::zoomSwitchOn(cropped));
    EXPECT_EQ(se::sliderValue(cropped), 1.0);
}

TEST_F(StepPanes, ASliderDragIsOneZoomUndoStepAndADragBackNone)
{
    se::edit(*document, &undo, id(0), se::kZoomOn, [](Step& s) { se::applyZoomSwitch(s, true); });
    se::DragUndo drag;
    drag.begin(document->guide());
    for (const double v : {1.8, 2.2, 2.7})
        se::editQuietly(*document, id(0), [v](Step& s) { se::applySliderValue(s, v); });
    drag.end(*document, &undo, se::kZoom);
    ASSERT_EQ(undo.count(), 2);
    EXPECT_EQ(undo.undoText(), "Zoom");
    EXPECT_EQ(step(0).zoom, 2.7);
    undo.undo();
    EXPECT_EQ(step(0).zoom, 1.5);
    undo.redo();

    drag.begin(document->guide());
    se::editQuietly(*document, id(0), [](Step& s) { se::applySliderValue(s, 3.0); });
    se::editQuietly(*document, id(0), [](Step& s) { se::applySliderValue(s, 2.7); });
    drag.end(*document, &undo, se::kZoom);
    EXPECT_EQ(undo.count(), 2);
}

TEST(ZoomCentre, KeptInsideTheUnitSquare)
{
    Step step;
    se::applyZoomCenter(step, -0.4, 1.7);
    EXPECT_EQ(step.zoomCenter, (NormalizedPoint{0, 1}));
}

// --- Stage, lens, navigator ---------------------------------------------------

struct PictureCase {
    const char* name;
    QSizeF pixels;
    double padding;
    QSizeF area;
    std::optional<double> zoom;
    std::optional<NormalizedRect> crop;
    QSizeF expected;
};

void PrintTo(const PictureCase& c, std::ostream* out)
{
    *out << c.name;
}

class StagePicture : public ::testing::TestWithParam<PictureCase> {};

TEST_P(StagePicture, FitsTheStageArea)
{
    Step step;
    step.zoom = GetParam().zoom;
    step.crop = GetParam().crop;
    step.cropEnabled = GetParam().crop.has_value();
    const QSizeF size = pg::stagePictureSize(step, GetParam().pixels, GetParam().padding, GetParam().area);
    EXPECT_NEAR(size.width(), GetParam().expected.width(), 1e-6);
    EXPECT_NEAR(size.height(), GetParam().expected.height(), 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Stage, StagePicture,
    ::testing::Values(PictureCase{"WideLimitedByWidth", {1600, 400}, 0, {800, 600}, {}, {}, {800, 200}},
                      PictureCase{"TallLimitedByHeight", {400, 1600}, 0, {800, 600}, {}, {}, {150, 600}},
                      PictureCase{"PaddingShrinks", {1600, 1000}, 56, {800, 600}, {}, {}, {688, 430}},
                      PictureCase{"TinyStageKeepsMinimum", {1600, 1000}, 56, {50, 50}, {}, {}, {100, 62.5}},
                      PictureCase{"ZoomKeepsAspect", {1600, 1000}, 0, {1600, 1600}, 2.0, {}, {1600, 1000}},
                      PictureCase{"CropTakesItsAspect",
                                  {1000, 1000},
                                  0,
                                  {1000, 1000},
                                  {},
                                  NormalizedRect{0, 0, 0.5, 0.25},
                                  {1000, 500}},
                      PictureCase{"EmptyCropIgnored",
                                  {1000, 500},
                                  0,
                                  {1000, 1000},
                                  {},
                                  NormalizedRect{0, 0, 0, 0.25},
                                  {1000, 500}},
                      PictureCase{"ZeroPixelsCountAsOne", {0, 0}, 0, {300, 200}, {}, {}, {200, 200}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Lens, DefaultCentreViewMappingAndDisappearingOffTheZoom)
{
    Step step;
    EXPECT_EQ(pg::lensViewCenter(step), QPointF(0.5, 0.5));
    Annotation highlight;
    highlight.targetRect = NormalizedRect{0.2, 0.2, 0.2, 0.4};
    step.annotations = {highlight};
    EXPECT_EQ(pg::lensFrameCenter(step), QPointF(0.3, 0.4));
    step.zoom = 2.0;
    step.zoomCenter = NormalizedPoint{0.25, 0.25}; // square 0...0.5
    const auto view = pg::lensViewCenter(step);
    ASSERT_TRUE(view);
    EXPECT_NEAR(view->x(), 0.6, 1e-9);
    EXPECT_NEAR(view->y(), 0.8, 1e-9);
    EXPECT_NEAR(pg::viewToFrame(step, *view).x(), 0.3, 1e-9);
    step.zoomCenter = NormalizedPoint{0.9, 0.9}; // square 0.5...1: the lens is off it
    EXPECT_FALSE(pg::lensViewCenter(step));
}

// A lens dragged onto an edge of a zoomed step is stored in frame space and
// mapped back; the rounding of that trip (1.0 back as 1.0000000000000002)
// used to put it off the view, and the lens vanished.
struct LensEdgeCase {
    const char* name;
    double zoom;
};

void PrintTo(const LensEdgeCase& c, std::ostream* os)
{
    *os << c.name;
}

class LensOnTheEdge : public ::testing::TestWithParam<LensEdgeCase> {};

TEST_P(LensOnTheEdge, StaysOnTheViewForEveryZoomCentre)
{
    const double zoom = GetParam().zoom;
    const std::vector<QPointF> edges = {{1, 1}, {1, 0.5}, {0.5, 1}, {0, 0}, {1, 0}, {0, 1}, {0.999, 1}};
    int lost = 0;
    int pairs = 0;
    for (int cx = 0; cx <= 40; ++cx) {
        for (int cy = 0; cy <= 40; cy += 4) {
            ++pairs;
            Step step;
            step.zoom = zoom;
            step.zoomCenter = NormalizedPoint{cx / 40.0, cy / 40.0};
            for (const QPointF& edge : edges) {
                const QPointF frame = pg::viewToFrame(step, edge);
                step.lensCenter = NormalizedPoint{frame.x(), frame.y()};
                const auto view = pg::lensViewCenter(step);
                if (!view || view->x() < 0 || view->x() > 1 || view->y() < 0 || view->y() > 1 ||
                    std::abs(view->x() - edge.x()) > 1e-9 || std::abs(view->y() - edge.y()) > 1e-9) {
                    ++lost;
                    ADD_FAILURE() << "centre (" << cx / 40.0 << ", " << cy / 40.0 << ") edge (" << edge.x() << ", "
                                  << edge.y() << ")";
                }
            }
        }
    }
    EXPECT_EQ(lost, 0) << "of " << pairs << " centres";
}

INSTANTIATE_TEST_SUITE_P(Lens, LensOnTheEdge,
                         ::testing::Values(LensEdgeCase{"Zoom1_25", 1.25}, LensEdgeCase{"Zoom1_5", 1.5},
                                           LensEdgeCase{"Zoom1_75", 1.75}, LensEdgeCase{"Zoom2", 2.0},
                                           LensEdgeCase{"Zoom2_5", 2.5}, LensEdgeCase{"Zoom3", 3.0},
                                           LensEdgeCase{"Zoom3_3", 3.3}, LensEdgeCase{"Zoom4", 4.0},
                                           LensEdgeCase{"Zoom5", 5.0}, LensEdgeCase{"Zoom7", 7.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A lens well off the zoomed view still goes.
TEST(Lens, ALensOffTheViewBeyondRoundingStillGoes)
{
    Step step;
    step.zoom = 2.0;
    step.zoomCenter = NormalizedPoint{0.25, 0.25};
    step.lensCenter = NormalizedPoint{0.5 + 1e-6, 0.25};
    EXPECT_FALSE(pg::lensViewCenter(step));
}

struct LensSizeCase {
    const char* name;
    pg::Lens lens;
    QSizeF picture;
    double resize;
    double expected;
};

void PrintTo(const LensSizeCase& c, std::ostream* out)
{
    *out << c.name;
}

class LensSize : public ::testing::TestWithParam<LensSizeCase> {};

TEST_P(LensSize, StaysBetweenTheBounds)
{
    EXPECT_NEAR(pg::lensSize(GetParam().lens, GetParam().picture, GetParam().resize), GetParam().expected, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Lens, LensSize,
    ::testing::Values(LensSizeCase{"SizeCode", {150, 0}, {800, 500}, 0, 150},
                      LensSizeCase{"CustomFractionOfWidth", {150, 0.25}, {800, 500}, 0, 200},
                      LensSizeCase{"NegativeFractionFallsBack", {150, -1}, {800, 500}, 0, 150},
                      LensSizeCase{"ShrunkToMinimum", {150, 0}, {800, 500}, -400, 56},
                      LensSizeCase{"GrownToShorterSide", {150, 0}, {800, 500}, 1000, 475},
                      LensSizeCase{"TinyPictureStillFiftySix", {150, 0}, {50, 40}, 0, 56}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Lens, MoveAndResizeEnds)
{
    const QSizeF picture(400, 200);
    EXPECT_EQ(pg::lensMoveEnd({0.5, 0.5}, picture, {40, -20}), QPointF(0.6, 0.4));
    EXPECT_EQ(pg::lensMoveEnd({0.9, 0.5}, picture, {400, 0}), QPointF(1.0, 0.5)); // stops on the edge
    EXPECT_NEAR(pg::lensResizeEnd({150, 0}, picture, {10, 10}), 170.0 / 400, 1e-9);
    EXPECT_NEAR(pg::lensResizeEnd({150, 0}, {0, 0}, {0, 0}), 56.0, 1e-9); // divides by at least 1
}

TEST(Navigator, GrabInsideKeepsThePointAndOutsideCentres)
{
    const QSizeF map(200, 100);
    const QRectF frame = pg::navigatorFrame(NormalizedRect{0.25, 0.25, 0.5, 0.5}, map);
    EXPECT_EQ(frame, QRectF(50, 25, 100, 50));
    const QPointF grab = pg::navigatorGrab({120, 50}, frame);
    EXPECT_EQ(grab, QPointF(20, 0));
    EXPECT_EQ(pg::navigatorCenter({120, 50}, grab, map), QPointF(0.5, 0.5)); // no jump
    EXPECT_EQ(pg::navigatorCenter({130, 50}, grab, map), QPointF(0.55, 0.5));
    const QPointF outside = pg::navigatorGrab({10, 10}, frame);
    EXPECT_EQ(pg::navigatorCenter({10, 10}, outside, map), QPointF(0.05, 0.1));
    EXPECT_EQ(pg::navigatorCenter({10, 10}, {}, {0, 0}), QPointF(10, 10));
}

TEST_F(StepPanes, MovingTheLensStoresTheFramePointAsOneUndoStep)
{
    Step shown = step(0);
    shown.zoom = 2.0;
    shown.zoomCenter = NormalizedPoint{0.75, 0.75};
    document->setGuide([&] {
        Guide g = document->guide();
        g.steps[0] = shown;
        return g;
    }());
    EXPECT_TRUE(se::moveLens(*document, &undo, id(0), shown, 0.5, 0.5));
    EXPECT_EQ(step(0).lensCenter, (NormalizedPoint{0.75, 0.75}));
    EXPECT_EQ(undo.undoText(), "Move Magnifier");
    undo.undo();
    EXPECT_FALSE(step(0).lensCenter);
}

// --- Dictation ------------------------------------------------------------------

TEST(DictationText, JoinedByExactlyOneBlank)
{
    EXPECT_EQ(se::joinDictation("", "Click Save"), "Click Save");
    EXPECT_EQ(se::joinDictation("Open it.", "Click Save"), "Open it. Click Save");
    EXPECT_EQ(se::joinDictation("Open it. ", "Click"), "Open it.  Click");
}

TEST_F(StepPanes, DictatedTextIsOneUndoStepAndEmptyOrLateTextNothing)
{
    EXPECT_FALSE(se::addDictation(*document, &undo, id(0), ""));
    EXPECT_TRUE(se::addDictation(*document, &undo, id(0), "Then save."));
    EXPECT_EQ(step(0).detail, "Then save.");
    EXPECT_EQ(undo.undoText(), "Dictation");
    EXPECT_FALSE(se::addDictation(*document, &undo, Uuid::random(), "Lost"));
    EXPECT_EQ(undo.count(), 1);
    undo.undo();
    EXPECT_EQ(step(0).detail, "");
}

// --- Frames -----------------------------------------------------------------------

TEST_F(StepPanes, ChooseFrameIsOneUndoStepAndTheSameFrameNone)
{
    EXPECT_FALSE(se::chooseFrame(*document, &undo, id(1), std::nullopt));
    EXPECT_FALSE(se::chooseFrame(*document, &undo, id(1), 2));
    EXPECT_TRUE(se::chooseFrame(*document, &undo, id(1), 3));
    EXPECT_EQ(step(1).frameIndex, 3);
    ASSERT_EQ(undo.count(), 1);
    EXPECT_EQ(undo.undoText(), "Choose Frame");
    undo.undo();
    EXPECT_EQ(step(1).frameIndex, 2);
}

TEST_F(StepPanes, ClickFrameIsTheClosestAndTiesKeepTheLowerIndex)
{
    const auto& manifest = document->manifest(); // frames at 0, 1, 2, 3, 4 s
    EXPECT_EQ(clickFrame(manifest, {1, 2, 3}, 2.5), 2);
    EXPECT_EQ(clickFrame(manifest, {1, 2, 3}, 2.6), 3);
    EXPECT_EQ(clickFrame(manifest, {4}, 0), 4);
    EXPECT_FALSE(clickFrame(manifest, {}, 1));
    EXPECT_EQ(frameTime(manifest, 99), 0);
    EXPECT_EQ(frameSecondsLabel(3.24), "3.2s");
}

TEST_F(StepPanes, PickerNumbersFramesOrdersPicksAndAddsNoFrameTwice)
{
    Guide guide = document->guide();
    Step upload = test::frameStep(1, 1.0, "Upload");
    upload.imageFile = "uploads/a.png";
    guide.steps.insert(guide.steps.begin() + 1, upload);  // step 2 uses no frame
    guide.steps.push_back(test::frameStep(2, 5.0, "Again")); // frame 2 a second time
    document->setGuide(guide);
    const auto numbers = stepNumbersByFrame(document->guide());
    EXPECT_EQ(numbers.at(0), 1);
    EXPECT_FALSE(numbers.contains(1));
    EXPECT_EQ(numbers.at(2), 3);

    std::vector<std::int64_t> picked;
    for (const std::int64_t i : {3, 1, 2})
        togglePicked(picked, i);
    EXPECT_EQ(pickedOrder(document->manifest(), picked, 3), 2);
    EXPECT_EQ(pickedOrder(document->manifest(), picked, 1), 0);
    togglePicked(picked, 1);
    EXPECT_EQ(pickedOrder(document->manifest(), picked, 2), 0);
    EXPECT_FALSE(pickedOrder(document->manifest(), picked, 1));
    EXPECT_EQ(pickerStatus(1), QString::fromUtf8("1 frame selected \u00B7 placed between the steps around them"));
    EXPECT_EQ(pickerAddTitle(3), "Add 3 steps");
    EXPECT_EQ(pickerAddTitle(0), "Add steps");

    // Frame 2 is a step already and frame 3 became one while the picker was open.
    Guide meanwhile = document->guide();
    meanwhile.steps.push_back(test::frameStep(3, 3.0, "Added meanwhile"));
    document->setGuide(meanwhile);
    const auto before = document->guide().steps.size();
    addPickedFrames(*document, &undo, {3, 2, 1});
    EXPECT_EQ(document->guide().steps.size(), before + 1);
    EXPECT_EQ(undo.undoText(), "Add Step");
}

// --- Palette --------------------------------------------------------------------

struct DraftCase {
    const char* name;
    const char* typed;
    const char* draft;
    bool valid;
};

void PrintTo(const DraftCase& c, std::ostream* out)
{
    *out << c.name;
}

class PaletteDraft : public ::testing::TestWithParam<DraftCase> {};

TEST_P(PaletteDraft, KeepsHexDigitsOnly)
{
    const auto draft = palette::editDraft(GetParam().typed);
    EXPECT_EQ(draft, GetParam().draft);
    EXPECT_EQ(palette::draftValid(draft), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(Palette, PaletteDraft,
                         ::testing::Values(DraftCase{"Pasted", "#a1b2c3", "A1B2C3", true},
                                           DraftCase{"TooLong", "12345678", "123456", true},
                                           DraftCase{"Letters", "x9z", "9", false},
                                           DraftCase{"Short", "abc", "ABC", true},
                                           DraftCase{"Empty", "", "", false},
                                           DraftCase{"Four", "abcd", "ABCD", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Palette, LoadSaveAndReset)
{
    auto drafts = palette::loadDrafts("");
    EXPECT_EQ(drafts.at("lavender"), "E3DEF7");
    EXPECT_EQ(drafts.at("graphite"), "2B2B30");
    EXPECT_FALSE(palette::resetEnabled(drafts, ""));
    EXPECT_TRUE(palette::saveEnabled(drafts));
    EXPECT_EQ(palette::savedPalette(drafts), "");

    drafts["sky"] = "ABC";
    EXPECT_TRUE(palette::resetEnabled(drafts, ""));
    EXPECT_EQ(palette::savedPalette(drafts), "sky:AABBCC");
    EXPECT_EQ(palette::currentColor(drafts, "sky", ""), 0xAABBCCu);
    drafts["sky"] = "";
    EXPECT_FALSE(palette::saveEnabled(drafts));
    EXPECT_EQ(palette::currentColor(drafts, "sky", "sky:000000"), 0x000000u); // the stored colour

    const auto stored = palette::loadDrafts("sky:000000");
    EXPECT_EQ(stored.at("sky"), "000000");
    EXPECT_TRUE(palette::resetEnabled(stored, "sky:000000"));
    EXPECT_EQ(palette::draftFromComponents(0.5 / 255 + 10.0 / 255, 1.2, -0.1), "0BFF00");
}

struct PanelCase {
    const char* name;
    QRect window;
    QPoint expected;
};

void PrintTo(const PanelCase& c, std::ostream* out)
{
    *out << c.name;
}

class ColorPanelPlace : public ::testing::TestWithParam<PanelCase> {};

TEST_P(ColorPanelPlace, BesideTheWindowAndOnTheScreen)
{
    const QRect visible(0, 30, 1920, 1050);
    EXPECT_EQ(palette::colorPanelOrigin(GetParam().window, QSize(300, 400), visible), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Palette, ColorPanelPlace,
    ::testing::Values(PanelCase{"RightOfTheWindow", QRect(100, 100, 800, 600), QPoint(912, 100)},
                      PanelCase{"LeftWhenNoRoomOnTheRight", QRect(1000, 100, 800, 600), QPoint(688, 100)},
                      PanelCase{"KeptOnScreenLeft", QRect(100, 100, 1800, 600), QPoint(0, 100)},
                      PanelCase{"TopKeptBelowThePanel", QRect(100, 0, 800, 600), QPoint(912, 30)},
                      PanelCase{"BottomKeptOnScreen", QRect(100, 900, 800, 100), QPoint(912, 680)}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Hidden areas and the scan -----------------------------------------------------------

TEST(HiddenAreas, OneItemPerLabelInOrderOfFirstAppearance)
{
    Step step;
    const auto hide = [](std::optional<std::string> what) {
        UserAnnotation a;
        a.kind = UserAnnotation::Kind::redact;
        a.autoHidden = std::move(what);
        return a;
    };
    step.userAnnotations = {hide("email"), hide("password"), UserAnnotation{}, hide("email"), hide(std::nullopt),
                            hide("iban")};
    EXPECT_EQ(hiddenAreaCount(step), 5u);
    EXPECT_EQ(hiddenAreaList(step),
              (QStringList{QString::fromUtf8("Email address \u00D72 \u00B7 hidden by Quorva"),
                           QString::fromUtf8("Password \u00B7 hidden by Quorva"), "Area you hid",
                           QString::fromUtf8("Sensitive text \u00B7 hidden by Quorva")}));
    EXPECT_EQ(hiddenAreaLabel(std::string("text")), "Matching text");
    EXPECT_EQ(hiddenAreaLabel(std::string("username")), "Username");
}

class Scan : public test::GuiTest {
protected:
    void SetUp() override
    {
        folder = std::make_unique<test::RecordingFolder>(2, QSize(640, 240));
        test::makeLoadable(*folder, 1);
        folder->guide.steps = {test::frameStep(0, 0, "Plain"), test::frameStep(1, 1, "Sign in")};
        folder->guide.steps[1].showRedactions = false;
        document = folder->open();
    }
    std::unique_ptr<test::RecordingFolder> folder;
    std::unique_ptr<GuideDocument> document;
    QUndoStack undo;
};

TEST_F(Scan, FindsTheRenderedAddressAndAddsItAsOneUndoStep)
{
    const Step shown = document->guide().steps[1];
    const ScanResult result = scanStepForSensitiveInfo(document->directory(), shown);
    ASSERT_EQ(result.outcome, ScanResult::Outcome::found);
    ASSERT_FALSE(result.drawings.empty());
    EXPECT_EQ(result.drawings[0].autoHidden, "email");
    EXPECT_TRUE(applyScanResult(*document, &undo, shown.id, result));
    const Step& after = document->guide().steps[1];
    EXPECT_TRUE(after.showRedactions);
    EXPECT_EQ(hiddenAreaCount(after), result.drawings.size());
    EXPECT_EQ(undo.undoText(), "Hide Sensitive Info");
    undo.undo();
    EXPECT_EQ(hiddenAreaCount(document->guide().steps[1]), 0u);
    EXPECT_FALSE(document->guide().steps[1].showRedactions);
}

TEST_F(Scan, APlainFrameIsNothingFoundButNoAllClearWithoutAPictureToRead)
{
    EXPECT_EQ(scanStepForSensitiveInfo(document->directory(), document->guide().steps[0]).outcome,
              ScanResult::Outcome::nothingFound);
    // Uploaded pictures are not searched, and a recording that won't load is
    // not checked: neither gets "Nothing sensitive found".
    Step upload = document->guide().steps[0];
    upload.imageFile = "uploads/x.png";
    EXPECT_EQ(scanStepForSensitiveInfo(document->directory(), upload).outcome, ScanResult::Outcome::couldNotCheck);
    std::filesystem::remove(document->directory() / "fingerprints.bin");
    EXPECT_EQ(scanStepForSensitiveInfo(document->directory(), document->guide().steps[1]).outcome,
              ScanResult::Outcome::couldNotCheck);
}

TEST_F(Scan, FindingsAreDroppedWhenTheStepShowsAnotherFrameByNow)
{
    const Step shown = document->guide().steps[1];
    const ScanResult result = scanStepForSensitiveInfo(document->directory(), shown);
    ASSERT_EQ(result.outcome, ScanResult::Outcome::found);
    se::chooseFrame(*document, &undo, shown.id, 0);
    EXPECT_FALSE(applyScanResult(*document, &undo, shown.id, result));
    EXPECT_EQ(hiddenAreaCount(document->guide().steps[1]), 0u);
    EXPECT_EQ(undo.undoText(), "Choose Frame");
}

} // namespace
} // namespace quorva
