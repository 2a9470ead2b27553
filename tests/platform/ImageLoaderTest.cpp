#include "platform/ImageLoader.h"

#include "model/AtomicFile.h"
#include "support/TempDir.h"

#include <QImageWriter>

#include <gtest/gtest.h>

namespace quorva {
namespace {

std::filesystem::path writePicture(const std::filesystem::path& file, QSize size, QColor color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    // A marker in the top-left corner tells the orientation apart.
    for (int y = 0; y < std::min(4, size.height()); ++y)
        for (int x = 0; x < std::min(4, size.width()); ++x)
            image.setPixelColor(x, y, Qt::black);
    QImageWriter writer(QString::fromStdString(file.string()));
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return file;
}

TEST(ImageLoaderTest, LoadImageDecodesTheWholePicture)
{
    test::TempDir dir;
    const auto file = writePicture(dir / "a.png", QSize(40, 30), Qt::red);
    const auto image = loadImage(file);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(40, 30));
    EXPECT_EQ(image->pixelColor(20, 20), QColor(Qt::red));
    EXPECT_EQ(image->format(), QImage::Format_ARGB32_Premultiplied);
}

TEST(ImageLoaderTest, MissingOrCorruptFilesGiveNothing)
{
    test::TempDir dir;
    test::writeText(dir / "broken.jpg", "not a picture at all");
    EXPECT_FALSE(loadImage(dir / "missing.png"));
    EXPECT_FALSE(loadImage(dir / "broken.jpg"));
    EXPECT_FALSE(loadThumbnail(dir / "missing.png", 100));
    EXPECT_FALSE(loadThumbnail(dir / "broken.jpg", 100));
    EXPECT_FALSE(readImageSize(dir / "broken.jpg"));
}

TEST(ImageLoaderTest, PicturesAboveThePixelCapAreRefusedBeforeDecoding)
{
    test::TempDir dir;
    const auto file = writePicture(dir / "big.png", QSize(40, 30), Qt::blue);
    EXPECT_FALSE(loadImage(file, 40 * 30 - 1));
    EXPECT_TRUE(loadImage(file, 40 * 30));
}

TEST(ImageLoaderTest, ThumbnailLimitsTheLongerSide)
{
    struct Case {
        QSize picture;
        int limit;
        QSize expected;
    };
    const Case cases[] = {
        {{400, 300}, 40, {40, 30}},
        {{300, 400}, 40, {30, 40}},
        {{40, 30}, 400, {40, 30}}, // never scaled up
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        const auto file = writePicture(dir / "t.jpg", c.picture, Qt::green);
        const auto thumb = loadThumbnail(file, c.limit);
        ASSERT_TRUE(thumb);
        EXPECT_EQ(thumb->size(), c.expected) << c.picture.width() << "x" << c.picture.height();
    }
}

// Adds an EXIF block saying "turn a quarter clockwise to view" (orientation 6)
// right after the JPEG's start marker, as cameras and phones store it.
void addExifOrientation6(const std::filesystem::path& file)
{
    std::string bytes = readFile(file);
    const unsigned char app1[] = {
        0xFF, 0xE1, 0x00, 0x22,                         // APP1, length 34
        'E', 'x', 'i', 'f', 0x00, 0x00,                 // EXIF header
        'M', 'M', 0x00, 0x2A, 0x00, 0x00, 0x00, 0x08,   // big-endian TIFF, first IFD at 8
        0x00, 0x01,                                     // one entry
        0x01, 0x12, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x06, 0x00, 0x00, // Orientation = 6
        0x00, 0x00, 0x00, 0x00,                         // no next IFD
    };
    bytes.insert(2, reinterpret_cast<const char*>(app1), sizeof app1);
    writeFileAtomically(file, bytes);
}

// The picture, its stated size and its thumbnail agree on the orientation:
// drawings are stored as fractions of the upright picture, so a size or a
// picture read the other way round would put them in the wrong place.
TEST(ImageLoaderTest, AllReadersApplyTheStoredOrientation)
{
    test::TempDir dir;
    const auto file = writePicture(dir / "turned.jpg", QSize(80, 40), Qt::white);
    addExifOrientation6(file);
    const auto thumb = loadThumbnail(file, 40);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->size(), QSize(20, 40));
    // The black corner marker moved from the top-left to the top-right.
    EXPECT_LT(thumb->pixelColor(19, 0).lightness(), 100);
    EXPECT_GT(thumb->pixelColor(0, 0).lightness(), 150);

    const auto full = loadImage(file);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->size(), QSize(40, 80));
    EXPECT_LT(full->pixelColor(39, 0).lightness(), 100);
    EXPECT_GT(full->pixelColor(0, 0).lightness(), 150);

    EXPECT_EQ(readImageSize(file), QSize(40, 80));
}

TEST(ImageLoaderTest, ReadImageSizeReadsTheHeader)
{
    test::TempDir dir;
    const auto file = writePicture(dir / "s.png", QSize(33, 17), Qt::gray);
    EXPECT_EQ(readImageSize(file), QSize(33, 17));
}

} // namespace
} // namespace quorva
