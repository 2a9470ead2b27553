#include "DocumentFixture.h"

#include "document/RenderFonts.h"
#include "document/RenderGeometry.h"

#include <cmath>

namespace quorva {
namespace {

using namespace ScreenshotRenderer;

class RenderGeometryTest : public test::GuiTest {};

TEST_F(RenderGeometryTest, CropRule)
{
    struct Case {
        const char* name;
        std::function<void(Step&)> setUp;
        QRectF expected;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {"no visible rectangle", [](Step&) {}, {0, 0, 1024, 1024}},
        {"64 by 200 shows everything", [](Step& s) { s.cropEnabled = true; s.crop = NormalizedRect{0.125, 0.125, 64.0 / 1024, 200.0 / 1024}; },
         {0, 0, 1024, 1024}},
        {"65 by 65 is cropped", [](Step& s) { s.cropEnabled = true; s.crop = NormalizedRect{0.125, 0.125, 65.0 / 1024, 65.0 / 1024}; },
         {128, 128, 65, 65}},
        {"crop is widened to whole pixels", [](Step& s) { s.cropEnabled = true; s.crop = NormalizedRect{100.5 / 1024, 0.25, 100.0 / 1024, 0.25}; },
         {100, 256, 101, 256}},
        {"clamped to the picture", [](Step& s) { s.cropEnabled = true; s.crop = NormalizedRect{0.75, 0.75, 0.5, 0.5}; },
         {768, 768, 256, 256}},
        {"disabled crop", [](Step& s) { s.cropEnabled = false; s.crop = NormalizedRect{0.25, 0.25, 0.5, 0.5}; },
         {0, 0, 1024, 1024}},
        {"zoom 2 around the centre", [](Step& s) { s.zoom = 2; s.zoomCenter = NormalizedPoint{0.5, 0.5}; },
         {256, 256, 512, 512}},
        {"zoom near the corner stays inside", [](Step& s) { s.zoom = 4; s.zoomCenter = NormalizedPoint{0.99, 0.01}; },
         {768, 0, 256, 256}},
        {"NaN crop shows everything", [nan](Step& s) { s.cropEnabled = true; s.crop = NormalizedRect{nan, 0.1, 0.5, 0.5}; },
         {0, 0, 1024, 1024}},
    };
    for (const Case& c : cases) {
        Step step;
        c.setUp(step);
        EXPECT_EQ(cropRect(step, QSizeF(1024, 1024)), c.expected) << c.name;
    }
}

TEST_F(RenderGeometryTest, ScaleSizeAndUnit)
{
    struct Case {
        QSizeF crop;
        int maxWidth;
        bool full;
        QSize size;
        double unit;
    };
    const Case cases[] = {
        {{3000, 2000}, 1000, false, {1000, 667}, 1.25},
        {{2000, 3000}, 1000, false, {1000, 1500}, 1.875},
        {{400, 300}, 1000, false, {400, 300}, 0.75},  // never scaled up; unit floor 0.75
        {{3000, 2000}, 1000, true, {3000, 2000}, 3.75},
        {{1600, 800}, 0, false, {1600, 800}, 2.0},      // no limit
    };
    for (const Case& c : cases) {
        const QRectF crop(QPointF(0, 0), c.crop);
        const double scale = outputScale(crop, c.maxWidth, c.full);
        const QSize size = outputSize(crop, scale);
        EXPECT_EQ(size, c.size) << c.crop.width() << "x" << c.crop.height();
        EXPECT_DOUBLE_EQ(unitFor(size.width(), size.height()), c.unit);
    }
}

TEST_F(RenderGeometryTest, MapperMapsThroughCropScaleAndOrigin)
{
    const Mapper m{QSizeF(200, 100), QRectF(50, 20, 100, 50), 2, QPointF(5, 7)};
    EXPECT_EQ(m.point({0.5, 0.5}), QPointF((100 - 50) * 2 + 5, (50 - 20) * 2 + 7));
    EXPECT_EQ(m.rect({0.25, 0.2, 0.5, 0.5}), QRectF(5, 7, 200, 100));
}

TEST_F(RenderGeometryTest, HighlightRectUsesOnlyTheFirstHighlight)
{
    const Mapper m{QSizeF(100, 100), QRectF(0, 0, 100, 100), 1, QPointF()};
    Step step;
    EXPECT_FALSE(highlightRect(step, m, 1));

    Annotation both;
    both.targetRect = NormalizedRect{0.1, 0.2, 0.3, 0.4};
    both.point = NormalizedPoint{0.9, 0.9};
    step.annotations = {both};
    EXPECT_EQ(highlightRect(step, m, 1), QRectF(4, 16, 42, 48));
    EXPECT_EQ(highlightRect(step, m, 2), QRectF(-2, 12, 54, 56));

    Annotation pointOnly;
    pointOnly.point = NormalizedPoint{0.5, 0.5};
    step.annotations = {pointOnly};
    EXPECT_EQ(highlightRect(step, m, 1), QRectF(32, 32, 36, 36));

    Annotation neither;
    step.annotations = {neither, both};
    EXPECT_FALSE(highlightRect(step, m, 1));
}

TEST_F(RenderGeometryTest, TextBounds)
{
    UserAnnotation text;
    text.kind = UserAnnotation::Kind::text;
    const QFont font12 = renderfonts::font(12);
    // Empty text: one space plus padding, the height of a boxed text.
    const QRectF empty = textBounds(text, QPointF(10, 50), 1);
    EXPECT_DOUBLE_EQ(empty.height(), 1.9 * 12);
    EXPECT_DOUBLE_EQ(empty.width(), renderfonts::textWidth(" ", font12) + 20);
    EXPECT_DOUBLE_EQ(empty.left(), 10);
    EXPECT_DOUBLE_EQ(empty.center().y(), 50);

    text.text = "Hello";
    text.plain = true;
    text.size = 24;
    const QRectF plain = textBounds(text, QPointF(0, 0), 0.5);
    EXPECT_DOUBLE_EQ(plain.height(), 1.35 * 12);
    EXPECT_NEAR(plain.width(), renderfonts::textWidth("Hello", renderfonts::font(12)) + 4, 1e-9);
}

TEST_F(RenderGeometryTest, LabelRowWithTwoKeys)
{
    const QRectF bounds(0, 0, 800, 600);
    const auto g = calloutGeometry("Save", {"⌘", "S"}, std::nullopt, bounds, 1);
    ASSERT_TRUE(g);
    const double pill = renderfonts::textWidth("Save", renderfonts::font(12)) + 22;
    const QFont capFont = renderfonts::font(14, renderfonts::Weight::bold);
    const double c1 = std::max(32.0, renderfonts::textWidth("⌘", capFont) + 18);
    const double c2 = std::max(32.0, renderfonts::textWidth("S", capFont) + 18);
    const double m = pill + 12 + c1 + 8 + c2;
    EXPECT_DOUBLE_EQ(g->pillW, pill);
    EXPECT_DOUBLE_EQ(g->rowH, 32);
    ASSERT_EQ(g->capWidths.size(), 2u);
    EXPECT_DOUBLE_EQ(g->capWidths[0], c1);
    EXPECT_NEAR(g->origin.x(), 400 - m / 2, 1e-9);
    EXPECT_DOUBLE_EQ(g->origin.y(), 600 - 32 - 24);
    ASSERT_TRUE(g->pillRect);
    EXPECT_DOUBLE_EQ(g->pillRect->top(), g->origin.y() + 2);
    EXPECT_DOUBLE_EQ(g->pillRect->height(), 28);

    EXPECT_FALSE(calloutGeometry("", {}, std::nullopt, bounds, 1));
    // A label wider than 80 % of the picture gets a pill of 80 %.
    const auto wide = calloutGeometry(QString(200, 'W'), {}, std::nullopt, bounds, 1);
    ASSERT_TRUE(wide);
    EXPECT_DOUBLE_EQ(wide->pillW, 640);
    EXPECT_DOUBLE_EQ(wide->rowH, 28);
}

TEST_F(RenderGeometryTest, LabelPlacementAroundTheTarget)
{
    const QRectF bounds(0, 0, 800, 600);
    const QString text = "Click";
    const double m = renderfonts::textWidth(text, renderfonts::font(12)) + 22;
    struct Case {
        const char* name;
        QRectF target;
        QPointF origin;
    };
    const Case cases[] = {
        {"right of a small target", {100, 100, 50, 20}, {164, 110 - 14}},
        {"left when the right side is full", {700, 100, 50, 20}, {700 - 14 - m, 110 - 14}},
        {"below a wide target", {100, 100, 400, 50}, {300 - m / 2, 164}},
        {"above a wide target at the bottom", {100, 560, 400, 30}, {300 - m / 2, 560 - 14 - 28}},
        {"clamped into the picture", {0, 0, 10, 10}, {24, 8}},
    };
    for (const Case& c : cases) {
        const auto g = calloutGeometry(text, {}, c.target, bounds, 1);
        ASSERT_TRUE(g) << c.name;
        EXPECT_NEAR(g->origin.x(), c.origin.x(), 1e-9) << c.name;
        EXPECT_NEAR(g->origin.y(), c.origin.y(), 1e-9) << c.name;
    }
}

// The badge sits off a corner of its target, its whole disc outside it (a
// badge on the corner itself covered the start of a menu item's text,
// "Save As…"): the top-left corner, or the first other corner the picture's
// edges leave room at. The disc and 4 pixels always lie inside the picture.
TEST_F(RenderGeometryTest, NumberBadgeCentre)
{
    const QRectF bounds(0, 0, 800, 600);
    const auto covers = [](QPointF c, double r, const QRectF& rect) {
        const double dx = c.x() - std::clamp(c.x(), rect.left(), rect.right());
        const double dy = c.y() - std::clamp(c.y(), rect.top(), rect.bottom());
        return dx * dx + dy * dy < r * r;
    };
    EXPECT_EQ(numberBadgeCenter(std::nullopt, bounds, 1), QPointF(28, 28));
    struct Case {
        const char* what;
        QRectF target;
        double unit;
        QPointF centre;
    };
    const Case cases[] = {
        {"room at the top left", QRectF(100, 200, 50, 50), 1, QPointF(88.75, 188.75)},
        {"a menu item at the top edge: below its left end", QRectF(300, 0, 200, 22), 1, QPointF(288.75, 33.25)},
        {"a row at the left edge: above its right end", QRectF(0, 300, 300, 24), 1, QPointF(311.25, 288.75)},
        {"a small target in the top-left corner: its bottom right", QRectF(0, 0, 10, 10), 1, QPointF(21.25, 21.25)},
        {"in the bottom-right corner, pushed inward", QRectF(790, 590, 10, 10), 2, QPointF(766, 566)},
    };
    for (const Case& c : cases) {
        const QPointF centre = numberBadgeCenter(c.target, bounds, c.unit);
        EXPECT_NEAR(centre.x(), c.centre.x(), 1e-9) << c.what;
        EXPECT_NEAR(centre.y(), c.centre.y(), 1e-9) << c.what;
        EXPECT_FALSE(covers(centre, 15 * c.unit, c.target)) << c.what;
        const double r = 15 * c.unit;
        EXPECT_TRUE(bounds.adjusted(r + 4, r + 4, -r - 4, -r - 4).contains(centre)) << c.what;
    }
    // No corner has room (the target fills the picture): the top-left one, kept inside.
    EXPECT_EQ(numberBadgeCenter(QRectF(0, 0, 800, 600), bounds, 1), QPointF(19, 19));
}

TEST_F(RenderGeometryTest, CalloutFrameFollowsTheRendererRules)
{
    Step step;
    step.callout = "Open";
    Annotation click;
    click.point = NormalizedPoint{0.5, 0.5};
    step.annotations = {click};
    const RenderLayout layout = RenderLayout::make(step, QSizeF(800, 600));
    EXPECT_EQ(layout.imageRect, QRectF(0, 0, 800, 600));
    EXPECT_DOUBLE_EQ(layout.unit, 1);
    const auto frame = calloutFrame(step, layout);
    ASSERT_TRUE(frame);
    EXPECT_DOUBLE_EQ(frame->left(), 400 + 18 + 14);
    for (auto off : {&Step::editableHighlights}) {
        Step other = step;
        other.*off = true;
        EXPECT_FALSE(calloutFrame(other, layout));
    }
    Step hidden = step;
    hidden.showCallout = false;
    EXPECT_FALSE(calloutFrame(hidden, layout));
}

} // namespace
} // namespace quorva
