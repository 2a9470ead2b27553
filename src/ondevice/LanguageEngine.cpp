#include "ondevice/LanguageEngine.h"

#include "ondevice/LlamaRuntime.h"
#include "model/Logger.h"

#include <chrono>
#include <fmt/format.h>
#include <thread>

namespace quorva {

namespace {

const Logger& languageEngineLog()
{
    static const Logger log("LanguageModel");
    return log;
}

double engineWallSeconds()
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

} // namespace

std::vector<ChatMessage> chatMessages(const std::vector<LanguageEngine::Example>& examples, const std::string& prompt)
{
    std::vector<ChatMessage> messages;
    for (const auto& [user, reply] : examples) {
        messages.push_back({ChatMessage::Role::user, user});
        messages.push_back({ChatMessage::Role::assistant, reply});
    }
    messages.push_back({ChatMessage::Role::user, prompt});
    return messages;
}

LanguageEngine::LanguageEngine(std::shared_ptr<LanguageRuntime> runtime, std::shared_ptr<DelayScheduler> scheduler)
    : runtime_(std::move(runtime)), scheduler_(std::move(scheduler))
{
}

std::shared_ptr<LanguageEngine> LanguageEngine::create(std::shared_ptr<LanguageRuntime> runtime,
                                                       std::shared_ptr<DelayScheduler> scheduler)
{
    return std::make_shared<LanguageEngine>(std::move(runtime), std::move(scheduler));
}

LanguageEngine& LanguageEngine::shared()
{
    static const std::shared_ptr<LanguageEngine> engine = create(std::make_shared<LlamaRuntime>());
    return *engine;
}

void LanguageEngine::cancelUnloadLocked(bool clear)
{
    if (unloadTask_)
        unloadTask_->cancel();
    if (clear)
        unloadTask_.reset();
}

std::shared_ptr<LanguageModelContainer> LanguageEngine::load(const std::filesystem::path& folder)
{
    std::unique_lock lock(mutex_);
    cancelUnloadLocked(true);
    if (container_ && loadedFolder_ == folder) {
        scheduleUnloadLocked();
        return container_;
    }
    if (loading_.valid()) {
        // Share the load in flight, whatever folder it was started for.
        auto inFlight = loading_;
        lock.unlock();
        return inFlight.get();
    }
    std::promise<std::shared_ptr<LanguageModelContainer>> promise;
    loading_ = promise.get_future().share();
    lock.unlock();
    try {
        const double started = engineWallSeconds();
        auto container = runtime_->load(folder);
        languageEngineLog().info("Language model loaded in {:.1f}s", engineWallSeconds() - started);
        lock.lock();
        container_ = container;
        loadedFolder_ = folder;
        scheduleUnloadLocked();
        loading_ = {};
        promise.set_value(container);
        return container;
    } catch (...) {
        if (!lock.owns_lock())
            lock.lock();
        loading_ = {};
        promise.set_exception(std::current_exception());
        throw;
    }
}

GenerationStats LanguageEngine::generate(const std::filesystem::path& folder, const std::string& instructions,
                                         const std::vector<Example>& examples, const std::string& prompt,
                                         int maxTokens, const std::function<bool(const std::string&)>& onChunk)
{
    {
        std::lock_guard lock(mutex_);
        activeJobs_ += 1;
    }
    struct JobEnd {
        LanguageEngine& engine;
        ~JobEnd() { engine.endJob(); }
    } jobEnd{*this};

    const auto container = load(folder);
    const GenerationParameters parameters = kGenerationParameters;
    const auto messages = chatMessages(examples, prompt);

    GenerationStats stats;
    const double started = engineWallSeconds();
    bool anyPiece = false;
    runtime_->stream(
        *container, instructions, messages, parameters, maxTokens,
        [&](const std::string& piece) {
            if (!anyPiece) {
                anyPiece = true;
                stats.firstTokenSeconds = engineWallSeconds() - started;
            }
            return onChunk(piece);
        },
        [&](const CompletionInfo& info) {
            stats.promptTokens = info.promptTokens;
            stats.outputTokens = info.outputTokens;
            stats.promptSeconds = info.promptSeconds;
            stats.generateSeconds = info.generateSeconds;
        });
    stats.seconds = engineWallSeconds() - started;
    return stats;
}

GenerationStats LanguageEngine::generate(const std::filesystem::path& folder, const std::string& instructions,
                                         const std::vector<Example>& examples, const std::string& prompt,
                                         int maxTokens, StreamedReplyCollector& collector)
{
    return generate(folder, instructions, examples, prompt, maxTokens, [&collector](const std::string& piece) {
        {
            std::lock_guard lock(collector.lock());
            collector.feed(piece);
        }
        std::lock_guard lock(collector.lock());
        return !collector.isComplete();
    });
}

void LanguageEngine::endJob()
{
    std::lock_guard lock(mutex_);
    if (activeJobs_ > 0)
        activeJobs_ -= 1;
    cancelUnloadLocked(false);
    if (activeJobs_ == 0)
        scheduleUnloadLocked();
}

void LanguageEngine::scheduleUnload()
{
    std::lock_guard lock(mutex_);
    scheduleUnloadLocked();
}

void LanguageEngine::scheduleUnloadLocked()
{
    cancelUnloadLocked(false);
    if (activeJobs_ != 0)
        return;
    auto holder = std::make_shared<std::weak_ptr<DelayedTask>>();
    std::weak_ptr<LanguageEngine> weakSelf = weak_from_this();
    unloadTask_ = scheduler_->after(idleUnloadSeconds, [weakSelf, holder] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        std::lock_guard lock(self->mutex_);
        auto task = holder->lock();
        if (!task || task->isCancelled() || task != self->unloadTask_)
            return;
        self->unloadIfIdleLocked();
    });
    *holder = unloadTask_;
}

void LanguageEngine::unloadIfIdle()
{
    std::lock_guard lock(mutex_);
    unloadIfIdleLocked();
}

void LanguageEngine::unloadIfIdleLocked()
{
    cancelUnloadLocked(true);
    if (activeJobs_ != 0 || loading_.valid())
        return;
    container_.reset();
    loadedFolder_.reset();
}

void LanguageEngine::preloadShared(const std::filesystem::path& folder)
{
    shared().load(folder);
}

void LanguageEngine::unloadSharedIfIdle()
{
    shared().unloadIfIdle();
}

bool LanguageEngine::isLoaded() const
{
    std::lock_guard lock(mutex_);
    return container_ != nullptr;
}

std::optional<std::filesystem::path> LanguageEngine::loadedFolder() const
{
    std::lock_guard lock(mutex_);
    return loadedFolder_;
}

std::int64_t LanguageEngine::activeJobs() const
{
    std::lock_guard lock(mutex_);
    return activeJobs_;
}

} // namespace quorva
