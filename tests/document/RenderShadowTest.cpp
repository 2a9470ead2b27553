#include "DocumentFixture.h"

#include "document/RenderFonts.h"
#include "document/RenderShadow.h"

#include <QPainter>
#include <QPainterPath>

#include <numeric>

namespace quorva {
namespace {

class RenderShadowTest : public test::GuiTest {};

TEST_F(RenderShadowTest, BlurIsThreeBoxPasses)
{
    const int n = 11;
    std::vector<float> alpha(n * n, 0.0f);
    alpha[5 * n + 5] = 1.0f;
    boxBlurAlpha(alpha, n, n, 1);
    // Three passes of a 3-wide box: 1, 3, 6, 7, 6, 3, 1 (of 27) on each axis.
    const double kernel[] = {1, 3, 6, 7, 6, 3, 1};
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_NEAR(alpha[(y + 2) * n + (x + 2)], kernel[y] * kernel[x] / (27.0 * 27.0), 1e-6);
    EXPECT_NEAR(std::accumulate(alpha.begin(), alpha.end(), 0.0), 1.0, 1e-5);
    EXPECT_EQ(alpha[0], 0.0f);
}

TEST_F(RenderShadowTest, ShadowFallsBelowTheMarkAndIsRepeatable)
{
    const auto draw = [] {
        QImage image = renderfonts::makeCanvas(60, 60);
        image.fill(Qt::white);
        QPainter p(&image);
        drawWithShadow(p, Shadow{QColor(0, 0, 0, 128), 4, QPointF(0, 6)}, QRectF(20, 10, 20, 20),
                       [](QPainter& q) { q.fillRect(QRectF(20, 10, 20, 20), Qt::red); });
        return image;
    };
    const QImage image = draw();
    EXPECT_EQ(image, draw());
    EXPECT_EQ(image.pixel(30, 20), qRgb(255, 0, 0));      // the mark itself
    EXPECT_LT(qRed(image.pixel(30, 33)), 200);            // shadow under it
    EXPECT_EQ(image.pixel(30, 3), qRgb(255, 255, 255));   // none above
    EXPECT_EQ(image.pixel(5, 50), qRgb(255, 255, 255));   // none far away
}

// The card's shadow put together from nine cached pieces matches the shadow
// of the whole shape, at whole and fractional positions.
TEST_F(RenderShadowTest, NinePatchShadowMatchesTheWholeShadow)
{
    const Shadow shadow{QColor::fromRgbF(0, 0, 0, 0.22f), 26.5, QPointF(0, 8.8)};
    for (const QRectF card : {QRectF(60, 50, 300, 200), QRectF(60.4, 49.7, 301.3, 180.6)}) {
        const auto draw = [&](bool pieces) {
            QImage image = renderfonts::makeCanvas(440, 320);
            image.fill(qRgb(200, 220, 250));
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath shape;
            shape.addRoundedRect(card, 7.4, 7.4);
            if (pieces)
                drawRoundedRectWithShadow(p, shadow, card, 7.4, Qt::white);
            else
                drawWithShadow(p, shadow, card, [&](QPainter& q) { q.fillPath(shape, Qt::white); });
            return image;
        };
        const QImage whole = draw(false);
        const QImage pieces = draw(true);
        int largest = 0;
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x)
                largest = std::max(largest, test::channelDistance(whole.pixel(x, y), pieces.pixel(x, y)));
        EXPECT_LE(largest, 2) << card.x();
        // The shadow is there: darker below the card than far from it.
        EXPECT_LT(qRed(pieces.pixel(200, static_cast<int>(card.bottom()) + 10)), 190);
        EXPECT_EQ(pieces.pixel(5, 5), qRgb(200, 220, 250));
    }
}

} // namespace
} // namespace quorva
