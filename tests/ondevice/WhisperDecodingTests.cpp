#include "TinyModels.h"

#include "ondevice/SpeechEngine.h"
#include "ondevice/WhisperDecoding.h"
#include "ondevice/WhisperRuntime.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>

namespace quorva {
namespace {

namespace fs = std::filesystem;

TimedToken token(const char* text, float start, float end, bool special = false)
{
    return {text, special, start, end};
}

TEST(WordGroupingTest, TokensBecomeWordsWithTheirTimes)
{
    const std::vector<TimedToken> tokens = {
        token("[_BEG_]", 0.0f, 0.0f, true),
        token(" Open", 0.10f, 0.40f),
        token(" the", 0.40f, 0.55f),
        token(" Pre", 0.60f, 0.80f), // a word split over three tokens
        token("fer", 0.80f, 0.95f),
        token("ences", 0.95f, 1.20f),
        token(",", 1.20f, 1.25f), // punctuation stays with its word
        token("", 1.25f, 1.25f),
        token(" then", 1.30f, 1.50f),
        token(" sa", 1.50f, 1.60f),
        token("ve", 1.60f, 1.70f),
        token(".", 1.70f, 1.72f),
        token("[_TT_86]", 1.72f, 1.72f, true),
        token("<|endoftext|>", 1.72f, 1.72f, true),
    };
    const auto words = groupTokensIntoWords(tokens);
    struct Expected {
        const char* word;
        float start, end;
    };
    const std::vector<Expected> expected = {{" Open", 0.10f, 0.40f},
                                            {" the", 0.40f, 0.55f},
                                            {" Preferences,", 0.60f, 1.25f},
                                            {" then", 1.30f, 1.50f},
                                            {" save.", 1.50f, 1.72f}};
    ASSERT_EQ(words.size(), expected.size());
    for (std::size_t i = 0; i < words.size(); ++i) {
        SCOPED_TRACE(expected[i].word);
        EXPECT_EQ(words[i].word, expected[i].word);
        EXPECT_FLOAT_EQ(words[i].start, expected[i].start);
        EXPECT_FLOAT_EQ(words[i].end, expected[i].end);
    }
    EXPECT_TRUE(groupTokensIntoWords({token("[_BEG_]", 0, 0, true)}).empty());
}

// A segment's first token starts a word even without a space, so nothing
// joins across a segment boundary; the recording's start offset moves every
// word onto the recording's timeline.
TEST(WordGroupingTest, SegmentBoundaryAndStartOffset)
{
    TranscriptionResult result;
    TranscriptionSegment first{0.0f, 1.0f, " Click save", groupTokensIntoWords({token(" Click", 0.1f, 0.4f), token(" sa", 0.5f, 0.7f), token("ve", 0.7f, 0.9f)})};
    TranscriptionSegment second{1.0f, 2.0f, "ok then", groupTokensIntoWords({token("ok", 1.1f, 1.3f), token(" then", 1.4f, 1.8f)})};
    result.segments = {first, second};
    const auto words = transcriptWords({result}, 2.5);
    ASSERT_EQ(words.size(), 4u);
    EXPECT_EQ(words[1].text, "save");
    EXPECT_NEAR(words[1].start, 3.0, 1e-6);
    EXPECT_NEAR(words[1].end, 3.4, 1e-6);
    EXPECT_EQ(words[2].text, "ok");
    EXPECT_NEAR(words[2].start, 3.6, 1e-6);
    EXPECT_EQ(words[3].text, "then");
    EXPECT_NEAR(words[3].end, 4.3, 1e-6);
}

struct PresetCase {
    const char* name;
    WhisperModelShape shape;
    std::optional<whisper_alignment_heads_preset> preset;
};

// Test logs name the case instead of dumping its bytes.
void PrintTo(const PresetCase& c, std::ostream* out)
{
    *out << c.name;
}

class AlignmentPresetTest : public ::testing::TestWithParam<PresetCase> {};

TEST_P(AlignmentPresetTest, KnownSizesOnly)
{
    EXPECT_EQ(alignmentHeadsPreset(GetParam().shape), GetParam().preset);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, AlignmentPresetTest,
    ::testing::Values(PresetCase{"tiny_en", {51864, 384, 4, 4, 80}, WHISPER_AHEADS_TINY_EN},
                      PresetCase{"tiny", {51865, 384, 4, 4, 80}, WHISPER_AHEADS_TINY},
                      PresetCase{"base", {51865, 512, 6, 6, 80}, WHISPER_AHEADS_BASE},
                      PresetCase{"small_en", {51864, 768, 12, 12, 80}, WHISPER_AHEADS_SMALL_EN},
                      PresetCase{"medium", {51865, 1024, 24, 24, 80}, WHISPER_AHEADS_MEDIUM},
                      PresetCase{"large_v3", {51866, 1280, 32, 32, 128}, WHISPER_AHEADS_LARGE_V3},
                      PresetCase{"large_v3_turbo", {51866, 1280, 32, 4, 128}, WHISPER_AHEADS_LARGE_V3_TURBO},
                      // v1 and v2 share their shape but not their heads.
                      PresetCase{"large_v1_or_v2", {51865, 1280, 32, 32, 80}, std::nullopt},
                      PresetCase{"distilled", {51865, 1280, 32, 2, 128}, std::nullopt},
                      PresetCase{"test_model", {51864, 8, 1, 1, 80}, std::nullopt}),
    [](const ::testing::TestParamInfo<PresetCase>& info) { return std::string(info.param.name); });

TEST(DecodingSettingsTest, OptionsMapToWhisperSettings)
{
    const auto recording = whisperFullParams(DecodingOptions::forRecording(), 3);
    EXPECT_EQ(recording.n_threads, 3);
    EXPECT_FALSE(recording.translate);
    EXPECT_STREQ(recording.language, "auto");
    EXPECT_FALSE(recording.detect_language); // would stop after detecting
    EXPECT_FALSE(recording.no_timestamps);
    EXPECT_TRUE(recording.token_timestamps);
    EXPECT_FLOAT_EQ(recording.temperature, 0.0f);
    EXPECT_FLOAT_EQ(recording.temperature_inc, 0.2f);
    EXPECT_FALSE(recording.suppress_blank);
    EXPECT_FLOAT_EQ(recording.entropy_thold, 2.4f);
    EXPECT_FLOAT_EQ(recording.logprob_thold, -1.0f);
    EXPECT_FLOAT_EQ(recording.no_speech_thold, 0.6f);
    EXPECT_FALSE(recording.print_special);
    EXPECT_EQ(recording.offset_ms, 0);
    // Sample length is whisper.cpp's own per-window limit, not the past-text
    // prompt; top-k has no counterpart (whisper.cpp's best-of stays its own).
    const auto defaults = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    EXPECT_EQ(recording.n_max_text_ctx, defaults.n_max_text_ctx);
    EXPECT_EQ(recording.greedy.best_of, defaults.greedy.best_of);

    const auto dictation = whisperFullParams(DecodingOptions::forDictation(), 1);
    EXPECT_TRUE(dictation.no_timestamps);
    EXPECT_FALSE(dictation.token_timestamps);

    DecodingOptions other;
    other.translate = true;
    other.language = "de";
    other.temperatureFallbackCount = 0;
    other.suppressBlank = true;
    other.skipSpecialTokens = false;
    other.clipTimestamps = {1.5f, 4.0f};
    const auto mapped = whisperFullParams(other, 1);
    EXPECT_TRUE(mapped.translate);
    EXPECT_STREQ(mapped.language, "de");
    EXPECT_FLOAT_EQ(mapped.temperature_inc, 0.0f);
    EXPECT_TRUE(mapped.suppress_blank);
    EXPECT_TRUE(mapped.print_special);
    EXPECT_EQ(mapped.offset_ms, 1500);
    EXPECT_EQ(mapped.duration_ms, 2500);
}

struct AudioCase {
    const char* name;
    int rate;
    int channels;
};

// Test logs name the case instead of dumping its bytes.
void PrintTo(const AudioCase& c, std::ostream* out)
{
    *out << c.name;
}

class BlockAudioTest : public ::testing::TestWithParam<AudioCase> {};

// Reading in small blocks gives exactly what one read of the whole file
// gives: nothing lost or repeated where blocks meet.
TEST_P(BlockAudioTest, BlocksJoinSeamlessly)
{
    test::TempDir dir;
    const auto& c = GetParam();
    const fs::path file = dir / "tone.wav";
    test::writeTone(file, c.rate, c.channels, 0.7);
    const auto whole = readAudio16kMono(file, std::size_t(1) << 24);
    EXPECT_NEAR(double(whole.size()), 0.7 * 16000, 2.0);
    for (const std::size_t block : {std::size_t(1), std::size_t(997), std::size_t(4096)}) {
        SCOPED_TRACE(block);
        const auto blocks = readAudio16kMono(file, block);
        ASSERT_EQ(blocks.size(), whole.size());
        EXPECT_EQ(std::memcmp(blocks.data(), whole.data(), whole.size() * sizeof(float)), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, BlockAudioTest,
                         ::testing::Values(AudioCase{"r48000_stereo", 48000, 2}, AudioCase{"r44100_mono", 44100, 1},
                                           AudioCase{"r16000_mono", 16000, 1}, AudioCase{"r8000_mono", 8000, 1},
                                           AudioCase{"r22050_stereo", 22050, 2}),
                         [](const ::testing::TestParamInfo<AudioCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace quorva
