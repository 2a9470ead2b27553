#pragma once

#include "polish/LanguageModelEngine.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorva {

// The loaded language model with its tokenizer; freed with its last reference.
class LanguageModelContainer {
public:
    virtual ~LanguageModelContainer() = default;
};

struct ChatMessage {
    enum class Role { user, assistant };
    Role role = Role::user;
    std::string text;
    friend bool operator==(const ChatMessage&, const ChatMessage&) = default;
};

// The runtime's completion record of one generation.
struct CompletionInfo {
    std::int64_t promptTokens = 0;
    std::int64_t outputTokens = 0;
    double promptSeconds = 0;
    double generateSeconds = 0;
    // Prompt tokens taken from the runtime's cache instead of being read again.
    std::int64_t reusedPromptTokens = 0;
};

// A local language-model runtime: loads a model folder and streams chat
// replies. The real one runs llama.cpp; tests give a scripted one.
class LanguageRuntime {
public:
    virtual ~LanguageRuntime() = default;
    // Throws when the folder holds no usable model.
    virtual std::shared_ptr<LanguageModelContainer> load(const std::filesystem::path& folder) = 0;
    // Streams the reply of one chat session to `messages`; the reply is the
    // one a fresh session gives, whatever the runtime keeps from earlier
    // calls to read a shared start of the prompt only once. `onText`
    // receives each piece and answers false to stop the generation;
    // `onCompletion` receives the completion record. Throws on failure.
    virtual void stream(LanguageModelContainer& container, const std::string& instructions,
                        const std::vector<ChatMessage>& messages, const GenerationParameters& parameters,
                        int maxTokens, const std::function<bool(const std::string&)>& onText,
                        const std::function<void(const CompletionInfo&)>& onCompletion) = 0;
};

} // namespace quorva
