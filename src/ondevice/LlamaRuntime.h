#pragma once

#include "ondevice/LanguageRuntime.h"

#include <cstdint>
#include <stdexcept>

namespace quorva {

// Failures of the llama.cpp runtime, with the sentence the user reads.
class LanguageRuntimeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The model carries no chat template, or one the runtime can't apply.
class MissingChatTemplateError : public LanguageRuntimeError {
public:
    MissingChatTemplateError() : LanguageRuntimeError("The language model has no chat template that can be used.") {}
};

// The language-model runtime on llama.cpp (CPU). A model folder holds one
// GGUF file; its chat template comes from the file's metadata.
//
// Each loaded model keeps one decoding context for its whole life. The
// context's cache holds the tokens of the last few prompts, so a call whose
// prompt starts like an earlier one (the same instructions and examples, as
// every chunk, retry and title call of one guide has) reads only the tokens
// that differ.
class LlamaRuntime final : public LanguageRuntime {
public:
    // Prompts whose tokens stay in a model's cache.
    static constexpr int cachedPrompts = 4;

    // `threads` 0 picks engineThreadCount(). `reusePrefix` false reads every
    // prompt from its first token (for comparison in benchmarks).
    explicit LlamaRuntime(int threads = 0, int contextTokens = 8192, bool reusePrefix = true);

    std::shared_ptr<LanguageModelContainer> load(const std::filesystem::path& folder) override;
    void stream(LanguageModelContainer& container, const std::string& instructions,
                const std::vector<ChatMessage>& messages, const GenerationParameters& parameters, int maxTokens,
                const std::function<bool(const std::string&)>& onText,
                const std::function<void(const CompletionInfo&)>& onCompletion) override;

    // The GGUF file of a model folder: the first ".gguf" file by name.
    static std::optional<std::filesystem::path> modelFile(const std::filesystem::path& folder);

    // The prompt's tokens as the model reads them, each as its text: the chat
    // template's own markers are single special tokens, the text of every
    // message is plain text whatever it holds.
    static std::vector<std::string> promptPieces(LanguageModelContainer& container, const std::string& instructions,
                                                 const std::vector<ChatMessage>& messages);

private:
    int threads_;
    int contextTokens_;
    bool reusePrefix_;
};

} // namespace quorva
