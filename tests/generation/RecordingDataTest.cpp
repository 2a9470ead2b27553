#include "generation/FramePicture.h"
#include "generation/RecordingData.h"

#include "GenerationFixtures.h"
#include "model/StoreError.h"

#include <gtest/gtest.h>

namespace quorva {
namespace {

using test::TempDir;

class RecordingLoaderTest : public ::testing::Test {
protected:
    TempDir dir;
    std::filesystem::path folder = dir / "REC";

    void writeComplete(std::int64_t frames = 3)
    {
        std::vector<double> times;
        for (std::int64_t i = 0; i < frames; ++i)
            times.push_back(0.5 * static_cast<double>(i));
        test::writeManifest(folder, test::manifestWith(times, 2.0));
        test::writeFingerprints(folder, std::vector<std::uint8_t>(static_cast<std::size_t>(16 * frames), 7));
        test::writeEvents(folder, {test::press(0.2, 0.5, 0.5), test::release(0.3, 0.5, 0.5)});
    }

    static StoreError loadError(const std::filesystem::path& f)
    {
        try {
            loadRecordingData(f);
        } catch (const StoreError& error) {
            return error;
        }
        ADD_FAILURE() << "loading succeeded";
        return StoreError::missing("nothing");
    }
};

TEST_F(RecordingLoaderTest, LoadsACompleteFolderConsistently)
{
    writeComplete();
    const RecordingData data = loadRecordingData(folder);
    EXPECT_EQ(data.directory, folder);
    EXPECT_EQ(data.events.size(), 2u);
    EXPECT_EQ(data.fingerprints.width, 4);
    EXPECT_EQ(data.fingerprints.height, 4);
    EXPECT_EQ(data.fingerprints.frameCount(), 3);
    EXPECT_EQ(data.timeline.times, (std::vector<double>{0, 0.5, 1.0}));
    EXPECT_EQ(data.timeline.duration, 2.0);
    // Loading writes nothing into the folder.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++entries;
    EXPECT_EQ(entries, 3u);
}

TEST_F(RecordingLoaderTest, NoFramesWithAPositiveSizeLoadsEmpty)
{
    test::writeManifest(folder, test::manifestWith({}, 0));
    test::writeFingerprints(folder, {});
    const RecordingData data = loadRecordingData(folder);
    EXPECT_EQ(data.fingerprints.frameCount(), 0);
    EXPECT_TRUE(data.timeline.times.empty());
    EXPECT_TRUE(data.events.empty());
}

TEST_F(RecordingLoaderTest, MissingOrCorruptEventsGiveAnEmptyList)
{
    writeComplete();
    std::filesystem::remove(folder / "events.json");
    EXPECT_TRUE(loadRecordingData(folder).events.empty());
    test::writeText(folder / "events.json", "[{\"kind\": \"teleport\"}]");
    EXPECT_TRUE(loadRecordingData(folder).events.empty());
    test::writeText(folder / "events.json", "[{");
    EXPECT_TRUE(loadRecordingData(folder).events.empty());
}

TEST_F(RecordingLoaderTest, FailuresNameTheFile)
{
    EXPECT_EQ(loadError(folder), StoreError::missing("manifest.json"));
    EXPECT_EQ(loadError(folder).description(), "Missing manifest.json in the recording folder.");

    writeComplete();
    test::writeText(folder / "manifest.json", "{\"id\": 3}");
    EXPECT_EQ(loadError(folder), StoreError::corrupt("manifest.json"));
    EXPECT_EQ(loadError(folder).description(), "The recording's manifest.json could not be read.");

    writeComplete();
    std::filesystem::remove(folder / "fingerprints.bin");
    EXPECT_EQ(loadError(folder), StoreError::missing("fingerprints.bin"));
}

TEST_F(RecordingLoaderTest, FingerprintFileMustMatchTheFrames)
{
    for (const int delta : {-1, +1, -16}) {
        writeComplete();
        test::writeFingerprints(folder, std::vector<std::uint8_t>(static_cast<std::size_t>(48 + delta), 7));
        EXPECT_EQ(loadError(folder), StoreError::corrupt("fingerprints.bin")) << delta;
    }
    for (const std::int64_t height : {0, -4}) {
        auto manifest = test::manifestWith({0}, 1, 4, height);
        test::writeManifest(folder, manifest);
        test::writeFingerprints(folder, {});
        EXPECT_EQ(loadError(folder), StoreError::corrupt("fingerprints.bin")) << height;
    }
    // A size whose product overflows is refused, not wrapped round.
    auto huge = test::manifestWith({0, 1}, 2, std::int64_t(1) << 40, std::int64_t(1) << 40);
    test::writeManifest(folder, huge);
    test::writeFingerprints(folder, {1, 2});
    EXPECT_EQ(loadError(folder), StoreError::corrupt("fingerprints.bin"));
}

TEST_F(RecordingLoaderTest, FramePicturesAreReadOnlyInsideTheFolder)
{
    test::ensureGuiApplication();
    auto manifest = test::manifestWith({0, 1, 2, 3}, 4);
    manifest.frames[1].file = "../outside.png";
    manifest.frames[2].file = (dir / "outside.png").string();
    manifest.frames[3].file = "frames/000003.jpg"; // never written
    manifest.audioFile = "../audio.caf";
    test::writeManifest(folder, manifest);
    test::writeFingerprints(folder, std::vector<std::uint8_t>(64, 1));
    std::filesystem::create_directories(folder / "frames");
    QImage picture = test::blankPicture(8, 6, Qt::red);
    ASSERT_TRUE(picture.save(QString::fromStdString((folder / "frames/000000.jpg").string()), "JPG"));
    ASSERT_TRUE(picture.save(QString::fromStdString((dir / "outside.png").string()), "PNG"));

    const RecordingData data = loadRecordingData(folder);
    const auto first = loadFramePicture(data, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), QSize(8, 6));
    EXPECT_FALSE(loadFramePicture(data, 1)); // leaves the folder
    EXPECT_FALSE(loadFramePicture(data, 2)); // absolute
    EXPECT_FALSE(loadFramePicture(data, 3)); // missing
    EXPECT_FALSE(loadFramePicture(data, 4)); // no such frame
    EXPECT_FALSE(loadFramePicture(data, -1));
    EXPECT_FALSE(data.audioPath());

    test::writeText(folder / "frames/000003.jpg", "not a picture");
    EXPECT_FALSE(loadFramePicture(data, 3));

    RecordingData withAudio = data;
    withAudio.manifest.audioFile = "audio.caf";
    EXPECT_EQ(withAudio.audioPath(), folder / "audio.caf");
    withAudio.manifest.audioFile.reset();
    EXPECT_FALSE(withAudio.audioPath());
}

TEST(FingerprintStoreTest, ComparesPixelsWithTheChangeThreshold)
{
    auto store = test::uniformStore(160, 90, 2, 100);
    // Pixel (0,0) differs by 25, (1,0) by exactly 24.
    store.bytes[160 * 90 + 0] = 125;
    store.bytes[160 * 90 + 1] = 124;
    const auto d = store.difference(0, 1);
    EXPECT_EQ(d.changedPixels, 1);
    EXPECT_DOUBLE_EQ(d.changedFraction, 1.0 / (160 * 90));
    EXPECT_DOUBLE_EQ(d.meanDifference, 49.0 / (160 * 90));
    ASSERT_TRUE(d.changedBounds);
    EXPECT_EQ(*d.changedBounds, (NormalizedRect{0, 0, 1.0 / 160, 1.0 / 90}));
    EXPECT_EQ(store.difference(1, 0), d); // order does not matter
}

TEST(FingerprintStoreTest, RegionsAreClampedAndBoundsStayInTheWholeFingerprint)
{
    auto store = test::uniformStore(10, 10, 2, 0);
    test::paintRect(store, 1, 6, 6, 8, 8, 200); // columns 6-7, rows 6-7
    const auto inside = store.difference(0, 1, NormalizedRect{0.5, 0.5, 0.5, 0.5});
    EXPECT_EQ(inside.changedPixels, 4);
    EXPECT_DOUBLE_EQ(inside.changedFraction, 4.0 / 25);
    EXPECT_EQ(*inside.changedBounds, (NormalizedRect{0.6, 0.6, 0.2, 0.2}));
    const auto elsewhere = store.difference(0, 1, NormalizedRect{0, 0, 0.5, 0.5});
    EXPECT_EQ(elsewhere, FrameDifference{});
    // Partly outside: clamped to the unit square, so columns 5-9 and rows 5-9.
    EXPECT_EQ(store.difference(0, 1, NormalizedRect{0.55, 0.55, 2, 2}).changedPixels, 4);
    EXPECT_EQ(store.difference(0, 1, NormalizedRect{1.5, 0.2, 0.3, 0.3}), FrameDifference{});
}

TEST(FingerprintStoreTest, SameOrUnknownFramesGiveNothing)
{
    auto store = test::uniformStore(4, 4, 2, 0);
    test::paintRect(store, 1, 0, 0, 4, 4, 255);
    EXPECT_EQ(store.difference(1, 1), FrameDifference{});
    EXPECT_EQ(store.difference(1, 1, NormalizedRect{0, 0, 1, 1}), FrameDifference{});
    EXPECT_EQ(store.difference(0, 2), FrameDifference{});
    EXPECT_EQ(store.difference(-1, 0), FrameDifference{});
    EXPECT_EQ(store.difference(0, 1).changedFraction, 1.0);
    FingerprintStore empty;
    EXPECT_EQ(empty.frameCount(), 0);
    EXPECT_EQ(empty.difference(0, 1), FrameDifference{});
}

TEST(FrameTimelineTest, FrameAtAMoment)
{
    const auto t = test::timeline({1.0, 2.0, 3.0}, 4.0);
    EXPECT_EQ(t.frameIndex(0.5), 0);
    EXPECT_EQ(t.frameIndex(1.0), 0);
    EXPECT_EQ(t.frameIndex(1.99), 0);
    EXPECT_EQ(t.frameIndex(2.0), 1);
    EXPECT_EQ(t.frameIndex(100), 2);
    EXPECT_EQ(test::timeline({}, 0).frameIndex(5), 0);
}

TEST(FrameTimelineTest, SettledFrame)
{
    // Frames at 0, 1, 1.25, 1.5 (stays 0.5 s), 2.0 (stays 3 s).
    const auto t = test::timeline({0, 1.0, 1.25, 1.5, 2.0}, 5.0);
    // The first frame staying 0.5 s wins even though a later one stays longer.
    EXPECT_EQ(t.settledFrame(0.5, 5.0, 0.5), 3);
    // Within a short span nothing stays 0.5 s: the longest, the later on a tie.
    EXPECT_EQ(t.settledFrame(0.5, 1.375, 0.5), 1);
    EXPECT_EQ(t.settledFrame(0.5, 1.5, 0.5), 2);
    // No frame starts after the start and by the end: the frame at the start.
    EXPECT_EQ(t.settledFrame(2.5, 4.0, 0.5), 4);
    EXPECT_EQ(t.settledFrame(0.1, 0.5, 0.5), 0);
    // A minimum of 0 takes the first frame after the start.
    EXPECT_EQ(t.settledFrame(0.5, 5.0, 0), 1);

    // A screen that never rests: a frame every eighth of a second, the
    // timer's jitter making one a few milliseconds longer. The later frame
    // wins (the first may show the screen before the application reacted);
    // one cut clearly shorter by the span's end does not.
    const auto busy = test::timeline({0, 1.0, 1.128, 1.253, 1.378, 1.503}, 5.0);
    EXPECT_EQ(busy.settledFrame(0.9, 1.46, 0.5), 3);
    EXPECT_EQ(busy.settledFrame(0.9, 1.49, 0.5), 4); // 0.112 s of the last is close enough
}

} // namespace
} // namespace quorva
