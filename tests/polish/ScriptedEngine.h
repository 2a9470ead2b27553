#pragma once

// A language engine for tests: answers each generation with the next scripted
// reply, streamed in small pieces, and records what it was asked and how much
// of each reply was read before the reader stopped it.

#include "polish/LanguageModelEngine.h"

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorva::test {

class ScriptedEngineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ScriptedReply {
    std::string text;
    // Throw ScriptedEngineError after this many pieces (0: before any).
    std::optional<std::size_t> failAfterPieces;
    GenerationStats stats{};
};

// Splits text into pieces of about `size` bytes, never inside a UTF-8
// sequence.
inline std::vector<std::string> splitIntoPieces(const std::string& text, std::size_t size)
{
    std::vector<std::string> pieces;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t end = std::min(text.size(), i + size);
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            ++end;
        pieces.push_back(text.substr(i, end - i));
        i = end;
    }
    return pieces;
}

class ScriptedEngine : public LanguageModelEngine {
public:
    std::size_t pieceSize = 5;

    void add(std::string text, GenerationStats stats = {}) { replies_.push_back({std::move(text), std::nullopt, stats}); }
    void addFailure(std::size_t afterPieces, std::string text = {})
    {
        replies_.push_back({std::move(text), afterPieces, {}});
    }
    // When set, answers calls that have no scripted reply left.
    std::function<std::string(const GenerationRequest&)> responder;

    GenerationStats generate(const GenerationRequest& request, const ChunkHandler& onChunk) override
    {
        ScriptedReply reply;
        {
            std::lock_guard guard(mutex_);
            requests.push_back(request);
            if (!replies_.empty()) {
                reply = std::move(replies_.front());
                replies_.pop_front();
            } else if (responder) {
                reply.text = responder(request);
            }
            streamed.emplace_back();
        }
        const auto pieces = splitIntoPieces(reply.text, pieceSize);
        GenerationStats stats = reply.stats;
        std::size_t index = 0;
        for (const auto& piece : pieces) {
            if (reply.failAfterPieces && index == *reply.failAfterPieces)
                throw ScriptedEngineError("The stream failed.");
            if (!stats.firstTokenSeconds)
                stats.firstTokenSeconds = 0.01;
            {
                std::lock_guard guard(mutex_);
                streamed.back() += piece;
            }
            ++index;
            if (!onChunk(piece))
                break;
        }
        if (reply.failAfterPieces && index == *reply.failAfterPieces && index == pieces.size())
            throw ScriptedEngineError("The stream failed.");
        return stats;
    }

    std::vector<GenerationRequest> requests;
    std::vector<std::string> streamed; // what each call handed out

private:
    std::mutex mutex_;
    std::deque<ScriptedReply> replies_;
};

} // namespace quorva::test
