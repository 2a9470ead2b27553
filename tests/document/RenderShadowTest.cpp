#include "DocumentFixture.h"

#include "document/RenderFonts.h"
#include "document/RenderShadow.h"

#include <QPainter>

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

} // namespace
} // namespace quorva
