// Frames decoded for generation: a colour JPEG is decoded straight into 32
// bits a pixel, exactly as the image reader decodes it; anything else goes
// through the reader.

#include "generation/FramePicture.h"

#include "GenerationFixtures.h"

#include <QBuffer>
#include <QImageReader>
#include <QTransform>

#include <gtest/gtest.h>

#include <cstring>

namespace quorva {
namespace {

std::string encoded(const QImage& picture, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(picture.save(&buffer, format, quality));
    return bytes.toStdString();
}

QImage readByTheReader(const std::string& bytes)
{
    QByteArray data = QByteArray::fromStdString(bytes);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    return reader.read();
}

bool sameBytes(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.format() != b.format())
        return false;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), static_cast<std::size_t>(a.width()) * a.depth() / 8) != 0)
            return false;
    return true;
}

class FramePictureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::ensureGuiApplication(); }
};

TEST_F(FramePictureTest, FramesDecodeAsTheImageReaderDecodesThem)
{
    for (const char* name : {"dialog-buttons.png", "gtk2-folder-dialog.png"}) {
        const QImage screen(QString(QUORVA_TEST_DATA) + "/" + name);
        ASSERT_FALSE(screen.isNull()) << name;
        const struct {
            const char* what;
            std::string bytes;
        } cases[] = {
            {"colour JPEG", encoded(screen, "JPEG", 80)},
            {"colour JPEG at full quality", encoded(screen, "JPEG", 100)},
            {"grey JPEG", encoded(screen.convertToFormat(QImage::Format_Grayscale8), "JPEG", 80)},
            {"PNG", encoded(screen, "PNG")},
        };
        for (const auto& c : cases) {
            const auto decoded = decodePicture(c.bytes);
            ASSERT_TRUE(decoded) << name << ", " << c.what;
            const QImage expected = readByTheReader(c.bytes);
            EXPECT_TRUE(sameBytes(*decoded, expected))
                << name << ", " << c.what << ": format " << int(decoded->format()) << " against " << int(expected.format());
        }
    }
}

// Masking looks at a frame only down to some row: those rows are decoded as
// a whole decode gives them, and the rest is black.
TEST_F(FramePictureTest, FramesDecodedDownToARowHoldTheWholeDecodesRowsAboveIt)
{
    const QImage screen(QString(QUORVA_TEST_DATA) + "/gtk2-folder-dialog.png");
    ASSERT_FALSE(screen.isNull());
    const int h = screen.height();
    for (const int quality : {80, 100}) {
        const std::string bytes = encoded(screen, "JPEG", quality);
        const auto whole = decodePicture(bytes);
        ASSERT_TRUE(whole);
        for (const int rows : {0, 1, 7, 8, 9, 16, 17, h / 2, h - 1, h, h + 5}) {
            SCOPED_TRACE(testing::Message() << "quality " << quality << ", " << rows << " rows");
            int askedHeight = -1;
            const auto top = decodePictureDownTo(bytes, [&](int height) {
                askedHeight = height;
                return rows;
            });
            ASSERT_TRUE(top);
            EXPECT_EQ(askedHeight, h);
            ASSERT_EQ(top->size(), whole->size());
            ASSERT_EQ(top->format(), whole->format());
            const std::size_t lineBytes = static_cast<std::size_t>(top->width()) * 4;
            const std::string black(lineBytes, '\0');
            for (int y = 0; y < h; ++y) {
                const auto* line = reinterpret_cast<const char*>(top->constScanLine(y));
                if (y < rows)
                    ASSERT_EQ(std::memcmp(line, whole->constScanLine(y), lineBytes), 0) << "row " << y;
                else
                    ASSERT_EQ(std::memcmp(line, black.data(), lineBytes), 0) << "row " << y;
            }
        }
    }
    // Pictures of other kinds are decoded whole.
    for (const std::string& bytes : {encoded(screen, "PNG"), encoded(screen.convertToFormat(QImage::Format_Grayscale8), "JPEG")}) {
        const auto top = decodePictureDownTo(bytes, [](int) { return 3; });
        ASSERT_TRUE(top);
        EXPECT_TRUE(sameBytes(*top, *decodePicture(bytes)));
    }
    EXPECT_FALSE(decodePictureDownTo(encoded(screen, "JPEG").substr(0, 200), [](int) { return 3; }));
}

TEST_F(FramePictureTest, BrokenFramesDecodeToNothing)
{
    const QImage screen(QString(QUORVA_TEST_DATA) + "/dialog-buttons.png");
    const std::string whole = encoded(screen, "JPEG", 80);
    for (const std::string& bytes : {std::string(), whole.substr(0, 200), std::string("\xFF\xD8\xFF\x00 not a picture", 20)})
        EXPECT_FALSE(decodePicture(bytes)) << bytes.size() << " bytes";
}

} // namespace
} // namespace quorva
