#include "DocumentFixture.h"

#include "document/ScreenshotRenderer.h"
#include "document/UserAnnotationDrawing.h"

#include <cmath>

namespace quorva {
namespace {

using namespace ScreenshotRenderer;

const RenderStyle kPlain{QColor(0x4E, 0xAC, 0xE8), false, false};

bool isReddish(QRgb c)
{
    return qRed(c) > 150 && qGreen(c) < 120 && qBlue(c) < 120;
}

bool isAccentish(QRgb c)
{
    return qBlue(c) > 170 && qRed(c) < 140 && qBlue(c) - qRed(c) > 60;
}

bool isWhitish(QRgb c)
{
    return qRed(c) > 235 && qGreen(c) > 235 && qBlue(c) > 235;
}

class ScreenshotRendererTest : public test::GuiTest {};

TEST_F(ScreenshotRendererTest, CropsAndScales)
{
    const QImage source = test::quadrantPicture(200, 150);
    Step step;
    step.showAnnotations = false;
    step.cropEnabled = true;
    step.crop = NormalizedRect{0, 0, 0.5, 0.5};
    const auto cropped = render(step, 1, source, kPlain, 2000, false);
    ASSERT_TRUE(cropped);
    EXPECT_EQ(cropped->size(), QSize(100, 75)); // never scaled up
    EXPECT_EQ(cropped->pixel(10, 10), qRgb(200, 40, 40));
    EXPECT_EQ(cropped->pixel(95, 70), qRgb(200, 40, 40));

    step.cropEnabled = false;
    const auto scaled = render(step, 1, source, kPlain, 100, false);
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->size(), QSize(100, 75));
    EXPECT_EQ(scaled->pixel(10, 10), qRgb(200, 40, 40));
    EXPECT_EQ(scaled->pixel(90, 10), qRgb(40, 200, 40));
    EXPECT_EQ(scaled->pixel(10, 70), qRgb(40, 40, 200));

    EXPECT_FALSE(render(step, 1, QImage(), kPlain, 100, false));
}

// Scaling a 2880-pixel picture of one-pixel black and white stripes down to
// 800 pixels averages every output pixel over the source pixels it covers:
// an even grey, where sampling 2 × 2 pixels per output pixel gives black,
// white and everything between depending on where each sample falls.
TEST_F(ScreenshotRendererTest, DownscaleAveragesFineDetailToAnEvenGrey)
{
    for (const bool vertical : {true, false}) {
        QImage source(2880, 1800, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < source.height(); ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(source.scanLine(y));
            for (int x = 0; x < source.width(); ++x)
                row[x] = ((vertical ? x : y) % 2) ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
        }
        Step step;
        step.showAnnotations = false;
        const auto out = render(step, 1, source, kPlain, 800, false);
        ASSERT_TRUE(out);
        ASSERT_EQ(out->size(), QSize(800, 500));
        int lowest = 255;
        int highest = 0;
        for (int y = 0; y < out->height(); ++y)
            for (int x = 0; x < out->width(); ++x) {
                const int grey = qGreen(out->pixel(x, y));
                lowest = std::min(lowest, grey);
                highest = std::max(highest, grey);
            }
        // Each output pixel covers 3.6 stripes: between 1.6 and 2 of the 3.6 are white.
        EXPECT_GE(lowest, 255 * 1.6 / 3.6 - 1) << (vertical ? "vertical" : "horizontal");
        EXPECT_LE(highest, 255 * 2.0 / 3.6 + 1) << (vertical ? "vertical" : "horizontal");
    }
}

TEST_F(ScreenshotRendererTest, RoundedCornersAndBorder)
{
    const QImage source = test::uniformPicture(200, 150, qRgb(255, 255, 255));
    Step step;
    step.showAnnotations = false;
    const auto out = render(step, 1, source, RenderStyle{QColor(Qt::blue), true, false}, 1000, false);
    ASSERT_TRUE(out);
    EXPECT_EQ(qAlpha(out->pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(out->pixel(100, 75)), 255);
    // The hairline border darkens the edge a little.
    EXPECT_LT(qRed(out->pixel(100, 0)), 250);
    const auto square = render(step, 1, source, kPlain, 1000, false);
    EXPECT_EQ(square->pixel(0, 0), qRgb(255, 255, 255));
}

// A source with "text": one-pixel black and white stripes inside the area
// that gets hidden, mid grey elsewhere.
QImage textPicture()
{
    QImage image = test::uniformPicture(200, 150, qRgb(128, 128, 128));
    for (int y = 50; y < 100; ++y)
        for (int x = 50; x < 150; ++x)
            image.setPixel(x, y, (x % 2) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    return image;
}

Step stepHiding(QRectF area, std::optional<UserAnnotation::Fill> fill)
{
    Step step;
    step.showAnnotations = false;
    UserAnnotation hide;
    hide.kind = UserAnnotation::Kind::redact;
    hide.points = {{area.left(), area.top()}, {area.right(), area.bottom()}};
    hide.fill = fill;
    step.userAnnotations = {hide};
    return step;
}

TEST_F(ScreenshotRendererTest, PixelatedHideAreaCoversTheTextAndNothingElse)
{
    const QImage source = textPicture();
    const Step step = stepHiding(QRectF(0.25, 50.0 / 150, 0.5, 50.0 / 150), std::nullopt);
    const auto out = render(step, 1, source, kPlain, 1000, false);
    ASSERT_TRUE(out);
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 200; ++x) {
            const bool inside = x >= 50 && x < 150 && y >= 50 && y < 100;
            const bool edge = x >= 48 && x < 152 && y >= 48 && y < 102 && !(x >= 53 && x < 147 && y >= 53 && y < 97);
            const QRgb pixel = out->pixel(x, y);
            if (!inside && !edge) {
                ASSERT_EQ(pixel, source.pixel(x, y)) << x << "," << y;
            }
            if (inside && !edge) {
                // No original text pixel survives: every pixel is a blend.
                ASSERT_GT(qRed(pixel), 60) << x << "," << y;
                ASSERT_LT(qRed(pixel), 200) << x << "," << y;
            }
        }
    // Blocks are flat: unit 0.75, cell 25 pixels, so (55..74, 55..74) is one block.
    EXPECT_EQ(out->pixel(56, 56), out->pixel(73, 73));
    // The true average of the first 25-pixel cell (13 white columns of 25:
    // 132.6) under the 18 % veil of grey 128.
    EXPECT_NEAR(qRed(out->pixel(60, 60)), 0.82 * 133 + 0.18 * 128, 1);
}

TEST_F(ScreenshotRendererTest, PixelationIsATrueBoxAverage)
{
    QImage source = test::uniformPicture(4, 4, qRgb(0, 0, 0));
    source.setPixel(0, 0, qRgb(255, 255, 255));
    source.setPixel(3, 3, qRgb(100, 0, 0));
    const QImage small = boxAverage(source, QRect(0, 0, 4, 4), 2, 2);
    ASSERT_EQ(small.size(), QSize(2, 2));
    EXPECT_EQ(small.pixel(0, 0), qRgb(64, 64, 64));  // (255 + 0 + 0 + 0) / 4, rounded
    EXPECT_EQ(small.pixel(1, 1), qRgb(25, 0, 0));
    EXPECT_EQ(small.pixel(1, 0), qRgb(0, 0, 0));
}

TEST_F(ScreenshotRendererTest, SolidAndTooSmallHideAreasAreFilledFlat)
{
    const QImage source = textPicture();
    const auto solid = render(stepHiding(QRectF(0.25, 50.0 / 150, 0.5, 50.0 / 150), UserAnnotation::Fill::solid),
                              1, source, kPlain, 1000, false);
    ASSERT_TRUE(solid);
    EXPECT_EQ(solid->pixel(100, 75), hideFillColor().rgb());
    EXPECT_EQ(solid->pixel(60, 60), hideFillColor().rgb());

    // 1.5 source pixels wide: too small to pixelate, filled solid.
    const auto thin = render(stepHiding(QRectF(100.0 / 200, 0.2, 1.5 / 200, 0.6), std::nullopt), 1, source, kPlain,
                             1000, false);
    ASSERT_TRUE(thin);
    EXPECT_EQ(thin->pixel(100, 75), hideFillColor().rgb());

    // Hidden areas stay off when the step doesn't show them.
    Step off = stepHiding(QRectF(0.25, 50.0 / 150, 0.5, 50.0 / 150), UserAnnotation::Fill::solid);
    off.showRedactions = false;
    EXPECT_EQ(render(off, 1, source, kPlain, 1000, false)->pixel(60, 60), source.pixel(60, 60));
}

// Sign-in details hidden automatically are filled flat whatever fill they
// carry: pixelated text in a known font can be read back.
TEST_F(ScreenshotRendererTest, AutomaticallyHiddenAreasAreNeverPixelated)
{
    const QImage source = textPicture();
    for (const auto fill : {std::optional<UserAnnotation::Fill>(), std::optional(UserAnnotation::Fill::outline),
                            std::optional(UserAnnotation::Fill::tinted)}) {
        Step step = stepHiding(QRectF(0.25, 50.0 / 150, 0.5, 50.0 / 150), fill);
        step.userAnnotations[0].autoHidden = "password";
        const auto out = render(step, 1, source, kPlain, 1000, false);
        ASSERT_TRUE(out);
        for (const QPoint at : {QPoint(60, 60), QPoint(100, 75), QPoint(140, 90)})
            EXPECT_EQ(out->pixel(at), hideFillColor().rgb()) << at.x() << "," << at.y();
    }
}

// `showRedactions` off uncovers hidden areas in the editor's view only:
// the copy every file export renders covers them again.
TEST_F(ScreenshotRendererTest, ExportedStepsAlwaysCoverHiddenAreas)
{
    const QImage source = textPicture();
    Step step = stepHiding(QRectF(0.25, 50.0 / 150, 0.5, 50.0 / 150), UserAnnotation::Fill::solid);
    step.showAnnotations = true;
    step.showRedactions = false;
    UserAnnotation box;
    box.kind = UserAnnotation::Kind::box;
    box.points = {{0.05, 0.05}, {0.2, 0.2}};
    step.userAnnotations.push_back(box);
    for (const bool highlights : {true, false}) {
        const Step exported = exportedStep(step, highlights);
        EXPECT_TRUE(exported.showRedactions);
        EXPECT_EQ(exported.showAnnotations, highlights);
        EXPECT_EQ(exported.userAnnotations.size(), highlights ? 2u : 1u);
        const auto out = render(exported, 1, source, kPlain, 1000, false);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->pixel(100, 75), hideFillColor().rgb()) << highlights;
    }
}

TEST_F(ScreenshotRendererTest, ClickHighlightDrawsRingSpotlightAndBadge)
{
    const QImage source = test::uniformPicture(400, 300, qRgb(255, 255, 255));
    Step step;
    Annotation click;
    click.kind = Annotation::Kind::click;
    click.point = NormalizedPoint{0.5, 0.5};
    step.annotations = {click};
    const auto out = render(step, 1, source, RenderStyle{QColor(0x4E, 0xAC, 0xE8), false, true}, 1000, false);
    ASSERT_TRUE(out);
    // unit 0.75: the ring has radius 15 around (200, 150).
    // The thin accent stroke is blended with the white under-stroke.
    int strongest = 0;
    for (int x = 212; x <= 218; ++x)
        strongest = std::max(strongest, qBlue(out->pixel(x, 150)) - qRed(out->pixel(x, 150)));
    EXPECT_GT(strongest, 50);
    for (int x = 190; x <= 210; ++x)
        EXPECT_LT(qBlue(out->pixel(x, 150)) - qRed(out->pixel(x, 150)), 10) << x;
    EXPECT_TRUE(isWhitish(out->pixel(200, 150)));       // inside the spotlight hole
    EXPECT_EQ(qRed(out->pixel(390, 290)), 237);          // darkened by 7 % outside it
    // Badge off the target's top-left corner (186.5, 136.5), moved out by 0.75 r: (178.1, 128.1).
    EXPECT_TRUE(isAccentish(out->pixel(178 + 6, 128 + 6)));
    EXPECT_FALSE(isAccentish(out->pixel(190, 140))) << "the badge covers none of the target";
    EXPECT_TRUE(isWhitish(out->pixel(300, 150)));
}

TEST_F(ScreenshotRendererTest, DragWithoutEndPointPointsRightAtItsStart)
{
    const QImage source = test::uniformPicture(800, 600, qRgb(255, 255, 255)); // unit 1
    Step step;
    Annotation drag;
    drag.kind = Annotation::Kind::drag;
    drag.point = NormalizedPoint{0.5, 0.5};
    step.annotations = {drag};
    const auto out = render(step, 1, source, kPlain, 1000, false);
    ASSERT_TRUE(out);
    // The head's tip is the start point; its body lies to the left.
    EXPECT_TRUE(isAccentish(out->pixel(400 - 10, 300)));
    EXPECT_FALSE(isAccentish(out->pixel(400 + 10, 300)));
    // The start ring of radius 20.
    int strongest = 0;
    for (int x = 417; x <= 423; ++x)
        strongest = std::max(strongest, qBlue(out->pixel(x, 300)) - qRed(out->pixel(x, 300)));
    EXPECT_GT(strongest, 50);
}

TEST_F(ScreenshotRendererTest, CircleHighlightDrawsOnlyItsRedEllipse)
{
    const QImage source = test::uniformPicture(800, 600, qRgb(255, 255, 255));
    Step step;
    Annotation circle;
    circle.kind = Annotation::Kind::circle;
    circle.targetRect = NormalizedRect{0.25, 0.25, 0.5, 0.5};
    step.annotations = {circle};
    const auto out = render(step, 1, source, RenderStyle{QColor(0x4E, 0xAC, 0xE8), false, true}, 1000, false);
    ASSERT_TRUE(out);
    // No spotlight: the far corner keeps its white.
    EXPECT_EQ(out->pixel(790, 590), qRgb(255, 255, 255));
    // The ellipse passes the rectangle's left middle, grown by 3u: (197, 300).
    EXPECT_TRUE(isReddish(out->pixel(197, 300)));
    EXPECT_TRUE(isWhitish(out->pixel(400, 300)));
}

TEST_F(ScreenshotRendererTest, BadgeOnlyWithAnnotationsShown)
{
    const QImage source = test::uniformPicture(400, 300, qRgb(255, 255, 255));
    Step step;
    const auto shown = render(step, 7, source, kPlain, 1000, false);
    ASSERT_TRUE(shown);
    // No highlight: the badge sits near the top-left corner (21, 21).
    EXPECT_TRUE(isAccentish(shown->pixel(21 + 6, 21 + 6)));
    step.showAnnotations = false;
    const auto hidden = render(step, 7, source, kPlain, 1000, false);
    EXPECT_EQ(hidden->pixel(27, 27), qRgb(255, 255, 255));
}

struct DrawingCase {
    const char* name;
    UserAnnotation::Kind kind;
    std::vector<NormalizedPoint> points;
    std::optional<UserAnnotation::Fill> fill;
    std::vector<QPoint> painted;
    std::vector<QPoint> clear;
};

TEST_F(ScreenshotRendererTest, EachDrawingKindRendersWhereItsPointsSay)
{
    using K = UserAnnotation::Kind;
    const DrawingCase cases[] = {
        {"line", K::line, {{0.1, 0.5}, {0.9, 0.5}}, {}, {{200, 150}, {60, 150}}, {{200, 100}, {20, 150}}},
        {"arrow", K::arrow, {{0.1, 0.5}, {0.9, 0.5}}, {}, {{150, 150}, {354, 150}}, {{200, 120}, {380, 150}}},
        {"box", K::box, {{0.25, 0.25}, {0.75, 0.75}}, {}, {{100, 150}, {200, 75}}, {{200, 150}, {80, 150}}},
        {"solid box", K::box, {{0.25, 0.25}, {0.75, 0.75}}, UserAnnotation::Fill::solid, {{200, 150}, {110, 90}},
         {{80, 150}}},
        {"circle", K::circle, {{0.25, 0.25}, {0.75, 0.75}}, {}, {{100, 150}, {200, 75}}, {{200, 150}, {104, 79}}},
        {"freehand", K::freehand, {{0.1, 0.2}, {0.5, 0.2}, {0.9, 0.2}}, {}, {{100, 60}, {300, 60}},
         {{100, 100}, {20, 60}}},
        {"counter", K::stepMarker, {{0.5, 0.5}}, {}, {{206, 156}, {194, 144}}, {{200, 180}}},
        {"text", K::text, {{0.25, 0.5}}, {}, {{104, 150}}, {{95, 150}, {104, 170}}},
    };
    const QImage source = test::uniformPicture(400, 300, qRgb(255, 255, 255));
    for (const DrawingCase& c : cases) {
        Step step;
        step.showAnnotations = false;
        UserAnnotation a;
        a.kind = c.kind;
        a.points = c.points;
        a.color = AnnotationColor::red;
        a.lineWidth = 4;
        a.fill = c.fill;
        if (c.kind == K::text)
            a.text = "Hello there";
        step.userAnnotations = {a};
        const auto out = render(step, 3, source, kPlain, 1000, false);
        ASSERT_TRUE(out) << c.name;
        for (const QPoint& p : c.painted)
            EXPECT_TRUE(isReddish(out->pixel(p))) << c.name << " at " << p.x() << "," << p.y();
        for (const QPoint& p : c.clear)
            EXPECT_TRUE(isWhitish(out->pixel(p))) << c.name << " at " << p.x() << "," << p.y();
    }
}

TEST_F(ScreenshotRendererTest, DrawingsMadeFromTheHighlightHideWithIt)
{
    const QImage source = test::uniformPicture(400, 300, qRgb(255, 255, 255));
    Step step;
    step.showAnnotations = false;
    UserAnnotation a;
    a.kind = UserAnnotation::Kind::box;
    a.points = {{0.25, 0.25}, {0.75, 0.75}};
    a.color = AnnotationColor::red;
    a.lineWidth = 4;
    a.fill = UserAnnotation::Fill::solid;
    a.fromAuto = true;
    step.userAnnotations = {a};
    EXPECT_TRUE(isWhitish(render(step, 1, source, kPlain, 1000, false)->pixel(200, 150)));
    step.showAnnotations = true;
    EXPECT_TRUE(isReddish(render(step, 1, source, kPlain, 1000, false)->pixel(200, 150)));
}

TEST_F(ScreenshotRendererTest, BrokenGeometryIsClampedNotFatal)
{
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    const QImage source = test::uniformPicture(200, 150, qRgb(255, 255, 255));
    Step step;
    step.cropEnabled = true;
    step.crop = NormalizedRect{nan, 0, inf, 1};
    step.zoom = nan;
    step.zoomCenter = NormalizedPoint{inf, nan};
    Annotation a;
    a.kind = Annotation::Kind::drag;
    a.point = NormalizedPoint{nan, 0.5};
    a.path = {{0.1, inf}, {0.2, 0.2}};
    Annotation b;
    b.kind = Annotation::Kind::circle;
    b.targetRect = NormalizedRect{1e300, -1e300, 1e300, 1e300};
    step.annotations = {a, b};
    UserAnnotation line;
    line.kind = UserAnnotation::Kind::line;
    line.points = {{nan, 0}, {1, 1}};
    line.lineWidth = inf;
    UserAnnotation counter;
    counter.kind = UserAnnotation::Kind::stepMarker;
    counter.points = {{0.5, 0.5}};
    counter.size = nan;
    UserAnnotation hide;
    hide.kind = UserAnnotation::Kind::redact;
    hide.points = {{nan, nan}, {0.5, 0.5}};
    hide.fill = UserAnnotation::Fill::solid;
    step.userAnnotations = {line, counter, hide};
    const auto out = render(step, 1, source, kPlain, 1000, false);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->size(), QSize(200, 150));
    // A hidden area with unreadable corners covers everything rather than nothing.
    EXPECT_EQ(out->pixel(5, 140), hideFillColor().rgb());
}

} // namespace
} // namespace quorva
