#include "ondevice/WhisperDecoding.h"

#include <algorithm>

namespace quorva {

whisper_full_params whisperFullParams(const DecodingOptions& options, int threads)
{
    whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    params.n_threads = threads;
    params.translate = options.translate;
    // "auto" detects the language and then transcribes; whisper.cpp's own
    // detect_language switch would stop after the detection.
    params.language = options.language ? options.language->c_str() : "auto";
    params.detect_language = false;
    params.no_timestamps = options.withoutTimestamps;
    params.token_timestamps = options.wordTimestamps;
    params.temperature = options.temperature;
    // whisper.cpp falls back from the temperature in steps of the increment
    // up to 1.0; no fallbacks means no increment.
    params.temperature_inc = options.temperatureFallbackCount > 0 ? options.temperatureIncrementOnFallback : 0.0f;
    params.suppress_blank = options.suppressBlank;
    params.entropy_thold = options.compressionRatioThreshold;
    params.logprob_thold = options.logProbThreshold;
    params.no_speech_thold = options.noSpeechThreshold;
    if (!options.clipTimestamps.empty()) {
        params.offset_ms = int(std::max(0.0f, options.clipTimestamps[0]) * 1000.0f);
        if (options.clipTimestamps.size() > 1 && options.clipTimestamps[1] > options.clipTimestamps[0])
            params.duration_ms = int((options.clipTimestamps[1] - options.clipTimestamps[0]) * 1000.0f);
    }
    params.print_special = !options.skipSpecialTokens;
    params.print_progress = false;
    params.print_realtime = false;
    params.print_timestamps = false;
    return params;
}

std::optional<whisper_alignment_heads_preset> alignmentHeadsPreset(const WhisperModelShape& shape)
{
    const bool english = shape.vocabulary == 51864;
    const bool multilingual = shape.vocabulary == 51865 || shape.vocabulary == 51866;
    if (!english && !multilingual)
        return std::nullopt;
    struct Size {
        int state, layers;
        whisper_alignment_heads_preset englishPreset, multilingualPreset;
    };
    static const Size sizes[] = {
        {384, 4, WHISPER_AHEADS_TINY_EN, WHISPER_AHEADS_TINY},
        {512, 6, WHISPER_AHEADS_BASE_EN, WHISPER_AHEADS_BASE},
        {768, 12, WHISPER_AHEADS_SMALL_EN, WHISPER_AHEADS_SMALL},
        {1024, 24, WHISPER_AHEADS_MEDIUM_EN, WHISPER_AHEADS_MEDIUM},
    };
    for (const Size& size : sizes)
        if (shape.audioState == size.state && shape.audioLayers == size.layers && shape.textLayers == size.layers
            && shape.mels == 80)
            return english ? size.englishPreset : size.multilingualPreset;
    if (multilingual && shape.audioState == 1280 && shape.audioLayers == 32 && shape.mels == 128) {
        if (shape.textLayers == 32)
            return WHISPER_AHEADS_LARGE_V3;
        if (shape.textLayers == 4)
            return WHISPER_AHEADS_LARGE_V3_TURBO;
    }
    return std::nullopt;
}

std::vector<WordTiming> groupTokensIntoWords(const std::vector<TimedToken>& tokens)
{
    std::vector<WordTiming> words;
    for (const auto& token : tokens) {
        if (token.special || token.text.empty())
            continue;
        if (words.empty() || token.text.front() == ' ') {
            words.push_back({token.text, token.start, std::max(token.start, token.end)});
        } else {
            words.back().word += token.text;
            words.back().end = std::max(words.back().end, token.end);
        }
    }
    return words;
}

} // namespace quorva
