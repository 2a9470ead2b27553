#include "CaptureFakes.h"

#include "capture/ScreenRecorder.h"
#include "model/FrameFingerprint.h"
#include "support/TempDir.h"

#include <QImage>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <mutex>

namespace quorva {
namespace {

namespace fs = std::filesystem;
using test::FakeFrameSource;
using test::FakeStream;
using test::solidImage;
using test::withBox;

constexpr double kRecorderStart = 500.0;

struct Recorder {
    test::TempDir dir;
    std::shared_ptr<FakeStream> stream = std::make_shared<FakeStream>();
    std::unique_ptr<ScreenRecorder> recorder;

    explicit Recorder(ScreenRecorder::JpegWriterFunction writer = {}, int width = 320, int height = 180)
    {
        fs::create_directories(dir / "frames");
        recorder = std::make_unique<ScreenRecorder>(dir / "frames", width, height, kRecorderStart, std::move(writer));
        recorder->start(std::make_unique<FakeFrameSource>(stream));
    }
};

TEST(ScreenRecorder, FingerprintHeightFollowsTheCaptureSize)
{
    struct Case {
        int width, height, expected;
    };
    for (const Case c : {Case{3840, 2160, 90}, Case{3024, 1964, 104}, Case{1920, 1080, 90}, Case{4000, 10, 1}}) {
        ScreenRecorder recorder("/nonexistent", c.width, c.height, 0);
        EXPECT_EQ(recorder.fingerprintWidth(), 160);
        EXPECT_EQ(recorder.fingerprintHeight(), c.expected) << c.width << "x" << c.height;
    }
}

TEST(ScreenRecorder, FirstFrameIsWrittenAsFrameZeroWithItsFingerprint)
{
    Recorder r;
    const BgraImage image = withBox(solidImage(320, 180, 40), 10, 10, 100, 50, 0, 0, 255);
    r.stream->deliver(image, kRecorderStart + 1.25);
    const auto output = r.recorder->stop();

    ASSERT_EQ(output.frames.size(), 1u);
    EXPECT_EQ(output.frames[0], (FrameRecord{0, 1.25, "frames/000000.jpg"}));
    const auto expected = fingerprint::make(image.pixels.data(), 320, 180, 1280, 160, 90);
    ASSERT_TRUE(expected);
    EXPECT_EQ(output.fingerprints, *expected);
    EXPECT_FALSE(output.error);

    QImage written(QString::fromStdString((r.dir / "frames" / "000000.jpg").string()));
    ASSERT_FALSE(written.isNull());
    EXPECT_EQ(written.size(), QSize(320, 180));
    const QColor inBox = written.pixelColor(50, 30);
    EXPECT_GT(inBox.red(), 200);
    EXPECT_LT(inBox.blue(), 60);
    EXPECT_TRUE(r.stream->stopped);
}

TEST(ScreenRecorder, KeepsAFrameOnlyWhenSomeFingerprintPixelMovesByMoreThanThree)
{
    struct Case {
        int delta;
        std::size_t frames;
    };
    // A uniform change of d grey levels moves every fingerprint pixel by d.
    for (const Case c : {Case{0, 1}, Case{3, 1}, Case{4, 2}, Case{40, 2}}) {
        Recorder r;
        r.stream->deliver(solidImage(320, 180, 100), kRecorderStart + 0.1);
        r.stream->deliver(solidImage(320, 180, static_cast<std::uint8_t>(100 + c.delta)), kRecorderStart + 0.2);
        EXPECT_EQ(r.recorder->stop().frames.size(), c.frames) << "delta " << c.delta;
    }
}

TEST(ScreenRecorder, ComparesWithTheLastFrameHandedOverNotTheFirst)
{
    Recorder r;
    r.stream->deliver(solidImage(320, 180, 100), kRecorderStart + 0.1);
    r.stream->deliver(solidImage(320, 180, 103), kRecorderStart + 0.2); // dropped: within 3 of 100
    r.stream->deliver(solidImage(320, 180, 106), kRecorderStart + 0.3); // kept: 6 from the baseline 100
    r.stream->deliver(solidImage(320, 180, 108), kRecorderStart + 0.4); // dropped: 2 from 106
    const auto output = r.recorder->stop();
    ASSERT_EQ(output.frames.size(), 2u);
    EXPECT_NEAR(output.frames[1].time, 0.3, 1e-9);
}

// A writer that holds the first frame until the test lets it go.
struct GatedWriter {
    std::mutex mutex;
    std::condition_variable cv;
    bool entered = false;
    bool released = false;
    int calls = 0;

    ScreenRecorder::JpegWriterFunction function()
    {
        return [this](const BgraImage& image, const fs::path& file, double quality) {
            {
                std::unique_lock lock(mutex);
                if (calls++ == 0) {
                    entered = true;
                    cv.notify_all();
                    cv.wait(lock, [this] { return released; });
                }
            }
            return writeJpegForTest(image, file, quality);
        };
    }
    static bool writeJpegForTest(const BgraImage& image, const fs::path& file, double);
    void waitUntilWriting()
    {
        std::unique_lock lock(mutex);
        cv.wait(lock, [this] { return entered; });
    }
    void release()
    {
        std::lock_guard lock(mutex);
        released = true;
        cv.notify_all();
    }
};

bool GatedWriter::writeJpegForTest(const BgraImage& image, const fs::path& file, double)
{
    QImage picture(image.pixels.data(), image.width, image.height, image.bytesPerRow(), QImage::Format_ARGB32);
    return picture.save(QString::fromStdString(file.string()), "JPEG", 90);
}

TEST(ScreenRecorder, WhileOneFrameIsWrittenTheNewestWaitingFrameWins)
{
    GatedWriter gate;
    Recorder r(gate.function());
    r.stream->deliver(solidImage(320, 180, 10), kRecorderStart + 1); // A
    gate.waitUntilWriting();
    r.stream->deliver(solidImage(320, 180, 80), kRecorderStart + 2);  // B waits
    r.stream->deliver(solidImage(320, 180, 160), kRecorderStart + 3); // C replaces B
    gate.release();
    const auto output = r.recorder->stop();

    ASSERT_EQ(output.frames.size(), 2u);
    EXPECT_EQ(output.frames[1], (FrameRecord{1, 3, "frames/000001.jpg"}));
    EXPECT_EQ(gate.calls, 2); // B was never written
    EXPECT_EQ(output.fingerprints.size(), 2u * 160 * 90);
    EXPECT_EQ(output.fingerprints.back(), 160);
}

TEST(ScreenRecorder, AFailedWriteLeavesNoGapInTheNumbering)
{
    std::mutex mutex;
    std::condition_variable cv;
    int calls = 0;
    Recorder r([&](const BgraImage& image, const fs::path& file, double q) {
        const bool ok = [&] {
            std::lock_guard lock(mutex);
            return calls != 1; // the disk refuses the second frame
        }() && GatedWriter::writeJpegForTest(image, file, q);
        std::lock_guard lock(mutex);
        ++calls;
        cv.notify_all();
        return ok;
    });
    for (int i = 0; i < 3; ++i) {
        r.stream->deliver(solidImage(320, 180, static_cast<std::uint8_t>(20 + 50 * i)), kRecorderStart + i);
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return calls == i + 1; });
    }
    const auto output = r.recorder->stop();
    ASSERT_EQ(output.frames.size(), 2u);
    EXPECT_EQ(output.frames[0], (FrameRecord{0, 0, "frames/000000.jpg"}));
    EXPECT_EQ(output.frames[1], (FrameRecord{1, 2, "frames/000001.jpg"}));
    EXPECT_EQ(output.fingerprints.size(), 2u * 160 * 90);
    EXPECT_EQ(output.fingerprints.back(), 120); // the third frame's grey, not the failed one's
    EXPECT_TRUE(fs::exists(r.dir / "frames" / "000001.jpg"));
    EXPECT_FALSE(fs::exists(r.dir / "frames" / "000002.jpg"));
}

TEST(ScreenRecorder, FrameTimesBeforeTheStartBecomeZero)
{
    Recorder r;
    r.stream->deliver(solidImage(320, 180, 10), kRecorderStart - 0.4);
    const auto output = r.recorder->stop();
    ASSERT_EQ(output.frames.size(), 1u);
    EXPECT_EQ(output.frames[0].time, 0.0);
}

TEST(ScreenRecorder, StopWithoutFramesReturnsTheStreamsStopError)
{
    Recorder r;
    r.stream->stopOnItsOwn("The display went away.");
    const auto output = r.recorder->stop();
    EXPECT_TRUE(output.frames.empty());
    EXPECT_TRUE(output.fingerprints.empty());
    EXPECT_EQ(output.error, "The display went away.");
}

TEST(ScreenRecorder, AFailedStartKeepsNothing)
{
    test::TempDir dir;
    auto stream = std::make_shared<FakeStream>();
    stream->failStartWith = "Cannot open display.";
    ScreenRecorder recorder(dir.path(), 320, 180, kRecorderStart);
    EXPECT_THROW(recorder.start(std::make_unique<FakeFrameSource>(stream)), CaptureError);
    const auto output = recorder.stop();
    EXPECT_TRUE(output.frames.empty());
    EXPECT_FALSE(output.error);
}

TEST(ScreenRecorder, IgnoresFramesThatAreNotWholePictures)
{
    Recorder r;
    BgraImage broken = solidImage(320, 180, 10);
    broken.pixels.resize(100);
    r.stream->deliver(broken, kRecorderStart + 1);
    r.stream->deliver(BgraImage{}, kRecorderStart + 1);
    EXPECT_TRUE(r.recorder->stop().frames.empty());
}

} // namespace
} // namespace quorva
