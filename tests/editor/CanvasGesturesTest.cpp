#include "editor/CanvasController.h"

#include "annotations/AnnotationTools.h"
#include "document/DocumentFixture.h"

#include <QUndoStack>

#include <gtest/gtest.h>

namespace quorva {
namespace {

using Kind = UserAnnotation::Kind;

// A guide of two steps on 800 × 500 frames, shown 800 points wide, with a
// clock the test runs by hand.
class CanvasGestures : public test::GuiTest {
protected:
    void SetUp() override
    {
        folder = std::make_unique<test::RecordingFolder>(2, QSize(800, 500));
        auto first = test::frameStep(0, 0, "First");
        first.showAnnotations = false;
        folder->guide.steps = {first, test::frameStep(1, 1, "Second")};
        document = folder->open();
        document->setSelectedStepID(document->guide().steps[0].id);
        controller = std::make_unique<CanvasController>(
            document.get(), &tools, &undo,
            [this](std::chrono::milliseconds, std::function<void()> job) { pending.push_back(std::move(job)); });
        controller->setSourceSize({800, 500});
        controller->setViewWidth(800);
        controller->setStep(document->guide().steps[0], 1);
    }

    const Step& step() const { return document->guide().steps[0]; }
    void drag(QPointF from, QPointF to, bool shift = false)
    {
        controller->dragChanged(from, from, shift);
        controller->dragChanged(from, (from + to) / 2, shift);
        controller->dragChanged(from, to, shift);
        controller->dragEnded(from, to, shift);
    }
    void runPending()
    {
        auto jobs = std::move(pending);
        pending.clear();
        for (auto& job : jobs)
            job();
    }
    QPointF view(const NormalizedPoint& p) const { return controller->space().viewPoint(p); }

    std::unique_ptr<test::RecordingFolder> folder;
    std::unique_ptr<GuideDocument> document;
    AnnotationToolState tools;
    QUndoStack undo;
    std::vector<std::function<void()>> pending;
    std::unique_ptr<CanvasController> controller;
};

TEST_F(CanvasGestures, ClickOrDragPerToolAtTheThreePointLine)
{
    struct Case {
        const char* name;
        AnnotationTool tool;
        double distance;
        bool adds;
        const char* undoName;
    };
    const Case cases[] = {
        {"box click", AnnotationTool::shapeTool(Kind::box), 3.0, false, ""},
        {"box just past 3 pt", AnnotationTool::shapeTool(Kind::box), 3.01, true, "Draw Box"},
        {"arrow drag", AnnotationTool::shapeTool(Kind::arrow), 40, true, "Draw Arrow"},
        {"circle click", AnnotationTool::shapeTool(Kind::circle), 2, false, ""},
        {"hide drag", AnnotationTool::shapeTool(Kind::redact), 50, true, "Draw Hide"},
        {"freehand click", AnnotationTool::freehand(), 1, false, ""},
        {"freehand drag", AnnotationTool::freehand(), 30, true, "Draw Freehand"},
        {"counter click", AnnotationTool::shapeTool(Kind::stepMarker), 0, true, "Draw Counter"},
    };
    for (const auto& c : cases) {
        tools.setTool(c.tool);
        const auto before = step().userAnnotations.size();
        drag({300, 200}, {300 + c.distance, 200});
        EXPECT_EQ(step().userAnnotations.size(), before + (c.adds ? 1 : 0)) << c.name;
        if (c.adds) {
            EXPECT_EQ(undo.undoText().toStdString(), c.undoName) << c.name;
            EXPECT_EQ(tools.tool(), AnnotationTool::select()) << c.name << ": back to Select";
            EXPECT_EQ(tools.selection()->annotation, step().userAnnotations.back().id) << c.name;
        } else {
            EXPECT_EQ(tools.tool(), c.tool) << c.name << ": the tool stays";
            EXPECT_TRUE(controller->draft()) << c.name << ": the small draft shows until the clean-up";
            runPending();
            EXPECT_FALSE(controller->draft()) << c.name;
        }
        runPending();
    }
}

TEST_F(CanvasGestures, ShiftSnapsLinesAndCirclesHaveEqualSides)
{
    tools.setTool(AnnotationTool::shapeTool(Kind::arrow));
    drag({100, 100}, {200, 140}, true);
    const auto& arrow = step().userAnnotations.back();
    EXPECT_NEAR(view(arrow.points[1]).y(), 100, 1e-6);
    tools.setTool(AnnotationTool::shapeTool(Kind::circle));
    drag({400, 300}, {430, 290});
    const auto& circle = step().userAnnotations.back();
    const QPointF d = view(circle.points[1]) - view(circle.points[0]);
    EXPECT_NEAR(d.x(), 30, 1e-6);
    EXPECT_NEAR(d.y(), -30, 1e-6);
}

TEST_F(CanvasGestures, MoveAndResizeAreOneUndoStepEach)
{
    tools.setTool(AnnotationTool::shapeTool(Kind::box));
    drag({100, 100}, {200, 180});
    const Uuid id = step().userAnnotations.back().id;
    drag({150, 100}, {190, 130}); // grabs the top edge handle of the selected box
    EXPECT_EQ(undo.undoText().toStdString(), "Move Drawing");
    EXPECT_NEAR(view(step().userAnnotations.back().points[0]).y(), 130, 1e-6);
    runPending();
    drag({125, 133}, {175, 153}); // on the outline's top part, away from handles: moves
    EXPECT_NEAR(view(step().userAnnotations.back().points[0]).x(), 150, 1e-6);
    EXPECT_EQ(undo.count(), 3);
    undo.undo();
    undo.undo();
    EXPECT_EQ(view(step().userAnnotations.back().points[0]), QPointF(100, 100));
    undo.undo();
    EXPECT_TRUE(step().userAnnotations.empty());
    undo.redo();
    EXPECT_EQ(step().userAnnotations.back().id, id);
}

TEST_F(CanvasGestures, ASecondDragOfTheSameDrawingWithinTheCleanUpDelayIsKept)
{
    tools.setTool(AnnotationTool::shapeTool(Kind::box));
    drag({100, 100}, {200, 180});
    runPending();
    drag({105, 125}, {125, 125}); // first move; its clean-up is pending
    // The second drag of the same drawing starts before that clean-up runs.
    controller->dragChanged({160, 104}, {160, 104}, false);
    runPending();
    ASSERT_TRUE(controller->draft()) << "the pending clean-up must leave the newer drag alone";
    controller->dragChanged({160, 104}, {190, 104}, false);
    controller->dragEnded({160, 104}, {190, 104}, false);
    EXPECT_NEAR(view(step().userAnnotations.back().points[0]).x(), 150, 1e-6);
}

TEST_F(CanvasGestures, SelectPressOnFreePictureClearsSelectionAndTouchSelectsStep)
{
    tools.setTool(AnnotationTool::shapeTool(Kind::box));
    drag({100, 100}, {200, 180});
    ASSERT_TRUE(tools.selection());
    drag({600, 400}, {600, 400});
    EXPECT_FALSE(tools.selection());
    document->setSelectedStepID(document->guide().steps[1].id);
    drag({600, 400}, {600, 400});
    EXPECT_EQ(document->selectedStepID(), step().id);
}

TEST_F(CanvasGestures, TextIsTrimmedEmptyTextDroppedAndClearedTextDeleted)
{
    tools.setTool(AnnotationTool::text());
    drag({300, 300}, {300, 300});
    ASSERT_TRUE(controller->editingTextID());
    controller->setTextDraft("   \n ");
    controller->commitTextEdit(*controller->editingTextID());
    EXPECT_TRUE(step().userAnnotations.empty());
    EXPECT_EQ(undo.count(), 0);
    EXPECT_EQ(tools.tool(), AnnotationTool::select());

    tools.setTool(AnnotationTool::text());
    drag({300, 300}, {300, 300});
    controller->setTextDraft("  Click here \n");
    controller->commitTextEdit(*controller->editingTextID());
    ASSERT_EQ(step().userAnnotations.size(), 1u);
    EXPECT_EQ(step().userAnnotations[0].text, "Click here");
    EXPECT_EQ(undo.undoText().toStdString(), "Add Text");

    // Double click opens it again; an unchanged commit records nothing.
    runPending();
    controller->handleDoubleClick(view(step().userAnnotations[0].points[0]) + QPointF(5, 0));
    ASSERT_TRUE(controller->editingTextID());
    EXPECT_EQ(controller->textDraft(), "Click here");
    controller->commitTextEdit(*controller->editingTextID());
    EXPECT_EQ(undo.count(), 1);

    controller->handleDoubleClick(view(step().userAnnotations[0].points[0]) + QPointF(5, 0));
    controller->setTextDraft("");
    controller->commitTextEdit(*controller->editingTextID());
    EXPECT_TRUE(step().userAnnotations.empty());
    EXPECT_EQ(undo.undoText().toStdString(), "Delete Drawing");
    EXPECT_FALSE(tools.selection());
}

TEST_F(CanvasGestures, DeleteButtonDeletesWithUndoAndClearsSelection)
{
    tools.setTool(AnnotationTool::shapeTool(Kind::box));
    drag({100, 100}, {200, 180});
    runPending();
    ASSERT_TRUE(controller->deleteButtonCenter());
    EXPECT_EQ(*controller->deleteButtonCenter(), QPointF(216, 84));
    controller->deleteSelectedDrawing();
    EXPECT_TRUE(step().userAnnotations.empty());
    EXPECT_FALSE(tools.selection());
    EXPECT_EQ(undo.undoText().toStdString(), "Delete Drawing");
    undo.undo();
    EXPECT_EQ(step().userAnnotations.size(), 1u);
}

TEST_F(CanvasGestures, LabelEditStoresTrimmedTextOnceAndEscapeDrops)
{
    Guide guide = document->guide();
    guide.steps[0].showAnnotations = true;
    guide.steps[0].callout = "Open the menu";
    document->setGuide(guide);
    controller->setStep(step(), 1);
    const auto frame = ScreenshotRenderer::calloutFrame(step(), controller->space().layout);
    ASSERT_TRUE(frame);
    const QPointF onPill = frame->center() * controller->space().viewScale;
    controller->handleDoubleClick(onPill);
    ASSERT_TRUE(controller->editingCallout());
    EXPECT_EQ(controller->calloutDraft(), "Open the menu");
    controller->setCalloutDraft("Something else");
    controller->cancelLabelEdit();
    controller->commitLabelEdit(); // the focus loss after Escape
    EXPECT_EQ(step().callout, "Open the menu");
    controller->handleDoubleClick(onPill);
    controller->setCalloutDraft(" Open the File menu ");
    controller->commitLabelEdit();
    EXPECT_EQ(step().callout, "Open the File menu");
    EXPECT_EQ(undo.undoText().toStdString(), "Edit Label");
    EXPECT_EQ(undo.count(), 1);
}

TEST_F(CanvasGestures, DrawingToolPressOnADrawingStartsANewOne)
{
    tools.setTool(AnnotationTool::shapeTool(Kind::box));
    drag({100, 100}, {200, 180});
    tools.setTool(AnnotationTool::shapeTool(Kind::box));
    drag({100, 100}, {150, 150});
    EXPECT_EQ(step().userAnnotations.size(), 2u);
}

} // namespace
} // namespace quorva
