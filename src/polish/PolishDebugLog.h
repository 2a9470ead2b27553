#pragma once

// A polishing run's record of what it asked the language model and what came
// back, written as "polish-debug.json" beside the recording's "guide.json".
// Shared by the run and the streaming of its model calls; every append and
// the copy taken for writing hold the log's own lock for that moment only.

#include "model/IsoDate.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace quorva {

class PolishDebugLog {
public:
    struct Call {
        std::string kind; // "steps", "guide title", "guide title retry"
        std::string prompt;
        std::string reply;
        std::int64_t promptTokens = 0;
        std::int64_t outputTokens = 0;
        double tokensPerSecond = 0;
        double seconds = 0;
    };

    struct StepResult {
        std::int64_t id = 0;
        std::string modelTitle;
        std::string modelDescription;
        std::string verdict;
    };

    static constexpr const char* kFileName = "polish-debug.json";
    static constexpr const char* kModelIdentifier = "mlx-community/Qwen2.5-1.5B-Instruct-4bit";

    void addCall(Call call);
    void addStep(StepResult step);

    std::vector<Call> calls() const;
    std::vector<StepResult> steps() const;

    // Texts that must never appear in the file (private typed text); each
    // occurrence is replaced by bullets when the file is written.
    void setRedactions(std::vector<std::string> texts);

    // The file's JSON text as of `createdAt`: pretty printed, keys sorted,
    // "/" unescaped, steps sorted stably by id.
    std::string fileText(Date createdAt) const;

    // Writes "polish-debug.json" into `folder` atomically. Never fails: an
    // encoding or file error leaves no file and no trace.
    void write(const std::filesystem::path& folder) const;

private:
    mutable std::mutex lock_;
    std::vector<Call> calls_;
    std::vector<StepResult> steps_;
    std::vector<std::string> redactions_;
};

} // namespace quorva
