#pragma once

// How the speech runtime talks to whisper.cpp: the decoding settings, the
// alignment heads of the known model sizes, and the grouping of timed tokens
// into words.

#include "ondevice/SpeechRuntime.h"

#include <whisper.h>

#include <optional>
#include <string>
#include <vector>

namespace quorva {

// whisper.cpp's settings for a transcription with these options. Options
// whisper.cpp has no counterpart for (top-k, sample length, prefill prompt,
// window clip time, first-token log-probability threshold, worker count)
// keep whisper.cpp's own behaviour. Voice-activity chunking is the
// runtime's own (see VoiceActivity.h): whisper.cpp's detector needs a model
// of its own.
whisper_full_params whisperFullParams(const DecodingOptions& options, int threads);

// The size figures a whisper model file starts with.
struct WhisperModelShape {
    int vocabulary = 0;
    int audioState = 0;
    int audioLayers = 0;
    int textLayers = 0;
    int mels = 0;
};

// The alignment-heads preset of a known model size, for timestamps aligned
// on the decoder's cross-attention; none for other models (and for the large
// models whose version the file doesn't tell).
std::optional<whisper_alignment_heads_preset> alignmentHeadsPreset(const WhisperModelShape& shape);

// One decoded token with its time span in seconds.
struct TimedToken {
    std::string text;
    bool special = false; // timestamps, end of text, language and task tokens
    float start = 0;
    float end = 0;
};

// The words of one segment: a token that begins with a space starts a word,
// any other token (the rest of a split word, attached punctuation) extends
// the word before it; special and empty tokens are left out. A word runs
// from its first token's start to its last token's end.
std::vector<WordTiming> groupTokensIntoWords(const std::vector<TimedToken>& tokens);

} // namespace quorva
