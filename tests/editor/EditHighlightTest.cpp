#include "editor/EditHighlight.h"

#include "document/DocumentFixture.h"
#include "document/ScreenshotRenderer.h"
#include "editor/CanvasController.h"
#include "annotations/AnnotationTools.h"

#include <QUndoStack>

#include <gtest/gtest.h>

namespace quorva {
namespace {

using Kind = UserAnnotation::Kind;

Step highlightStep(Annotation::Kind kind, bool withPoint, bool withRect)
{
    Step step;
    step.showCallout = false;
    Annotation a;
    a.kind = kind;
    if (withPoint)
        a.point = NormalizedPoint{0.5, 0.5};
    if (withRect)
        a.targetRect = NormalizedRect{0.4, 0.4, 0.2, 0.1};
    step.annotations = {a};
    return step;
}

std::vector<Kind> kinds(const std::vector<UserAnnotation>& list)
{
    std::vector<Kind> result;
    for (const auto& a : list)
        result.push_back(a.kind);
    return result;
}

TEST(EditHighlight, DrawingsPerAnnotationKind)
{
    struct Case {
        const char* name;
        Step step;
        std::vector<Kind> expected;
    };
    Step drag;
    {
        Annotation a;
        a.kind = Annotation::Kind::drag;
        a.point = NormalizedPoint{0.2, 0.2};
        drag.annotations = {a};
        drag.showCallout = false;
    }
    Step off = highlightStep(Annotation::Kind::hover, false, true);
    off.showAnnotations = false;
    Step converted = highlightStep(Annotation::Kind::hover, false, true);
    converted.editableHighlights = true;
    const Case cases[] = {
        {"click with point and rect: ring, no box", highlightStep(Annotation::Kind::click, true, true),
         {Kind::circle, Kind::stepMarker}},
        {"hover with rect: tinted box", highlightStep(Annotation::Kind::hover, false, true), {Kind::box, Kind::stepMarker}},
        {"highlight with rect: tinted box", highlightStep(Annotation::Kind::highlight, false, true),
         {Kind::box, Kind::stepMarker}},
        {"circle: red circle", highlightStep(Annotation::Kind::circle, false, true), {Kind::circle, Kind::stepMarker}},
        {"drag without end: zero arrow", drag, {Kind::arrow, Kind::stepMarker}},
        {"no annotations: only the counter", Step{}, {Kind::stepMarker}},
        {"highlights off", off, {}},
        {"already converted", converted, {}},
    };
    for (const auto& c : cases) {
        Step step = c.step;
        if (std::string(c.name) == "no annotations: only the counter")
            step.showCallout = false;
        const auto layout = ScreenshotRenderer::RenderLayout::make(step, {1000, 600});
        const auto list = highlight::makeEditableHighlight(step, layout);
        EXPECT_EQ(kinds(list), c.expected) << c.name;
        for (const auto& a : list)
            EXPECT_TRUE(a.isFromAuto()) << c.name;
    }
    const auto arrow = highlight::makeEditableHighlight(drag, ScreenshotRenderer::RenderLayout::make(drag, {1000, 600}));
    EXPECT_EQ(arrow[0].points[0], arrow[0].points[1]);
}

TEST(EditHighlight, CounterTailLeansTowardsTheHighlight)
{
    const Step step = highlightStep(Annotation::Kind::hover, false, true);
    const auto layout = ScreenshotRenderer::RenderLayout::make(step, {1000, 600});
    const auto list = highlight::makeEditableHighlight(step, layout);
    const auto& counter = list.back();
    ASSERT_TRUE(counter.tail);
    // The badge sits left of the highlight's middle, so the tail points right and down.
    EXPECT_GT(counter.tail->x, counter.points[0].x);
    EXPECT_GT(counter.tail->y, counter.points[0].y);
    EXPECT_FALSE(highlight::makeEditableHighlight(Step{}, layout).back().tail);
}

class EditHighlightRendered : public test::GuiTest {};

// The converted drawings lie where the renderer drew the automatic highlight.
TEST_F(EditHighlightRendered, MatchesTheRenderedPicture)
{
    Step step = highlightStep(Annotation::Kind::hover, false, true);
    step.showCallout = true;
    step.callout = "Save";
    const QSizeF full(1200, 800);
    const QImage source = test::uniformPicture(1200, 800, qRgb(128, 128, 128));
    const auto picture = ScreenshotRenderer::render(step, 1, source, RenderStyle::standard(), 0, true);
    ASSERT_TRUE(picture);
    const auto layout = ScreenshotRenderer::RenderLayout::make(step, full);
    const auto list = highlight::makeEditableHighlight(step, layout);
    ASSERT_EQ(kinds(list), (std::vector{Kind::box, Kind::text, Kind::stepMarker}));
    const auto mapper = layout.mapper();
    const QColor sky = QColor::fromRgb(0x4E, 0xAC, 0xE8);
    // The box's left edge, halfway down, is on the renderer's highlight stroke.
    const QPointF left = (mapper.point(list[0].points[0]) + QPointF(0, mapper.point(list[0].points[1]).y()
                                                                         - mapper.point(list[0].points[0]).y()) / 2);
    const QRgb edge = picture->pixel(int(left.x() + 0.5), int(left.y()));
    EXPECT_LT(test::channelDistance(edge, sky.rgb()), 70) << std::hex << edge;
    // The counter sits on the renderer's number badge (its blue disc).
    const QPointF badge = mapper.point(list[2].points[0]) - QPointF(15 * layout.unit * 0.6, 0);
    EXPECT_LT(test::channelDistance(picture->pixel(badge.toPoint()), sky.rgb()), 40);
    // The label text starts at the pill's left end.
    const auto pill = ScreenshotRenderer::calloutFrame(step, layout);
    ASSERT_TRUE(pill);
    EXPECT_NEAR(mapper.point(list[1].points[0]).x(), pill->left(), 1e-6);
    EXPECT_EQ(list[1].text, "Save");
}

TEST_F(EditHighlightRendered, PressConvertsOnceAndUndoBringsTheAutomaticHighlightBack)
{
    test::RecordingFolder folder(1, QSize(1000, 600));
    Step step = test::frameStep(0, 0);
    step.annotations = highlightStep(Annotation::Kind::hover, false, true).annotations;
    step.showCallout = false;
    folder.guide.steps = {step};
    auto document = folder.open();
    AnnotationToolState tools;
    QUndoStack undo;
    CanvasController controller(document.get(), &tools, &undo, {});
    controller.setSourceSize({1000, 600});
    controller.setViewWidth(1000);
    controller.setStep(document->guide().steps[0], 1);
    // Free picture: nothing converts.
    controller.dragChanged({50, 550}, {50, 550}, false);
    controller.dragEnded({50, 550}, {50, 550}, false);
    EXPECT_FALSE(document->guide().steps[0].editableHighlights);
    // The tinted box is pressed anywhere inside and dragged.
    controller.dragChanged({500, 270}, {500, 270}, false);
    controller.dragChanged({500, 270}, {540, 300}, false);
    controller.dragEnded({500, 270}, {540, 300}, false);
    const Step& converted = document->guide().steps[0];
    EXPECT_TRUE(converted.editableHighlights);
    ASSERT_EQ(converted.userAnnotations.size(), 2u);
    EXPECT_EQ(tools.selection()->annotation, converted.userAnnotations[0].id);
    EXPECT_EQ(undo.count(), 2);
    EXPECT_EQ(undo.text(0).toStdString(), "Edit Highlight");
    EXPECT_EQ(undo.text(1).toStdString(), "Move Drawing");
    undo.undo();
    undo.undo();
    EXPECT_FALSE(document->guide().steps[0].editableHighlights);
    EXPECT_TRUE(document->guide().steps[0].userAnnotations.empty());
}

TEST(EditHighlight, RemoveAutomaticDrawingsKeepsUserDrawingsInOrder)
{
    Step step;
    step.editableHighlights = true;
    UserAnnotation a, b, c;
    a.kind = Kind::arrow;
    b.kind = Kind::box;
    b.fromAuto = true;
    c.kind = Kind::text;
    c.fromAuto = false;
    step.userAnnotations = {a, b, c};
    highlight::removeAutomaticDrawings(step);
    ASSERT_EQ(step.userAnnotations.size(), 2u);
    EXPECT_EQ(step.userAnnotations[0].id, a.id);
    EXPECT_EQ(step.userAnnotations[1].id, c.id);
    EXPECT_FALSE(step.editableHighlights);
}

} // namespace
} // namespace quorva
