#include "platform/NullSink.h"

#include "capture/AudioRecorder.h"
#include "platform/CafAudioFile.h"
#include "platform/PulseAudioSource.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace quorva {
namespace {

// Narration through the real sound server: a tone played into a null sink is
// recorded from its monitor into "audio.caf".
TEST(PulseNarration, RecordsTheMicrophoneIntoACafWithItsStartTime)
{
    if (!test::pulseServerRuns())
        GTEST_SKIP() << "No PulseAudio server: the test script starts one with "
                        "`pulseaudio --start --exit-idle-time=-1`.";
    test::NullSink sink("narration");
    ASSERT_TRUE(sink.loaded());
    test::TempDir dir;
    ASSERT_TRUE(test::writeTone(dir / "tone.wav", 0.5));

    const double startUptime = hostUptimeSeconds();
    AudioRecorder recorder(std::make_unique<PulseAudioSource>(sink.monitor()));
    recorder.start(dir / "audio.caf");
    ASSERT_TRUE(sink.play(dir / "tone.wav"));
    recorder.stop();

    auto audio = CafAudioFile::open(dir / "audio.caf");
    EXPECT_EQ(audio.format(), CafAudioFile::pcm16(48000, 2));
    EXPECT_GT(audio.frameCount(), 12000);
    std::vector<std::int16_t> samples(static_cast<std::size_t>(audio.frameCount()) * 2);
    audio.readShort(samples.data(), audio.frameCount());
    std::int16_t loudest = 0;
    for (auto s : samples)
        loudest = std::max<std::int16_t>(loudest, static_cast<std::int16_t>(std::abs(s)));
    EXPECT_GT(loudest, 10000);
    ASSERT_TRUE(recorder.firstBufferHostSeconds());
    EXPECT_GT(*recorder.firstBufferHostSeconds() - startUptime, 0.0); // a positive start offset
}

} // namespace
} // namespace quorva
