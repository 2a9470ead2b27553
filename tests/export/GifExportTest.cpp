#include "export/GifExporter.h"
#include "export/GifWriter.h"

#include "ExportTestSupport.h"

#include <gif_lib.h>

#include <thread>

namespace fs = std::filesystem;

namespace quorva {
namespace {

using test::GuiTest;

struct DecodedGif {
    int width = 0;
    int height = 0;
    int frames = 0;
    std::vector<int> delays; // hundredths of a second
    bool loops = false;
    std::vector<QImage> pictures;
};

DecodedGif decodeGif(const fs::path& file)
{
    DecodedGif result;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(file.c_str(), &error);
    if (!gif)
        return result;
    if (DGifSlurp(gif) != GIF_OK) {
        DGifCloseFile(gif, &error);
        return result;
    }
    result.width = gif->SWidth;
    result.height = gif->SHeight;
    result.frames = gif->ImageCount;
    QImage canvas;
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        GraphicsControlBlock control{};
        control.TransparentColor = -1;
        if (DGifSavedExtensionToGCB(gif, i, &control) == GIF_OK)
            result.delays.push_back(control.DelayTime);
        for (int e = 0; e < image.ExtensionBlockCount; ++e)
            if (image.ExtensionBlocks[e].Function == APPLICATION_EXT_FUNC_CODE &&
                std::string(reinterpret_cast<char*>(image.ExtensionBlocks[e].Bytes), 11) == "NETSCAPE2.0")
                result.loops = true;
        // Frames may cover part of the screen, with transparent pixels
        // keeping what the frame before showed.
        const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        const int transparent = i < int(result.delays.size()) ? control.TransparentColor : -1;
        if (canvas.isNull()) {
            canvas = QImage(gif->SWidth, gif->SHeight, QImage::Format_RGB32);
            canvas.fill(Qt::black);
        }
        const GifImageDesc& d = image.ImageDesc;
        for (int y = 0; y < d.Height; ++y)
            for (int x = 0; x < d.Width; ++x) {
                const int index = image.RasterBits[y * d.Width + x];
                if (index == transparent)
                    continue;
                const GifColorType c = map->Colors[index];
                canvas.setPixel(d.Left + x, d.Top + y, qRgb(c.Red, c.Green, c.Blue));
            }
        result.pictures.push_back(canvas.copy());
    }
    DGifCloseFile(gif, &error);
    return result;
}

QImage gradient(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, (x + y) % 256));
    return image;
}

class GifExportTest : public GuiTest {};

TEST_F(GifExportTest, QuantiserKeepsFewColoursExactlyAndApproximatesManyWell)
{
    QImage few(8, 8, QImage::Format_RGB32);
    few.fill(qRgb(10, 20, 30));
    few.setPixel(3, 3, qRgb(250, 0, 0));
    const QuantizedFrame exact = quantizeFrame(few);
    EXPECT_EQ(exact.palette.size(), 2u);
    EXPECT_EQ(exact.palette[exact.indices[3 * 8 + 3]], 0xFA0000u);

    const QImage many = gradient(200, 120);
    const QuantizedFrame q = quantizeFrame(many);
    EXPECT_LE(q.palette.size(), 256u);
    EXPECT_GT(q.palette.size(), 200u) << "a real quantiser uses the palette";
    double error = 0;
    for (int y = 0; y < many.height(); ++y)
        for (int x = 0; x < many.width(); ++x) {
            const std::uint32_t c = q.palette[q.indices[std::size_t(y) * 200 + std::size_t(x)]];
            const QRgb p = many.pixel(x, y);
            error += std::abs(int(c >> 16 & 255) - qRed(p)) + std::abs(int(c >> 8 & 255) - qGreen(p)) +
                     std::abs(int(c & 255) - qBlue(p));
        }
    EXPECT_LT(error / (3.0 * 200 * 120), 6.0);
}

TEST_F(GifExportTest, StepsGifHasOneCaptionedFramePerPictureWithItsDelay)
{
    test::TempDir dir;
    std::vector<GIFExporter::Picture> pictures = {{test::uniformPicture(800, 500, qRgb(200, 30, 30)), 1, "One"},
                                                  {test::uniformPicture(800, 450, qRgb(30, 30, 200)), 2, "Two"},
                                                  {test::uniformPicture(400, 225, qRgb(30, 200, 30)), 4, "Four"}};
    std::vector<double> progress;
    GIFExportOptions options;
    GIFExporter::exportSteps(pictures, 4, dir / "steps.gif", options, [&](double f) { progress.push_back(f); });
    const DecodedGif gif = decodeGif(dir / "steps.gif");
    EXPECT_EQ(gif.width, 800);
    EXPECT_EQ(gif.height, 546);
    EXPECT_EQ(gif.frames, 3);
    EXPECT_EQ(gif.delays, (std::vector<int>{250, 250, 250}));
    EXPECT_TRUE(gif.loops);
    ASSERT_EQ(gif.pictures.size(), 3u);
    // The 450-high picture is centred: 25 white rows above it.
    EXPECT_EQ(gif.pictures[1].pixel(400, 10), qRgb(255, 255, 255));
    EXPECT_LT(test::channelDistance(gif.pictures[1].pixel(400, 30), qRgb(30, 30, 200)), 8);
    // The caption band is dark grey; the number disc is the highlight blue.
    EXPECT_LT(test::channelDistance(gif.pictures[0].pixel(400, 500 + 4), qRgb(31, 31, 31)), 6);
    EXPECT_LT(test::channelDistance(gif.pictures[0].pixel(16 + 13, 500 + 23 - 9), qRgb(78, 172, 232)), 12);
    ASSERT_FALSE(progress.empty());
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
    EXPECT_NEAR(progress[0], 0.3, 1e-9);
}

TEST_F(GifExportTest, StepsGifWithoutPicturesSaysSo)
{
    test::TempDir dir;
    try {
        GIFExporter::exportSteps({}, 3, dir / "x.gif", GIFExportOptions{}, nullptr);
        FAIL();
    } catch (const GIFExportError& e) {
        EXPECT_STREQ(e.what(), "This guide has no screenshots to put in a GIF.");
    }
}

TEST_F(GifExportTest, PortraitPictureIsFittedIntoASquareArea)
{
    const QImage frame = GIFExporter::composeStepFrame(test::uniformPicture(800, 1200, qRgb(0, 0, 0)), 1, "T", 1,
                                                       800, 1.0, 800, 46);
    EXPECT_EQ(frame.size(), QSize(800, 846));
    EXPECT_EQ(frame.pixel(100, 400), qRgb(255, 255, 255)) << "white sides";
    EXPECT_EQ(frame.pixel(400, 400), qRgb(0, 0, 0));
}

TEST(GifFrameRunsTest, RunsOfEqualHashes)
{
    using Runs = std::vector<std::pair<std::int64_t, std::int64_t>>;
    EXPECT_EQ(GIFExporter::frameRuns({}), Runs{});
    EXPECT_EQ(GIFExporter::frameRuns({5, 5, 5, 7, 5, 5}), (Runs{{0, 3}, {3, 1}, {4, 2}}));
}

TEST_F(GifExportTest, RecordingGifMergesStillStretchesIntoLongerFrames)
{
    // Four frames a second apart; frames 1 and 2 show the same picture.
    test::RecordingFolder folder(4, QSize(1280, 800));
    test::writePicture(folder.dir / folder.manifest.frames[2].file,
                       test::uniformPicture(1280, 800, qRgb(10 * 1 + 50, 100, 150)));
    folder.manifest.duration = 4.3; // the plan ends 0.3 s before the end: 4 s
    test::completeRecording(folder);
    const RecordingData recording = loadRecordingData(folder.dir.path());
    GIFExportOptions options;
    options.style = GIFExportOptions::Style::recording;
    GIFExporter::exportRecording(folder.guide, recording, folder.dir / "rec.gif", options, nullptr);
    const DecodedGif gif = decodeGif(folder.dir / "rec.gif");
    EXPECT_EQ(gif.width, 640);
    EXPECT_EQ(gif.height, 400);
    EXPECT_EQ(gif.frames, 3);
    EXPECT_EQ(gif.delays, (std::vector<int>{100, 200, 100}));
}

TEST_F(GifExportTest, OnlyTheChangedPartOfAFrameIsStored)
{
    test::TempDir dir;
    const QImage base = gradient(300, 200);
    QImage moved = base.copy();
    for (int y = 50; y < 60; ++y)
        for (int x = 100; x < 120; ++x)
            moved.setPixel(x, y, qRgb(255, 0, 0));
    {
        GifWriter writer(dir / "d.gif", 300, 200);
        writer.add(base, 0.1);
        writer.add(moved, 0.1);
        writer.add(moved, 0.1);
        writer.finish();
    }
    int error = 0;
    GifFileType* gif = DGifOpenFileName((dir / "d.gif").c_str(), &error);
    ASSERT_TRUE(gif);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    ASSERT_EQ(gif->ImageCount, 3);
    EXPECT_EQ(gif->SavedImages[1].ImageDesc.Left, 100);
    EXPECT_EQ(gif->SavedImages[1].ImageDesc.Top, 50);
    EXPECT_EQ(gif->SavedImages[1].ImageDesc.Width, 20);
    EXPECT_EQ(gif->SavedImages[1].ImageDesc.Height, 10);
    EXPECT_EQ(gif->SavedImages[2].ImageDesc.Width, 1) << "an unchanged frame is one transparent pixel";
    DGifCloseFile(gif, &error);
    const DecodedGif decoded = decodeGif(dir / "d.gif");
    EXPECT_EQ(decoded.pictures[2].pixel(105, 55), qRgb(255, 0, 0));
    EXPECT_LT(test::channelDistance(decoded.pictures[2].pixel(200, 150), base.pixel(200, 150)), 24);
}

// A file manager's window as the recording style shows it: a toolbar with a
// many-coloured gradient (more colours than a GIF palette holds), a list of
// dark rows on white, and the pointer.
QImage fileWindow(int rows, int rowShift, QPoint pointer, bool noisy)
{
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(qRgb(250, 250, 250));
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 320; ++x)
            image.setPixel(x, y, qRgb(40 + x * 200 / 320, 60 + y * 4, 200 - x / 3));
    for (int r = 0; r < rows; ++r)
        for (int y = 40 + r * 18 + rowShift; y < 40 + r * 18 + rowShift + 10 && y < 240; ++y)
            for (int x = 20; x < 20 + 120 + (r * 37) % 150; ++x)
                image.setPixel(x, y, qRgb(60 + r * 3, 60 + r * 3, 70 + r * 3));
    if (noisy) // a photo-like area: hundreds of colours change at once
        for (int y = 150; y < 230; ++y)
            for (int x = 180; x < 310; ++x)
                image.setPixel(x, y, qRgb((x * 7 + y * 3) % 256, (x * y) % 256, (x + 2 * y) % 256));
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x <= y / 2 + 2; ++x)
            if (pointer.x() + x < 320 && pointer.y() + y < 240)
                image.setPixel(pointer.x() + x, pointer.y() + y, qRgb(0, 0, 0));
    return image;
}

// The frames as an independent decoder (ffmpeg) composes them, RGB.
std::vector<QImage> decodeWithFfmpeg(const fs::path& file, int width, int height)
{
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-i", QString::fromStdString(file.string()), "-vsync", "0", "-f",
                            "rawvideo", "-pix_fmt", "rgb24", "-"});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return {};
    const QByteArray bytes = ffmpeg.readAllStandardOutput();
    const int frameBytes = width * height * 3;
    std::vector<QImage> frames;
    for (int offset = 0; offset + frameBytes <= bytes.size(); offset += frameBytes)
        frames.push_back(QImage(reinterpret_cast<const uchar*>(bytes.constData() + offset), width, height, width * 3,
                                QImage::Format_RGB888)
                             .convertToFormat(QImage::Format_RGB32));
    return frames;
}

struct FrameError {
    int worst = 0;      // largest channel difference
    double mean = 0;    // mean of the largest channel difference per pixel
    QPoint worstAt;
};

FrameError compare(const QImage& decoded, const QImage& source, QRect area = {})
{
    FrameError e;
    if (area.isNull())
        area = source.rect();
    double sum = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const int d = test::channelDistance(decoded.pixel(x, y), source.pixel(x, y));
            sum += d;
            if (d > e.worst) {
                e.worst = d;
                e.worstAt = {x, y};
            }
        }
    e.mean = sum / double(area.width() * area.height());
    return e;
}

// Each frame of a recording-style GIF, decoded by giflib and by ffmpeg, shows
// that frame and nothing of the ones before: rows that went away don't
// linger, pixels that came back to an earlier colour show it, and still
// stretches stay as they were.
TEST_F(GifExportTest, ChangedRectanglesDecodeToEachFrameWithoutGhosts)
{
    if (QProcess::execute("ffmpeg", {"-v", "quiet", "-version"}) != 0)
        GTEST_SKIP() << "ffmpeg is not installed";
    test::TempDir dir;
    const std::vector<QImage> frames{
        fileWindow(9, 0, {60, 60}, false),  // the list
        fileWindow(9, 0, {90, 80}, false),  // the pointer moves
        fileWindow(9, 0, {90, 80}, true),   // a many-coloured area appears
        fileWindow(4, 0, {150, 120}, true), // most rows go away
        fileWindow(4, 0, {150, 120}, true), // still
        fileWindow(0, 0, {200, 40}, false), // the list and the picture go: all white
        fileWindow(9, 5, {200, 40}, false), // rows again, shifted: not where the old ones were
        fileWindow(9, 0, {60, 60}, false),  // back to the first frame exactly
        fileWindow(2, 0, {10, 200}, true),
        fileWindow(0, 0, {300, 220}, false),
    };
    {
        GifWriter writer(dir / "r.gif", 320, 240);
        for (const QImage& frame : frames)
            writer.add(frame, 0.5);
        writer.finish();
    }
    const DecodedGif giflib = decodeGif(dir / "r.gif");
    const std::vector<QImage> ffmpeg = decodeWithFfmpeg(dir / "r.gif", 320, 240);
    ASSERT_EQ(giflib.pictures.size(), frames.size());
    ASSERT_EQ(ffmpeg.size(), frames.size());
    const QRect calm(0, 30, 320, 120); // rows on white: few colours, kept almost exactly
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        for (const auto& [decoder, picture] : {std::pair{"giflib", giflib.pictures[i]}, std::pair{"ffmpeg", ffmpeg[i]}}) {
            const FrameError calmError = compare(picture, frames[i], calm);
            EXPECT_LE(calmError.worst, 8) << decoder << " at " << calmError.worstAt.x() << "," << calmError.worstAt.y();
            const FrameError whole = compare(picture, frames[i]);
            EXPECT_LT(whole.mean, 3.0) << decoder;
            // A ghost is a pixel far from its frame: even the many-coloured
            // areas stay within the palette's reach.
            EXPECT_LE(whole.worst, 64) << decoder << " at " << whole.worstAt.x() << "," << whole.worstAt.y();
        }
        // Both decoders agree on every pixel.
        EXPECT_EQ(compare(giflib.pictures[i], ffmpeg[i]).worst, 0);
    }
}

// The steps GIF as the exporter writes it, one captioned screenshot per step,
// decoded by giflib and by ffmpeg: each frame is the frame the exporter
// composed, inside the band of rows that changes from step to step (rows go
// away, come back shifted, come back as they were) and outside it. A ghost,
// the faint rows of an earlier step, is a pixel far from its frame.
TEST_F(GifExportTest, StepsGifFramesDecodeToTheirComposedFramesWithoutGhosts)
{
    if (QProcess::execute("ffmpeg", {"-v", "quiet", "-version"}) != 0)
        GTEST_SKIP() << "ffmpeg is not installed";
    test::TempDir dir;
    const std::vector<GIFExporter::Picture> pictures{
        {fileWindow(9, 0, {60, 60}, false), 1, "Open the folder"},
        {fileWindow(4, 0, {60, 60}, false), 2, "Delete five files"},  // the lower rows go
        {fileWindow(9, 5, {60, 60}, false), 3, "Undo the delete"},    // rows again, shifted
        {fileWindow(9, 0, {60, 60}, false), 4, "Sort by name"},       // as the first step
        {fileWindow(0, 0, {60, 60}, false), 5, "Empty the folder"},   // no rows at all
        {fileWindow(9, 0, {60, 60}, true), 6, "Add a picture"},
        {fileWindow(9, 0, {60, 60}, true), 7, "Add a picture"},       // the same frame again
    };
    GIFExportOptions options;
    options.stepsWidth = 320; // the screenshots' own width: drawn one to one
    GIFExporter::exportSteps(pictures, 7, dir / "steps.gif", options, nullptr);

    // The frames the exporter composes, made as it makes them.
    const int W = options.stepsWidth;
    const double scale = W / 800.0;
    const int B = int(std::lround(46 * scale));
    const int H = std::min(W, 240);
    std::vector<QImage> expected;
    for (const auto& p : pictures)
        expected.push_back(GIFExporter::composeStepFrame(p.image, p.number, p.title, 7, W, scale, H, B));
    ASSERT_EQ(expected[0].size(), QSize(320, 240 + B));

    const DecodedGif giflib = decodeGif(dir / "steps.gif");
    const std::vector<QImage> ffmpeg = decodeWithFfmpeg(dir / "steps.gif", W, H + B);
    ASSERT_EQ(giflib.pictures.size(), pictures.size());
    ASSERT_EQ(ffmpeg.size(), pictures.size());
    struct Area {
        const char* name;
        QRect rect;
        int worst;   // largest channel difference allowed
        double mean; // mean difference allowed
    };
    // Rows on white hold few colours: they are kept almost exactly. The
    // toolbar's gradient and the photo-like area hold more colours than a
    // palette: they are near, never far.
    const QRect photo(180, 150, 140, 80);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i + 1));
        const bool noisy = i >= 5;
        const Area areas[] = {
            {"the band of rows, left of the photo", QRect(0, 30, 180, 200), 8, 0.5},
            {"the band of rows, above the photo", QRect(180, 30, 140, 120), 8, 0.5},
            {"the photo's place", photo, noisy ? 64 : 8, noisy ? 20.0 : 0.5},
            {"below the band", QRect(0, 230, 320, 10), 8, 0.5},
            {"the toolbar gradient", QRect(0, 0, 320, 30), 24, 6.0},
            {"the caption", QRect(0, 240, 320, B), 48, 4.0},
        };
        for (const auto& [decoder, picture] : {std::pair{"giflib", giflib.pictures[i]}, std::pair{"ffmpeg", ffmpeg[i]}}) {
            for (const Area& area : areas) {
                const FrameError error = compare(picture, expected[i], area.rect);
                EXPECT_LE(error.worst, area.worst) << decoder << ", " << area.name << " at " << error.worstAt.x()
                                                   << "," << error.worstAt.y();
                EXPECT_LT(error.mean, area.mean) << decoder << ", " << area.name;
            }
        }
        EXPECT_EQ(compare(giflib.pictures[i], ffmpeg[i]).worst, 0);
    }
    // The repeated step shows exactly what it showed the first time.
    EXPECT_EQ(compare(giflib.pictures[6], giflib.pictures[5], QRect(0, 0, 320, 240)).worst, 0);
}

TEST_F(GifExportTest, CancelStopsBetweenFrames)
{
    test::TempDir dir;
    std::vector<GIFExporter::Picture> pictures;
    for (int i = 0; i < 50; ++i)
        pictures.push_back({gradient(800, 600), i + 1, "Step"});
    std::atomic<bool> cancel{false};
    int reports = 0;
    try {
        GIFExporter::exportSteps(pictures, 50, dir / "c.gif", GIFExportOptions{}, [&](double) {
            if (++reports == 2)
                cancel = true;
        }, &cancel);
        FAIL() << "not cancelled";
    } catch (const GIFExportError& e) {
        EXPECT_EQ(e.kind(), GIFExportError::Kind::cancelled);
    }
    EXPECT_EQ(reports, 2);
}

} // namespace
} // namespace quorva
