#include "NullSink.h"
#include "platform/PulseAudioSource.h"
#include "platform/UptimeClock.h"
#include "support/TempDir.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <mutex>
#include <sndfile.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace quorva {
namespace {

class PulseAudio : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::pulseServerRuns())
            GTEST_SKIP() << "No PulseAudio server: the test script starts one with "
                            "`pulseaudio --start --exit-idle-time=-1`.";
        sink = std::make_unique<test::NullSink>("source");
        ASSERT_TRUE(sink->loaded()) << "the null sink could not be loaded";
    }

    std::unique_ptr<test::NullSink> sink;
};

TEST_F(PulseAudio, RecordsWhatIsPlayedIntoTheMonitorWithItsCaptureTime)
{
    test::TempDir dir;
    const auto tone = dir / "tone.wav";
    ASSERT_TRUE(test::writeTone(tone, 1.0));

    PulseAudioSource source(sink->monitor());
    const AudioFormat format = source.inputFormat();
    EXPECT_EQ(format, (AudioFormat{48000, 2}));

    const double start = hostUptimeSeconds();
    std::mutex mutex;
    std::vector<float> heard;
    std::optional<double> first;
    source.start([&](const AudioBuffer& buffer) {
        std::lock_guard lock(mutex);
        if (!first)
            first = buffer.hostTime ? *buffer.hostTime : hostUptimeSeconds();
        heard.insert(heard.end(), buffer.samples, buffer.samples + buffer.frames * buffer.channels);
    });
    ASSERT_TRUE(sink->play(tone));
    source.stop();

    std::unique_lock lock(mutex);
    ASSERT_TRUE(first);
    EXPECT_GT(*first, start - 0.05);
    EXPECT_LT(*first, hostUptimeSeconds());
    float loudest = 0;
    for (float s : heard)
        loudest = std::max(loudest, std::abs(s));
    EXPECT_GT(loudest, 0.3f) << "the tone was not heard";
    EXPECT_GE(heard.size(), 48000u); // at least half a second of stereo
    const std::size_t count = heard.size();
    lock.unlock(); // buffers are handed over under the sound server's lock
    source.stop();
    lock.lock();
    EXPECT_EQ(heard.size(), count);
}

TEST_F(PulseAudio, AnUnknownSourceIsNoInput)
{
    PulseAudioSource source("quorva_no_such_source");
    EXPECT_FALSE(source.inputFormat().isUsable());
    EXPECT_THROW(source.start([](const AudioBuffer&) {}), AudioError);
}

TEST(PulseAudioWithoutServer, HasNoInputAndFailsToStart)
{
    const char* saved = std::getenv("PULSE_SERVER");
    const std::string previous = saved ? saved : "";
    ::setenv("PULSE_SERVER", "unix:/nonexistent/quorva-pulse", 1);
    {
        PulseAudioSource source;
        EXPECT_FALSE(source.inputFormat().isUsable());
        try {
            source.start([](const AudioBuffer&) {});
            ADD_FAILURE() << "started without a server";
        } catch (const AudioError& error) {
            EXPECT_STREQ(error.what(), "No microphone input is available.");
        }
    }
    if (saved)
        ::setenv("PULSE_SERVER", previous.c_str(), 1);
    else
        ::unsetenv("PULSE_SERVER");
}

} // namespace
} // namespace quorva
