// Rendered pictures compared with reference pictures kept in the test data:
// speed work on the renderer (shadows, layers, scaling) may move pixels only
// within a small tolerance.
//
// QUORVA_WRITE_GOLDEN=1 rewrites the reference pictures instead of comparing
// (then look at them before committing).

#include "DocumentFixture.h"

#include "document/Backdrop.h"
#include "document/ScreenshotRenderer.h"

#include <cstdlib>

namespace quorva {
namespace {

class RenderReferenceTest : public test::GuiTest {};

// Flat blocks of colour with a few lines: compresses well and shows every
// mark's edges and shadows.
QImage blockPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int block = (x / 60 + 3 * (y / 60)) % 5;
            const int shade = 150 + block * 20;
            row[x] = (y % 97 == 0) ? qRgb(40, 40, 40) : qRgb(shade, 255 - block * 15, 200 + block * 10);
        }
    }
    return image;
}

// Every kind of mark with a shadow: the click spotlight and box, a drag
// arrow, the label pill with key caps, the number badge, a scroll capsule,
// a hover pointer and the user's arrow, box, counter and text.
Step markedStep()
{
    Step step;
    step.callout = "Click Save";
    step.keys = {"⌘", "S"};
    Annotation click;
    click.kind = Annotation::Kind::click;
    click.point = NormalizedPoint{0.4, 0.3};
    click.targetRect = NormalizedRect{0.35, 0.27, 0.1, 0.06};
    Annotation drag;
    drag.kind = Annotation::Kind::drag;
    drag.point = NormalizedPoint{0.6, 0.6};
    drag.endPoint = NormalizedPoint{0.8, 0.7};
    Annotation scroll;
    scroll.kind = Annotation::Kind::scroll;
    scroll.point = NormalizedPoint{0.9, 0.2};
    Annotation hover;
    hover.kind = Annotation::Kind::hover;
    hover.point = NormalizedPoint{0.15, 0.8};
    step.annotations = {click, drag, scroll, hover};
    UserAnnotation arrow;
    arrow.kind = UserAnnotation::Kind::arrow;
    arrow.points = {{0.1, 0.1}, {0.3, 0.25}};
    arrow.lineWidth = 3;
    UserAnnotation box;
    box.kind = UserAnnotation::Kind::box;
    box.points = {{0.5, 0.5}, {0.7, 0.65}};
    box.lineWidth = 3;
    UserAnnotation counter;
    counter.kind = UserAnnotation::Kind::stepMarker;
    counter.points = {{0.25, 0.6}};
    counter.tail = NormalizedPoint{0.32, 0.7};
    UserAnnotation text;
    text.kind = UserAnnotation::Kind::text;
    text.points = {{0.55, 0.85}};
    text.text = "Here";
    step.userAnnotations = {arrow, box, counter, text};
    return step;
}

struct Difference {
    double mean = 0;   // mean absolute difference per channel, in levels
    int largest = 0;   // the largest difference of any channel
    QPoint where;      // where it is
    double share = 0;  // share of pixels differing by more than 8 levels
};

Difference compare(const QImage& a, const QImage& b)
{
    Difference d;
    std::int64_t sum = 0;
    std::int64_t off = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            // Premultiplied: a nearly transparent pixel's colour hardly shows.
            const QRgb p = reinterpret_cast<const QRgb*>(a.constScanLine(y))[x];
            const QRgb q = reinterpret_cast<const QRgb*>(b.constScanLine(y))[x];
            const int dr = std::abs(qRed(p) - qRed(q));
            const int dg = std::abs(qGreen(p) - qGreen(q));
            const int db = std::abs(qBlue(p) - qBlue(q));
            const int da = std::abs(qAlpha(p) - qAlpha(q));
            sum += dr + dg + db + da;
            const int most = std::max({dr, dg, db, da});
            if (most > d.largest) {
                d.largest = most;
                d.where = QPoint(x, y);
            }
            if (most > 8)
                ++off;
        }
    const double pixels = static_cast<double>(a.width()) * a.height();
    d.mean = static_cast<double>(sum) / (4 * pixels);
    d.share = static_cast<double>(off) / pixels;
    return d;
}

void checkReference(const char* name, const QImage& picture)
{
    const QString file = QString::fromUtf8(QUORVA_TEST_DATA) + "/" + name;
    if (std::getenv("QUORVA_WRITE_GOLDEN")) {
        ASSERT_TRUE(picture.save(file, "PNG"));
        return;
    }
    const QImage reference = QImage(file).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_FALSE(reference.isNull()) << file.toStdString();
    const QImage actual = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_EQ(actual.size(), reference.size()) << name;
    const Difference d = compare(actual, reference);
    EXPECT_LT(d.mean, 0.3) << name;
    EXPECT_LT(d.share, 0.001) << name;
    EXPECT_LE(d.largest, 40) << name << " at " << d.where.x() << "," << d.where.y() << ": " << std::hex
                             << actual.pixel(d.where) << " where the reference has " << reference.pixel(d.where) << std::dec
                             << " (mean " << d.mean << ", share " << d.share << ")";
}

TEST_F(RenderReferenceTest, MarkedStepMatchesTheReference)
{
    // 1200 pixels wide: unit 1.5, so shadows blur over several pixels.
    const auto picture = ScreenshotRenderer::render(markedStep(), 3, blockPicture(1200, 750), RenderStyle::standard(),
                                                    1200, false);
    ASSERT_TRUE(picture);
    checkReference("render-marked.png", *picture);
}

TEST_F(RenderReferenceTest, BackdropCardMatchesTheReference)
{
    const auto card = applyBackdrop(blockPicture(600, 380), "sky", backdropPadding("M"), "");
    ASSERT_TRUE(card);
    checkReference("render-backdrop.png", *card);
}

} // namespace
} // namespace quorva
