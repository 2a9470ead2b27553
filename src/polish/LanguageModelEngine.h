#pragma once

// The language engine as the step polisher sees it: one streaming chat
// generation from system instructions, earlier example turns and a prompt,
// with fixed generation parameters, handing pieces of text to a reader that
// can stop the generation.
//
// The on-device engine implements this interface; tests use a scripted one.
// Contract for implementations:
// - generate() is called from a worker thread (never the interface thread)
//   and blocks until the generation has ended. Several calls may overlap.
// - Messages: `instructions` is the system message; each ExamplePair is a
//   user message followed by an assistant message, in order; `prompt` is the
//   last user message. With no examples the list holds the prompt alone.
// - Parameters: `maxTokens` output tokens at most; everything else is
//   kGenerationParameters (greedy decoding), so the same input gives the same
//   reply. A session serves one call; nothing carries over between calls.
// - Every piece of generated text goes to `onChunk`, in order, on the calling
//   thread; the next piece is not produced until onChunk has returned. When
//   onChunk returns false the engine stops generating and returns at once.
// - The result's figures come from the runtime's completion information when
//   it arrived before the end (else 0); firstTokenSeconds is the time from
//   the start of streaming (after the model is loaded and the messages are
//   built) to the first piece, absent when no piece came; seconds is the time
//   from the start of streaming to the end of the call (wall clock).
// - Failures (the model cannot be loaded, the stream fails) are thrown as
//   exceptions derived from std::exception; the polisher passes them on
//   unchanged. An exception thrown by onChunk must be passed on as well.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorva {

class ReplyCollector;

// The figures of one generation.
struct GenerationStats {
    std::int64_t promptTokens = 0;
    std::int64_t outputTokens = 0;
    double promptSeconds = 0;
    double generateSeconds = 0;
    std::optional<double> firstTokenSeconds;
    double seconds = 0;
};

// One earlier turn of the conversation: the user's text, then the reply the
// model is to imitate.
struct ExamplePair {
    std::string user;
    std::string assistant;

    friend bool operator==(const ExamplePair&, const ExamplePair&) = default;
};

// The fixed sampling settings of every generation. Penalties are off (their
// context window would be 20 tokens); no random seed; no key-value cache
// limit; no cache quantization (group size 64 from token 0 would apply only
// when quantizing). Everything else is the runtime's default.
struct GenerationParameters {
    double temperature = 0;
    double topP = 1.0;
    int topK = 0;
    double minP = 0;
    std::optional<double> repetitionPenalty;
    std::optional<double> presencePenalty;
    std::optional<double> frequencyPenalty;
    int penaltyContextSize = 20;
    std::optional<std::uint64_t> seed;
    std::optional<int> maxKVCacheSize;
    std::optional<int> kvCacheBits;
    int kvCacheGroupSize = 64;
    int quantizedKVStart = 0;
};

inline constexpr GenerationParameters kGenerationParameters{};

struct GenerationRequest {
    std::filesystem::path modelFolder;
    std::string instructions;
    std::vector<ExamplePair> examples;
    std::string prompt;
    int maxTokens = 0;
};

// Answers true to go on generating, false to stop.
using ChunkHandler = std::function<bool(std::string_view piece)>;

class LanguageModelEngine {
public:
    virtual ~LanguageModelEngine() = default;

    virtual GenerationStats generate(const GenerationRequest& request, const ChunkHandler& onChunk) = 0;
};

// The collector form: each piece is fed to the collector, and the generation
// stops as soon as the collector is complete.
GenerationStats generateWithCollector(LanguageModelEngine& engine, const GenerationRequest& request,
                                      ReplyCollector& collector);

} // namespace quorva
