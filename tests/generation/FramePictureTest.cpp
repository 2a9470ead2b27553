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

TEST_F(FramePictureTest, BrokenFramesDecodeToNothing)
{
    const QImage screen(QString(QUORVA_TEST_DATA) + "/dialog-buttons.png");
    const std::string whole = encoded(screen, "JPEG", 80);
    for (const std::string& bytes : {std::string(), whole.substr(0, 200), std::string("\xFF\xD8\xFF\x00 not a picture", 20)})
        EXPECT_FALSE(decodePicture(bytes)) << bytes.size() << " bytes";
}

} // namespace
} // namespace quorva
