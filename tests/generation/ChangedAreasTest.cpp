#include "generation/ChangedAreas.h"

#include "GenerationFixtures.h"
#include "model/FrameFingerprint.h"

#include <gtest/gtest.h>

namespace quorva {
namespace {

class ChangedAreasTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::ensureGuiApplication(); }

    static void paint(QImage& picture, int x, int y, int width, int height, QColor colour = Qt::black)
    {
        for (int row = y; row < y + height; ++row)
            for (int col = x; col < x + width; ++col)
                picture.setPixelColor(col, row, colour);
    }

    // Rows of a 100 x 100 picture with the given numbers of changed pixels, from row 10 down.
    static std::vector<NormalizedRect> bandsForRowCounts(const std::vector<int>& counts)
    {
        const QImage a = test::blankPicture(100, 100);
        QImage b = a;
        for (std::size_t i = 0; i < counts.size(); ++i)
            paint(b, 20, 10 + static_cast<int>(i), counts[i], 1);
        return changedBands(a, b, NormalizedRect{0, 0, 1, 1});
    }
};

TEST_F(ChangedAreasTest, PicturesOfDifferentSizesGiveNothing)
{
    const QImage a = test::blankPicture(1440, 900);
    QImage b = test::blankPicture(1440, 899, Qt::black);
    EXPECT_FALSE(changedArea(a, b, NormalizedRect{0, 0, 1, 1}));
    EXPECT_TRUE(changedBands(a, b, NormalizedRect{0, 0, 1, 1}).empty());
}

TEST_F(ChangedAreasTest, TheRectangleIsEnlargedClippedAndMustBeEightPixels)
{
    EXPECT_EQ(pixelRectFor(NormalizedRect{0.5, 0.5, 0.002, 0.002}, 0.01, 1000, 1000), (PixelRect{490, 490, 22, 22}));
    EXPECT_EQ(pixelRectFor(NormalizedRect{0.995, 0, 0.1, 0.1}, 0.01, 1000, 1000), (PixelRect{985, 0, 15, 110}));

    const QImage a = test::blankPicture(1000, 1000);
    QImage b = a;
    paint(b, 491, 491, 1, 6); // inside the margin, outside the rectangle itself
    const auto area = changedArea(a, b, NormalizedRect{0.5, 0.5, 0.002, 0.002});
    ASSERT_TRUE(area);
    EXPECT_DOUBLE_EQ(area->x, 0.491);
    EXPECT_DOUBLE_EQ(area->height, 0.006);

    // At the edge, clipped to 7 pixels wide: too small.
    QImage c = test::blankPicture(100, 100);
    QImage d = c;
    paint(d, 93, 0, 7, 50);
    EXPECT_FALSE(changedArea(c, d, NormalizedRect{0.94, 0.1, 0.5, 0.3})); // columns 93-99
    EXPECT_TRUE(changedArea(c, d, NormalizedRect{0.93, 0.1, 0.5, 0.3}));  // columns 92-99
}

// The comparison greys and scales an area its own, quicker way: on real
// screens it lands within a grey level of the frames' fingerprints (whose
// bytes recordings on disk keep), whatever the picture's format.
TEST_F(ChangedAreasTest, AreasAreGreyedAsFingerprintsAreWithinAGreyLevel)
{
    for (const char* name : {"dialog-buttons.png", "gtk2-folder-dialog.png"}) {
        const QImage screen(QString(QUORVA_TEST_DATA) + "/" + name);
        ASSERT_FALSE(screen.isNull()) << name;
        const PixelRect areas[] = {{0, 0, screen.width(), screen.height()},
                                   {screen.width() / 7, screen.height() / 5, screen.width() / 2 + 3, screen.height() / 3 + 1}};
        for (const PixelRect& area : areas)
            for (const auto& [columns, rows] : {std::pair{area.width * 10 / 21, area.height * 10 / 21},
                                               std::pair{area.width, area.height}, std::pair{7, 5}}) {
                for (const auto format : {QImage::Format_RGB888, QImage::Format_ARGB32, QImage::Format_RGB32,
                                          QImage::Format_Indexed8}) {
                    const QImage picture = screen.convertToFormat(format);
                    const QImage crop =
                        picture.copy(area.x, area.y, area.width, area.height).convertToFormat(QImage::Format_ARGB32);
                    const auto expected = fingerprint::make(crop.constBits(), crop.width(), crop.height(),
                                                            static_cast<int>(crop.bytesPerLine()), columns, rows);
                    ASSERT_TRUE(expected);
                    const auto grey = scaledGreyArea(picture, area, columns, rows);
                    ASSERT_TRUE(grey);
                    ASSERT_EQ(grey->size(), expected->size());
                    int furthest = 0;
                    for (std::size_t i = 0; i < grey->size(); ++i)
                        furthest = std::max(furthest, std::abs(int((*grey)[i]) - int((*expected)[i])));
                    EXPECT_LE(furthest, 1) << name << " " << area.width << "x" << area.height << " to " << columns
                                           << "x" << rows << " format " << int(format);
                }
            }
    }
    const QImage small = test::blankPicture(10, 10);
    EXPECT_FALSE(scaledGreyArea(small, {5, 5, 6, 5}, 3, 3)) << "an area leaving the picture";
}

TEST_F(ChangedAreasTest, WideAreasAreComparedAtReducedScale)
{
    const QImage a = test::blankPicture(2000, 100);
    QImage b = a;
    paint(b, 120, 40, 4, 8);
    // Enlarged this is columns 100 to 1900: 1800 pixels, compared at 900.
    const auto area = changedArea(a, b, NormalizedRect{0.06, 0.2, 0.88, 0.6});
    ASSERT_TRUE(area);
    EXPECT_DOUBLE_EQ(area->x, 0.06);
    EXPECT_DOUBLE_EQ(area->width, 4.0 / 2000);
}

TEST_F(ChangedAreasTest, ChangeThresholdAndTheSixPixelMinimum)
{
    const QImage a = test::blankPicture(100, 100, QColor(100, 100, 100));
    QImage slight = a;
    paint(slight, 10, 10, 6, 1, QColor(124, 124, 124));
    EXPECT_FALSE(changedArea(a, slight, NormalizedRect{0, 0, 1, 1}));
    QImage enough = a;
    paint(enough, 10, 10, 6, 1, QColor(125, 125, 125));
    const auto area = changedArea(a, enough, NormalizedRect{0, 0, 1, 1});
    ASSERT_TRUE(area);
    EXPECT_DOUBLE_EQ(area->x, 0.10);
    EXPECT_DOUBLE_EQ(area->y, 0.10);
    EXPECT_DOUBLE_EQ(area->width, 0.06);
    EXPECT_DOUBLE_EQ(area->height, 0.01);
    EXPECT_EQ(changedArea(enough, a, NormalizedRect{0, 0, 1, 1}), area); // order does not matter

    QImage five = a;
    paint(five, 10, 10, 5, 1, Qt::white);
    EXPECT_FALSE(changedArea(a, five, NormalizedRect{0, 0, 1, 1}));
}

TEST_F(ChangedAreasTest, BandsOfChangedRows)
{
    const auto bridged = bandsForRowCounts({3, 0, 0, 4});
    ASSERT_EQ(bridged.size(), 1u);
    EXPECT_DOUBLE_EQ(bridged[0].x, 0.20);
    EXPECT_DOUBLE_EQ(bridged[0].y, 0.10);
    EXPECT_DOUBLE_EQ(bridged[0].width, 0.04);
    EXPECT_DOUBLE_EQ(bridged[0].height, 0.04);

    EXPECT_TRUE(bandsForRowCounts({3, 0, 0, 0, 4}).empty());
    EXPECT_EQ(bandsForRowCounts({3, 4}).size(), 1u);
    EXPECT_TRUE(bandsForRowCounts({3}).empty());
    EXPECT_TRUE(bandsForRowCounts({1, 1, 1, 1}).empty());
    EXPECT_TRUE(bandsForRowCounts({3, 1, 1, 1}).empty()); // single pixels are quiet

    // Two separate bands, top to bottom.
    const QImage a = test::blankPicture(100, 100);
    QImage b = a;
    paint(b, 10, 20, 5, 3);
    paint(b, 50, 60, 8, 4);
    const auto bands = changedBands(a, b, NormalizedRect{0, 0, 1, 1});
    ASSERT_EQ(bands.size(), 2u);
    EXPECT_DOUBLE_EQ(bands[0].y, 0.20);
    EXPECT_DOUBLE_EQ(bands[1].y, 0.60);
    EXPECT_DOUBLE_EQ(bands[1].x, 0.50);
    EXPECT_DOUBLE_EQ(bands[1].height, 0.04);
}

} // namespace
} // namespace quorva
