#pragma once

#include "ondevice/LanguageRuntime.h"

#include <stdexcept>

namespace quorva {

// Failures of the llama.cpp runtime, with the sentence the user reads.
class LanguageRuntimeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The language-model runtime on llama.cpp (CPU). A model folder holds one
// GGUF file; its chat template comes from the file's metadata.
class LlamaRuntime final : public LanguageRuntime {
public:
    // `threads` 0 picks the number of cores.
    explicit LlamaRuntime(int threads = 0, int contextTokens = 8192);

    std::shared_ptr<LanguageModelContainer> load(const std::filesystem::path& folder) override;
    void stream(LanguageModelContainer& container, const std::string& instructions,
                const std::vector<ChatMessage>& messages, const GenerationParameters& parameters, int maxTokens,
                const std::function<bool(const std::string&)>& onText,
                const std::function<void(const CompletionInfo&)>& onCompletion) override;

    // The GGUF file of a model folder: the first ".gguf" file by name.
    static std::optional<std::filesystem::path> modelFile(const std::filesystem::path& folder);

private:
    int threads_;
    int contextTokens_;
};

} // namespace quorva
