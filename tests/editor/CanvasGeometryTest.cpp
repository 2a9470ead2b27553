#include "editor/CanvasGeometry.h"

#include "document/DocumentFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quorva {
namespace {

using canvas::CanvasSpace;
using canvas::Handle;
using Kind = UserAnnotation::Kind;

// A 1000 × 1000 picture shown 1000 points wide: view points equal pixels.
CanvasSpace unitSpace(QSizeF full = {1000, 1000}, double viewWidth = 1000)
{
    return CanvasSpace::make(Step{}, full, viewWidth);
}

UserAnnotation drawing(Kind kind, std::vector<QPointF> viewPoints, std::optional<UserAnnotation::Fill> fill = {})
{
    const CanvasSpace space = unitSpace();
    UserAnnotation a;
    a.kind = kind;
    a.lineWidth = 3;
    a.fill = fill;
    for (auto p : viewPoints)
        a.points.push_back(space.normalizedPoint(p));
    return a;
}

TEST(CanvasLayout, FollowsTheRendererCropRuleAndUnit)
{
    struct Case {
        const char* name;
        QSizeF full;
        std::optional<NormalizedRect> crop;
        QSizeF canvas;
        double unit;
    };
    const Case cases[] = {
        {"uncropped 1920x1080", {1920, 1080}, std::nullopt, {1920, 1080}, 2.4},
        {"640x400 crop", {1280, 800}, NormalizedRect{0, 0, 0.5, 0.5}, {640, 400}, 0.8},
        {"300x200 crop uses the lower bound", {600, 400}, NormalizedRect{0, 0, 0.5, 0.5}, {300, 200}, 0.75},
        {"64 px wide crop is too small", {640, 400}, NormalizedRect{0, 0, 0.1, 0.5}, {640, 400}, 0.8},
    };
    for (const auto& c : cases) {
        Step step;
        step.crop = c.crop;
        step.cropEnabled = c.crop.has_value();
        const auto layout = canvas::editorLayout(step, c.full);
        EXPECT_EQ(layout.canvasSize, c.canvas) << c.name;
        EXPECT_NEAR(layout.unit, c.unit, 1e-9) << c.name;
    }
}

TEST(CanvasLayout, ViewPointAndBackAtHalfScale)
{
    const CanvasSpace space = unitSpace({1920, 1080}, 960);
    EXPECT_EQ(space.viewPoint({0.5, 0.5}), QPointF(480, 270));
    const auto n = space.normalizedPoint({480, 270});
    EXPECT_NEAR(n.x, 0.5, 1e-12);
    EXPECT_NEAR(n.y, 0.5, 1e-12);
    // Outside the picture stays outside: nothing is clamped.
    EXPECT_LT(space.normalizedPoint({-10, 0}).x, 0);
}

TEST(CanvasHitTest, TableOfKinds)
{
    struct Case {
        const char* name;
        UserAnnotation drawing;
        QPointF press;
        bool hit;
    };
    const auto box = drawing(Kind::box, {{100, 100}, {200, 200}});
    const auto tinted = drawing(Kind::box, {{100, 100}, {200, 200}}, UserAnnotation::Fill::tinted);
    const auto narrow = drawing(Kind::box, {{100, 100}, {130, 200}});
    const auto circle = drawing(Kind::circle, {{100, 100}, {200, 200}});
    const auto stroke = drawing(Kind::freehand, {{100, 100}, {200, 100}, {200, 200}});
    const auto dot = drawing(Kind::freehand, {{100, 100}});
    const auto line = drawing(Kind::arrow, {{100, 100}, {300, 100}});
    auto counter = drawing(Kind::stepMarker, {{500, 500}});
    auto tailed = counter;
    tailed.tail = unitSpace().normalizedPoint({800, 500});
    const Case cases[] = {
        {"outline box centre misses", box, {150, 150}, false},
        {"outline box 5 inside an edge hits", box, {105, 150}, true},
        {"outline box 7 outside hits", box, {93, 150}, true},
        {"outline box 9 outside misses", box, {91, 150}, false},
        {"tinted box centre hits", tinted, {150, 150}, true},
        {"30 wide box hit anywhere inside", narrow, {115, 150}, true},
        {"circle bounding corner hits", circle, {102, 102}, true},
        {"freehand near second segment", stroke, {207, 150}, true},
        {"freehand far away", stroke, {150, 150}, false},
        {"freehand of one point never", dot, {100, 100}, false},
        {"arrow within 8", line, {200, 107}, true},
        {"arrow beyond 8", line, {200, 109}, false},
        {"counter inside grown bounds", counter, {500 + 18.75 + 5, 500}, true},
        {"counter beyond grown bounds", counter, {500 + 18.75 + 7, 500}, false},
        {"tail far outside bounds", tailed, {700, 505}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(canvas::hitTestDrawing(c.drawing, unitSpace(), c.press), c.hit) << c.name;
}

TEST(CanvasHitTest, LaterDrawingWins)
{
    const std::vector list{drawing(Kind::box, {{100, 100}, {200, 200}}, UserAnnotation::Fill::solid),
                           drawing(Kind::box, {{150, 150}, {250, 250}}, UserAnnotation::Fill::solid)};
    EXPECT_EQ(canvas::topmostHit(list, unitSpace(), {170, 170}), 1u);
    EXPECT_EQ(canvas::topmostHit(list, unitSpace(), {110, 110}), 0u);
    EXPECT_EQ(canvas::topmostHit(list, unitSpace(), {600, 600}), std::nullopt);
}

TEST(CanvasHandles, PlacesAndOrder)
{
    const auto box = drawing(Kind::box, {{100, 100}, {200, 160}});
    const auto list = canvas::handles(box, unitSpace());
    ASSERT_EQ(list.size(), 8u);
    EXPECT_EQ(list[0].handle, Handle::edge(-1, -1));
    EXPECT_EQ(list[0].position, QPointF(100, 100));
    EXPECT_EQ(list[3].handle, Handle::edge(1, 0));
    EXPECT_EQ(list[3].position, QPointF(200, 130));
    EXPECT_TRUE(canvas::handles(drawing(Kind::freehand, {{1, 1}, {5, 5}}), unitSpace()).empty());
    const auto arrow = canvas::handles(drawing(Kind::arrow, {{10, 10}, {90, 90}}), unitSpace());
    ASSERT_EQ(arrow.size(), 2u);
    EXPECT_EQ(arrow[1].handle, Handle::point(1));
    // Exactly 9 away grabs nothing; on a tiny box the first in list order wins.
    EXPECT_FALSE(canvas::handleAt(box, unitSpace(), {91, 100}));
    const auto tiny = drawing(Kind::box, {{100, 100}, {104, 104}});
    EXPECT_EQ(canvas::handleAt(tiny, unitSpace(), {101, 100})->handle, Handle::edge(-1, -1));
}

TEST(CanvasSnapping, ShiftLinesAndEqualSides)
{
    const QPointF a(100, 100);
    const auto flat = canvas::snapDrawingPoint(Kind::line, a, a + QPointF(10, 4), true, true);
    EXPECT_NEAR(flat.x(), 100 + std::sqrt(116.0), 1e-9);
    EXPECT_NEAR(flat.y(), 100, 1e-9);
    const auto diagonal = canvas::snapDrawingPoint(Kind::arrow, a, a + QPointF(10, 9), true, true) - a;
    EXPECT_NEAR(diagonal.x(), diagonal.y(), 1e-9);
    EXPECT_EQ(canvas::snapDrawingPoint(Kind::line, a, a + QPointF(10, 4), false, true), a + QPointF(10, 4));
    EXPECT_EQ(canvas::snapDrawingPoint(Kind::circle, a, a + QPointF(30, -10), false, true), a + QPointF(30, -30));
    EXPECT_EQ(canvas::snapDrawingPoint(Kind::square, a, a + QPointF(0, 12), false, true), a + QPointF(12, 12));
    // Outside drawing (a resize) circles keep the pointer.
    EXPECT_EQ(canvas::snapDrawingPoint(Kind::circle, a, a + QPointF(30, -10), false, false), a + QPointF(30, -10));
}

TEST(CanvasResize, GrabbingAHandleWithoutMovingChangesNothing)
{
    // Pressing a handle a few points off its centre must not make the drawing jump.
    const CanvasSpace space = unitSpace();
    auto counter = drawing(Kind::stepMarker, {{500, 500}});
    counter.size = 20;
    auto text = drawing(Kind::text, {{300, 300}});
    text.text = "Hello";
    text.size = 18;
    const auto box = drawing(Kind::box, {{100, 100}, {200, 200}});
    for (const auto& original : {counter, text, box}) {
        const auto grabbed = canvas::handles(original, space).front();
        const QPointF press = grabbed.position + QPointF(4, -3);
        const auto result = canvas::resizeDrawing(original, grabbed, press, press, space, false);
        EXPECT_EQ(result.size, original.size) << int(original.kind);
        ASSERT_EQ(result.points.size(), original.points.size());
        for (std::size_t i = 0; i < result.points.size(); ++i) {
            EXPECT_NEAR(result.points[i].x, original.points[i].x, 1e-9);
            EXPECT_NEAR(result.points[i].y, original.points[i].y, 1e-9);
        }
    }
}

TEST(CanvasResize, RulesTable)
{
    const CanvasSpace space = unitSpace();
    const auto box = drawing(Kind::box, {{100, 100}, {200, 200}});
    const auto left = canvas::PlacedHandle{Handle::edge(-1, 0), {100, 150}};
    // Dragging the left edge past the right one stops 6 before it.
    auto r = canvas::resizeDrawing(box, left, {100, 150}, {400, 150}, space, false);
    EXPECT_NEAR(space.viewPoint(r.points[0]).x(), 194, 1e-9);
    // Points stored bottom-right first come out top-left first.
    const auto reversed = drawing(Kind::box, {{200, 200}, {100, 100}});
    const auto right = canvas::PlacedHandle{Handle::edge(1, 1), {200, 200}};
    r = canvas::resizeDrawing(reversed, right, {200, 200}, {250, 260}, space, false);
    EXPECT_EQ(space.viewPoint(r.points[0]), QPointF(100, 100));
    EXPECT_EQ(space.viewPoint(r.points[1]), QPointF(250, 260));

    auto counter = drawing(Kind::stepMarker, {{500, 500}});
    const auto size = canvas::handles(counter, space).front();
    EXPECT_EQ(canvas::resizeDrawing(counter, size, size.position, {500, 500}, space, false).size, 8);
    EXPECT_EQ(canvas::resizeDrawing(counter, size, size.position, {2000, 2000}, space, false).size,
              canvas::kCounterSizeRange.max);

    auto text = drawing(Kind::text, {{300, 300}});
    text.text = "Hello";
    text.size = 40;
    const auto textSize = canvas::handles(text, space).front();
    const QRectF bounds = canvas::viewBounds(text, space);
    // To the text's top: 0.3 of its size.
    EXPECT_EQ(canvas::resizeDrawing(text, textSize, textSize.position, {textSize.position.x(), bounds.top()}, space, false)
                  .size,
              12);

    auto line = drawing(Kind::line, {{100, 100}, {200, 100}});
    const auto end = canvas::PlacedHandle{Handle::point(1), {200, 100}};
    r = canvas::resizeDrawing(line, end, {200, 100}, {200, 190}, space, true);
    const QPointF moved = space.viewPoint(r.points[1]) - QPointF(100, 100);
    EXPECT_NEAR(moved.x(), moved.y(), 1e-6) << "Shift keeps 45 degrees around the fixed end";

    auto tailed = drawing(Kind::text, {{300, 300}});
    tailed.tail = space.normalizedPoint({260, 360});
    const auto tail = canvas::handles(tailed, space).back();
    ASSERT_EQ(tail.handle, Handle::tail());
    r = canvas::resizeDrawing(tailed, tail, {262, 361}, {282, 391}, space, false);
    EXPECT_NEAR(space.viewPoint(*r.tail).x(), 280, 1e-9);
    EXPECT_NEAR(space.viewPoint(*r.tail).y(), 390, 1e-9);
}

TEST(CanvasBounds, CounterAndDeleteButton)
{
    auto counter = drawing(Kind::stepMarker, {{100, 100}});
    // 1000-point picture: unit 1.25; shown 800 wide gives s × unit = 1.
    const CanvasSpace space = unitSpace({1000, 1000}, 800);
    counter.points = {space.normalizedPoint({100, 100})};
    EXPECT_EQ(canvas::viewBounds(counter, space), QRectF(85, 85, 30, 30));
    EXPECT_EQ(canvas::deleteButtonCenter(QRectF(85, 85, 30, 30), 1000), QPointF(131, 69));
    EXPECT_EQ(canvas::deleteButtonCenter(QRectF(950, 5, 30, 30), 1000), QPointF(988, 12));
    EXPECT_EQ(canvas::viewBounds(UserAnnotation{}, space), QRectF());
}

TEST(CanvasSizeRanges, HandleAndSliderShareOneRange)
{
    EXPECT_EQ(canvas::kCounterSizeRange.clamp(100), 60);
    EXPECT_EQ(canvas::kTextSizeRange.clamp(2), 8);
    EXPECT_EQ(canvas::kTextSizeRange.clamp(std::nan("")), 8);
}

} // namespace
} // namespace quorva

namespace quorva {
namespace {

TEST(CanvasEditors, TextAndLabelEditorFramesAtUnitScale)
{
    // 1000-pixel picture shown 800 wide: s × unit = 1.
    const auto space = canvas::CanvasSpace::make(Step{}, {1000, 1000}, 800);
    UserAnnotation text;
    text.kind = UserAnnotation::Kind::text;
    text.text = "Hi";
    text.points = {space.normalizedPoint({100, 200})};
    struct Case {
        std::optional<double> size;
        double font;
        double height;
    };
    for (const Case& c : {Case{std::nullopt, 12, 24}, Case{20, 20, 38}}) {
        text.size = c.size;
        const auto frame = canvas::textEditorFrame(text, space);
        ASSERT_TRUE(frame);
        EXPECT_DOUBLE_EQ(frame->fontSize, c.font);
        EXPECT_NEAR(frame->rect.height(), c.height, 1e-9);
        EXPECT_DOUBLE_EQ(frame->rect.left(), 100) << "the left edge sits on the anchor";
        EXPECT_DOUBLE_EQ(frame->rect.center().y(), 200);
        EXPECT_GE(frame->rect.width(), 160);
    }
    EXPECT_FALSE(canvas::textEditorFrame(UserAnnotation{}, space)) << "no points, no editor";
    const auto label = canvas::labelEditorFrame(QRectF(50 / 0.8, 60 / 0.8, 100 / 0.8, 20 / 0.8), space);
    EXPECT_NEAR(label.rect.width(), 180, 1e-9);
    EXPECT_NEAR(label.rect.height(), 26, 1e-9);
    EXPECT_NEAR(label.fontSize, 12, 1e-9);
    EXPECT_NEAR(label.cornerRadius, 8, 1e-9);
    EXPECT_NEAR(label.rect.left(), 50, 1e-9);
}

} // namespace
} // namespace quorva
