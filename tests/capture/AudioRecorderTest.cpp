#include "CaptureFakes.h"

#include "capture/AudioRecorder.h"
#include "model/AtomicFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sndfile.h>

namespace quorva {
namespace {

namespace fs = std::filesystem;
using test::FakeAudioSource;
using test::FakeClock;
using test::FakeMicrophone;

TEST(AudioRecorder, WritesSixteenBitLittleEndianInterleavedCafAtTheInputsFormat)
{
    test::TempDir dir;
    auto mic = std::make_shared<FakeMicrophone>();
    mic->format = {48000, 2};
    FakeClock clock;
    AudioRecorder recorder(std::make_unique<FakeAudioSource>(mic), clock);
    recorder.start(dir / "audio.caf");
    mic->deliver(4096, 12.5, 0.5f);
    mic->deliver(4096, 13.0, -2.0f); // out of range: clipped, not wrapped
    recorder.stop();

    SF_INFO info{};
    SNDFILE* file = sf_open((dir / "audio.caf").c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_CAF);
    EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16);
    EXPECT_EQ(info.samplerate, 48000);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.frames, 8192);
    std::vector<short> samples(8192 * 2);
    ASSERT_EQ(sf_readf_short(file, samples.data(), 8192), 8192);
    sf_close(file);
    EXPECT_NEAR(samples[0], 16384, 2);
    EXPECT_NEAR(samples[1], 16384, 2);
    EXPECT_LE(samples.back(), -32767);

    // Little-endian: the CAF description chunk says so in its format flags.
    const std::string bytes = readFile(dir / "audio.caf");
    const auto desc = bytes.find("desc");
    ASSERT_NE(desc, std::string::npos);
    const auto flags = static_cast<unsigned char>(bytes[desc + 12 + 8 + 4 + 3]);
    EXPECT_TRUE(flags & 2) << "little-endian flag";
    EXPECT_EQ(recorder.firstBufferHostSeconds(), 12.5);
}

TEST(AudioRecorder, TheFirstBufferAloneSetsTheStartTime)
{
    struct Case {
        std::optional<double> first;
        double expected;
    };
    // Without a capture time the buffer is stamped when it is handled.
    for (const Case c : {Case{20.0, 20.0}, Case{std::nullopt, 777.0}}) {
        test::TempDir dir;
        auto mic = std::make_shared<FakeMicrophone>();
        FakeClock clock(777.0);
        AudioRecorder recorder(std::make_unique<FakeAudioSource>(mic), clock);
        EXPECT_FALSE(recorder.firstBufferHostSeconds());
        recorder.start(dir / "audio.caf");
        mic->deliver(100, c.first);
        clock.set(900);
        mic->deliver(100, 5.0);
        recorder.stop();
        EXPECT_EQ(recorder.firstBufferHostSeconds(), c.expected);
    }
}

TEST(AudioRecorder, NoInputFailsBeforeAnyFileIsMade)
{
    for (const AudioFormat format : {AudioFormat{0, 2}, AudioFormat{48000, 0}}) {
        test::TempDir dir;
        auto mic = std::make_shared<FakeMicrophone>();
        mic->format = format;
        AudioRecorder recorder(std::make_unique<FakeAudioSource>(mic));
        try {
            recorder.start(dir / "audio.caf");
            ADD_FAILURE() << "started without input";
        } catch (const AudioRecorder::RecorderError& error) {
            EXPECT_STREQ(error.what(), "No microphone input is available.");
        }
        EXPECT_FALSE(fs::exists(dir / "audio.caf"));
    }
    AudioRecorder withoutSource(nullptr);
    EXPECT_THROW(withoutSource.start("/nonexistent/audio.caf"), AudioRecorder::RecorderError);
}

TEST(AudioRecorder, BuffersAfterStopAreNotWritten)
{
    test::TempDir dir;
    auto mic = std::make_shared<FakeMicrophone>();
    mic->format = {8000, 1};
    AudioRecorder recorder(std::make_unique<FakeAudioSource>(mic));
    recorder.start(dir / "audio.caf");
    auto handler = mic->onBuffer; // a buffer already on its way when stopping
    mic->deliver(800, 1.0);
    recorder.stop();
    std::vector<float> late(800, 0.1f);
    handler(AudioBuffer{late.data(), 800, 1, 2.0});
    EXPECT_EQ(CafAudioFile::open(dir / "audio.caf").frameCount(), 800);
}

TEST(AudioRecorder, AFileThatCannotBeMadeFailsStart)
{
    auto mic = std::make_shared<FakeMicrophone>();
    AudioRecorder recorder(std::make_unique<FakeAudioSource>(mic));
    EXPECT_THROW(recorder.start("/nonexistent-folder/audio.caf"), AudioFileError);
    EXPECT_FALSE(mic->onBuffer);
}

} // namespace
} // namespace quorva
