#pragma once

// Where a narration speaks, told from its loudness alone: the pieces a long
// narration is cut into at its silences, so that each goes to the speech
// model on its own (the model hears at most 30 seconds at a time) and the
// silences between them are not heard at all.

#include <cstddef>
#include <vector>

namespace quorva {

// A stretch of the samples, [begin, end).
struct SpeechPiece {
    std::size_t begin = 0;
    std::size_t end = 0;
    friend bool operator==(const SpeechPiece&, const SpeechPiece&) = default;
};

struct VoiceActivityLimits {
    double maxPieceSeconds = 30;    // the longest piece
    double minSilenceSeconds = 0.3; // a quieter stretch shorter than this is a pause within speech
    double minSpeechSeconds = 0.1;  // a louder stretch shorter than this is a click, not speech
    double paddingSeconds = 0.2;    // kept around the speech, for the soft starts and ends of words
};

// The pieces of mono `samples` at `sampleRate` that hold speech, in order,
// each at most `maxPieceSeconds` long. The audio is measured in frames of
// 20 ms; a frame is loud when its energy stands well above the recording's
// own background (its quietest frames) and well within reach of its
// loudest, and never below -55 dBFS. Neighbouring stretches of speech share
// a piece while it stays within the longest length; speech that runs on
// longer without a silence is cut at its quietest frame in the piece's last
// third. Silence only (or digital silence) gives no piece.
std::vector<SpeechPiece> speechPieces(const std::vector<float>& samples, int sampleRate,
                                      const VoiceActivityLimits& limits = {});

} // namespace quorva
