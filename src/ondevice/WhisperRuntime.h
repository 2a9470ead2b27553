#pragma once

#include "ondevice/SpeechRuntime.h"

#include <stdexcept>

namespace quorva {

// Failures of the whisper.cpp runtime, with the sentence the user reads.
class SpeechRuntimeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The speech-to-text engine on whisper.cpp (CPU). A model folder holds the
// model as "ggml-model.bin"; its vocabulary is inside that file, so the
// tokenizer folder is not read.
class WhisperRuntime final : public SpeechRuntime {
public:
    static constexpr const char* modelFileName = "ggml-model.bin";

    // `threads` 0 picks engineThreadCount().
    explicit WhisperRuntime(int threads = 0);
    std::shared_ptr<SpeechPipeline> createPipeline(const SpeechPipelineConfiguration& configuration) override;

private:
    int threads_;
};

// Reads an audio file (any format libsndfile reads: CAF, WAV, ...) as mono
// 16 kHz samples, `blockFrames` source frames at a time, so that a long
// recording is held only once, as its 16 kHz result. Throws
// SpeechRuntimeError when it can't be read.
std::vector<float> readAudio16kMono(const std::filesystem::path& file, std::size_t blockFrames = 65536);

} // namespace quorva
