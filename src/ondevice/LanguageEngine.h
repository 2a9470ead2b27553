#pragma once

#include "ondevice/ContinuousClock.h"
#include "ondevice/LanguageRuntime.h"
#include "polish/LanguageModelEngine.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorva {

// What the engine needs of a streamed-reply reader: a plain lock, feeding a
// piece (called with the lock held) and the completion test (likewise).
class StreamedReplyCollector {
public:
    virtual ~StreamedReplyCollector() = default;
    virtual std::mutex& lock() = 0;
    virtual void feed(std::string_view piece) = 0;
    virtual bool isComplete() const = 0;
};

// The one local language model of the application: loaded on demand, shared
// by overlapping generations, dropped 120 s after the last job. Thread-safe;
// its calls block the calling thread (call them off the main thread).
class LanguageEngine : public std::enable_shared_from_this<LanguageEngine> {
public:
    using Example = std::pair<std::string, std::string>; // user text, assistant reply
    static constexpr double idleUnloadSeconds = 120;

    static std::shared_ptr<LanguageEngine> create(std::shared_ptr<LanguageRuntime> runtime,
                                                  std::shared_ptr<DelayScheduler> scheduler = DelayScheduler::system());
    // The process-wide engine on llama.cpp.
    static LanguageEngine& shared();

    std::shared_ptr<LanguageModelContainer> load(const std::filesystem::path& folder);
    GenerationStats generate(const std::filesystem::path& folder, const std::string& instructions,
                             const std::vector<Example>& examples, const std::string& prompt, int maxTokens,
                             const std::function<bool(const std::string&)>& onChunk);
    GenerationStats generate(const std::filesystem::path& folder, const std::string& instructions,
                             const std::vector<Example>& examples, const std::string& prompt, int maxTokens,
                             StreamedReplyCollector& collector);
    void endJob();
    void scheduleUnload();
    void unloadIfIdle();

    static void preloadShared(const std::filesystem::path& folder);
    static void unloadSharedIfIdle();

    // For the interface and tests.
    bool isLoaded() const;
    std::optional<std::filesystem::path> loadedFolder() const;
    std::int64_t activeJobs() const;

    LanguageEngine(std::shared_ptr<LanguageRuntime> runtime, std::shared_ptr<DelayScheduler> scheduler);

private:
    void scheduleUnloadLocked();
    void unloadIfIdleLocked();
    void cancelUnloadLocked(bool clear);

    std::shared_ptr<LanguageRuntime> runtime_;
    std::shared_ptr<DelayScheduler> scheduler_;
    mutable std::mutex mutex_;
    std::shared_ptr<LanguageModelContainer> container_;
    std::optional<std::filesystem::path> loadedFolder_;
    std::shared_future<std::shared_ptr<LanguageModelContainer>> loading_;
    std::shared_ptr<DelayedTask> unloadTask_;
    std::int64_t activeJobs_ = 0;
};

// The chat messages of one generation: each example as a user and an
// assistant message, then the prompt.
std::vector<ChatMessage> chatMessages(const std::vector<LanguageEngine::Example>& examples, const std::string& prompt);

} // namespace quorva
