// Which frames the recorder keeps, their fingerprints and their JPEG files,
// pinned by a golden file for a fixed sequence of pictures at several capture
// sizes (whole and fractional fingerprint blocks). Recordings already on disk
// are compared with fingerprints made now, so any change to the scaler or the
// frame path must leave all of this exactly as it was.
//
// QUORVA_WRITE_GOLDEN=1 rewrites the golden file instead of comparing.

#include "CaptureFakes.h"

#include "capture/ScreenRecorder.h"
#include "model/AtomicFile.h"
#include "model/FrameFingerprint.h"
#include "platform/JpegWriter.h"
#include "support/TempDir.h"

#include <QCryptographicHash>
#include <QString>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <random>
#include <sstream>

namespace quorva {
namespace {

namespace fs = std::filesystem;

constexpr double kStart = 100.0;

std::string sha256(const void* data, std::size_t size)
{
    return QCryptographicHash::hash(QByteArrayView(static_cast<const char*>(data), static_cast<qsizetype>(size)),
                                    QCryptographicHash::Sha256)
        .toHex()
        .left(24)
        .toStdString();
}

std::string fileHash(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return sha256(bytes.data(), bytes.size());
}

// A fixed sequence of pictures: a noisy gradient, then edits of a few grey
// levels over boxes of every size (many of them near the change threshold,
// so that a rounding difference in the scaler changes what is kept), single
// pixels, thin stripes and large changes. Only raw mt19937 outputs are used,
// so the sequence is the same with every standard library.
std::vector<BgraImage> pictureSequence(int width, int height)
{
    std::mt19937 random(20240611u + static_cast<unsigned>(width) * 31u + static_cast<unsigned>(height));
    const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(std::max(1, n))); };

    BgraImage base;
    base.width = width;
    base.height = height;
    base.pixels.resize(static_cast<std::size_t>(width) * height * 4);
    std::uint8_t* p = base.pixels.data();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, p += 4) {
            const unsigned noise = random();
            p[0] = static_cast<std::uint8_t>((x * 255 / width + (noise & 15)) & 255);
            p[1] = static_cast<std::uint8_t>((y * 255 / height + ((noise >> 4) & 15)) & 255);
            p[2] = static_cast<std::uint8_t>(((x + y) * 97 + ((noise >> 8) & 63)) & 255);
            p[3] = 255;
        }

    const auto edit = [&](BgraImage image, int x0, int y0, int w, int h, int delta) {
        for (int y = std::max(0, y0); y < std::min(height, y0 + h); ++y) {
            std::uint8_t* row = image.pixels.data() + static_cast<std::size_t>(y) * image.bytesPerRow();
            for (int x = std::max(0, x0); x < std::min(width, x0 + w); ++x)
                for (int c = 0; c < 3; ++c)
                    row[x * 4 + c] = static_cast<std::uint8_t>(std::clamp(row[x * 4 + c] + delta, 0, 255));
        }
        return image;
    };

    std::vector<BgraImage> sequence{base, base};
    const int blockW = std::max(1, width / fingerprint::kWidth);
    const int blockH = std::max(1, height / fingerprint::heightFor(width, height));
    sequence.push_back(edit(sequence.back(), 0, 0, width / 3, height / 3, 2));       // +2: within the threshold
    sequence.push_back(edit(sequence.back(), 0, 0, width / 3, height / 3, 2));       // +4 in all: kept
    sequence.push_back(edit(sequence.back(), width / 2, height / 2, 5, 5, 6));       // a small patch
    sequence.push_back(edit(sequence.back(), 17, 11, 1, 1, 200));                    // one pixel
    sequence.push_back(edit(sequence.back(), 0, height / 2, width, 3, 50));          // a thin stripe
    sequence.push_back(edit(sequence.back(), blockW / 2, blockH / 2, blockW, blockH, 7)); // across four blocks
    for (int i = 0; i < 14; ++i) {
        const int w = 1 + below(i % 3 == 0 ? width : blockW * 3);
        const int h = 1 + below(i % 3 == 0 ? height : blockH * 3);
        const int delta = below(17) - 8; // -8 ... 8 levels
        sequence.push_back(edit(sequence.back(), below(width), below(height), w, h, delta));
    }
    sequence.push_back(edit(sequence.back(), 0, 0, width, height, -40)); // the whole screen darkens
    return sequence;
}

// Counts finished writes so that the test hands the next frame over only
// after the previous kept one is on disk (no frame is replaced while waiting).
struct CountingWriter {
    std::mutex mutex;
    std::condition_variable cv;
    int writes = 0;

    ScreenRecorder::JpegWriterFunction function()
    {
        return [this](const BgraImage& image, const fs::path& file, double quality) {
            const bool ok = writeJpeg(image, file, quality);
            std::lock_guard lock(mutex);
            ++writes;
            cv.notify_all();
            return ok;
        };
    }
    bool waitFor(int count)
    {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(20), [&] { return writes >= count; });
    }
};

struct SizeCase {
    int width;
    int height;
};

std::string describe(const SizeCase& size)
{
    test::TempDir dir;
    fs::create_directories(dir / "frames");
    const auto sequence = pictureSequence(size.width, size.height);
    const int printHeight = fingerprint::heightFor(size.width, size.height);

    std::ostringstream text;
    text << "size " << size.width << "x" << size.height << "\n";
    for (std::size_t i = 0; i < sequence.size(); ++i) {
        const auto& image = sequence[i];
        const auto print = fingerprint::make(image.pixels.data(), image.width, image.height, image.bytesPerRow(),
                                             fingerprint::kWidth, printHeight);
        text << "fingerprint " << i << " " << (print ? sha256(print->data(), print->size()) : "none") << "\n";
    }

    // The recorder over the same sequence, each kept frame written before the next arrives.
    CountingWriter writer;
    auto stream = std::make_shared<test::FakeStream>();
    ScreenRecorder recorder(dir / "frames", size.width, size.height, kStart, writer.function());
    recorder.start(std::make_unique<test::FakeFrameSource>(stream));
    std::optional<std::vector<std::uint8_t>> last;
    int kept = 0;
    for (std::size_t i = 0; i < sequence.size(); ++i) {
        const auto& image = sequence[i];
        const auto print = fingerprint::make(image.pixels.data(), image.width, image.height, image.bytesPerRow(),
                                             fingerprint::kWidth, printHeight);
        const bool changed = !last || fingerprint::differ(*last, *print, fingerprint::kChangeThreshold);
        stream->deliver(image, kStart + 0.125 * static_cast<double>(i));
        if (changed) {
            last = print;
            EXPECT_TRUE(writer.waitFor(++kept)) << "frame " << i << " was not written";
        }
    }
    const auto output = recorder.stop();
    for (const auto& frame : output.frames)
        text << "kept " << frame.index << " " << frame.time << " " << frame.file << " "
             << fileHash(dir / frame.file) << "\n";
    text << "fingerprints.bin " << output.fingerprints.size() << " "
         << sha256(output.fingerprints.data(), output.fingerprints.size()) << "\n";
    return text.str();
}

TEST(FrameKeepingGolden, FingerprintsAndKeptFramesStayAsTheyWere)
{
    std::string actual;
    // Whole 12 x 12 blocks, and two sizes whose blocks are fractional.
    for (const SizeCase size : {SizeCase{1920, 1080}, SizeCase{1366, 768}, SizeCase{333, 201}})
        actual += describe(size);

    const fs::path golden = fs::path(QUORVA_TEST_DATA) / "frame-keeping.txt";
    if (std::getenv("QUORVA_WRITE_GOLDEN")) {
        writeFileAtomically(golden, actual);
        return;
    }
    EXPECT_EQ(actual, readFile(golden));
}

} // namespace
} // namespace quorva
