#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorva {

enum class ComputeUnits { cpuOnly, cpuAndGPU, cpuAndNeuralEngine, all };

// Where each part of the speech model runs.
struct SpeechComputeOptions {
    ComputeUnits melCompute = ComputeUnits::cpuAndGPU;
    ComputeUnits audioEncoderCompute = ComputeUnits::cpuAndGPU;
    ComputeUnits textDecoderCompute = ComputeUnits::cpuAndGPU;
    friend bool operator==(const SpeechComputeOptions&, const SpeechComputeOptions&) = default;
};

// What a pipeline is created from.
struct SpeechPipelineConfiguration {
    std::filesystem::path modelFolder;
    std::filesystem::path tokenizerFolder;
    SpeechComputeOptions computeOptions;
    bool verbose = false;
    std::string logLevel = "info";
    bool prewarm = false;
    bool load = true;
    bool download = false;
    bool useBackgroundDownloadSession = false;
};

enum class ChunkingStrategy { none, voiceActivityDetection };

// The decoding options of one transcription.
struct DecodingOptions {
    bool verbose = false;
    bool translate = false;
    std::optional<std::string> language;
    bool detectLanguage = true;
    float temperature = 0;
    float temperatureIncrementOnFallback = 0.2f;
    int temperatureFallbackCount = 5;
    int sampleLength = 224;
    int topK = 5;
    bool usePrefillPrompt = true;
    bool skipSpecialTokens = true;
    bool withoutTimestamps = false;
    bool wordTimestamps = false;
    std::vector<float> clipTimestamps;
    float windowClipTime = 1.0f;
    bool suppressBlank = false;
    float compressionRatioThreshold = 2.4f;
    float logProbThreshold = -1.0f;
    float firstTokenLogProbThreshold = -1.5f;
    float noSpeechThreshold = 0.6f;
    std::optional<int> concurrentWorkerCount;
    ChunkingStrategy chunkingStrategy = ChunkingStrategy::none;

    // The dictation column and the recording column.
    static DecodingOptions forDictation();
    static DecodingOptions forRecording();
};

struct WordTiming {
    std::string word;
    float start = 0;
    float end = 0;
};

struct TranscriptionSegment {
    float start = 0;
    float end = 0;
    std::string text;
    std::optional<std::vector<WordTiming>> words;
};

struct TranscriptionResult {
    std::string text;
    std::vector<TranscriptionSegment> segments;
};

// How much of the audio is transcribed, 0...1, told as it goes on the
// transcribing thread; never less than told before. Must return at once.
using TranscriptionProgress = std::function<void(double done)>;

class SpeechPipeline {
public:
    virtual ~SpeechPipeline() = default;
    // Throws on failure (unreadable audio, a decoding failure). `progress`,
    // when given, hears how far the transcription is.
    virtual std::vector<TranscriptionResult> transcribe(const std::filesystem::path& audio,
                                                        const DecodingOptions& options,
                                                        const TranscriptionProgress& progress = {}) = 0;
};

// A speech-to-text engine: makes pipelines from model folders. The real one
// runs whisper.cpp; tests give a scripted one.
class SpeechRuntime {
public:
    virtual ~SpeechRuntime() = default;
    virtual std::shared_ptr<SpeechPipeline> createPipeline(const SpeechPipelineConfiguration& configuration) = 0;
};

} // namespace quorva
