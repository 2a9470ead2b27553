#include "ondevice/SpeechEngine.h"

#include "ondevice/WhisperRuntime.h"

#include <algorithm>
#include <thread>

namespace quorva {

namespace {

bool speechIsSpace(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string speechTrimmed(const std::string& text)
{
    std::size_t begin = 0, end = text.size();
    while (begin < end && speechIsSpace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && speechIsSpace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

std::vector<std::string> splitAtSpaces(const std::string& text)
{
    std::vector<std::string> pieces;
    std::string current;
    for (char c : text) {
        if (speechIsSpace(static_cast<unsigned char>(c))) {
            if (!current.empty())
                pieces.push_back(std::move(current));
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty())
        pieces.push_back(std::move(current));
    return pieces;
}

bool isSpecial(const std::string& text)
{
    return text.rfind("<|", 0) == 0;
}

} // namespace

DecodingOptions DecodingOptions::forDictation()
{
    DecodingOptions options;
    options.withoutTimestamps = true;
    options.wordTimestamps = false;
    options.chunkingStrategy = ChunkingStrategy::none;
    return options;
}

DecodingOptions DecodingOptions::forRecording()
{
    DecodingOptions options;
    options.withoutTimestamps = false;
    options.wordTimestamps = true;
    options.chunkingStrategy = ChunkingStrategy::voiceActivityDetection;
    return options;
}

std::vector<TranscriptWord> transcriptWords(const std::vector<TranscriptionResult>& results, double startOffset)
{
    std::vector<TranscriptWord> words;
    for (const auto& result : results) {
        for (const auto& segment : result.segments) {
            if (segment.words && !segment.words->empty()) {
                for (const auto& timing : *segment.words) {
                    const std::string text = speechTrimmed(timing.word);
                    if (text.empty() || isSpecial(text))
                        continue;
                    words.push_back({text, startOffset + double(timing.start), startOffset + double(timing.end)});
                }
                continue;
            }
            std::vector<std::string> pieces;
            for (auto& piece : splitAtSpaces(segment.text))
                if (!isSpecial(piece))
                    pieces.push_back(std::move(piece));
            if (pieces.empty())
                continue;
            const double step = double(segment.end - segment.start) / double(pieces.size());
            for (std::size_t i = 0; i < pieces.size(); ++i) {
                const double base = startOffset + double(segment.start);
                words.push_back({pieces[i], base + double(i) * step, base + double(i + 1) * step});
            }
        }
    }
    std::stable_sort(words.begin(), words.end(),
                     [](const TranscriptWord& a, const TranscriptWord& b) { return a.start < b.start; });
    return words;
}

std::string dictationText(const std::vector<TranscriptionResult>& results)
{
    std::string joined;
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (i > 0)
            joined += ' ';
        joined += results[i].text;
    }
    std::string collapsed;
    bool inSpace = false;
    for (char c : joined) {
        if (speechIsSpace(static_cast<unsigned char>(c))) {
            if (!inSpace)
                collapsed += ' ';
            inSpace = true;
        } else {
            collapsed += c;
            inSpace = false;
        }
    }
    return speechTrimmed(collapsed);
}

SpeechEngine::SpeechEngine(std::shared_ptr<SpeechRuntime> runtime, std::shared_ptr<DelayScheduler> scheduler)
    : runtime_(std::move(runtime)), scheduler_(std::move(scheduler))
{
}

std::shared_ptr<SpeechEngine> SpeechEngine::create(std::shared_ptr<SpeechRuntime> runtime,
                                                   std::shared_ptr<DelayScheduler> scheduler)
{
    return std::make_shared<SpeechEngine>(std::move(runtime), std::move(scheduler));
}

SpeechEngine& SpeechEngine::shared()
{
    static const std::shared_ptr<SpeechEngine> engine = create(std::make_shared<WhisperRuntime>());
    return *engine;
}

const SpeechComputeOptions& SpeechEngine::computeOptions()
{
    static const SpeechComputeOptions options{ComputeUnits::cpuAndGPU, ComputeUnits::cpuAndGPU,
                                              ComputeUnits::cpuAndGPU};
    return options;
}

void SpeechEngine::unloadIfIdle()
{
    std::lock_guard lock(mutex_);
    unloadIfIdleLocked();
}

void SpeechEngine::unloadIfIdleLocked()
{
    if (unloadTask_)
        unloadTask_->cancel();
    unloadTask_.reset();
    if (activeJobs_ != 0 || isLoading_)
        return;
    pipe_.reset();
    loadedFolder_.reset();
}

void SpeechEngine::beginJob()
{
    std::lock_guard lock(mutex_);
    activeJobs_ += 1;
    if (unloadTask_)
        unloadTask_->cancel();
    unloadTask_.reset();
}

void SpeechEngine::endJob()
{
    std::lock_guard lock(mutex_);
    activeJobs_ = std::max<std::int64_t>(0, activeJobs_ - 1);
    scheduleUnloadLocked();
}

void SpeechEngine::scheduleUnload()
{
    std::lock_guard lock(mutex_);
    scheduleUnloadLocked();
}

void SpeechEngine::scheduleUnloadLocked()
{
    if (unloadTask_)
        unloadTask_->cancel();
    auto holder = std::make_shared<std::weak_ptr<DelayedTask>>();
    std::weak_ptr<SpeechEngine> weakSelf = weak_from_this();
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

void SpeechEngine::preload(const std::filesystem::path& modelFolder, const std::filesystem::path& tokenizerBase)
{
    beginJob();
    try {
        load(modelFolder, tokenizerBase);
    } catch (...) {
        endJob();
        throw;
    }
    endJob();
}

std::shared_ptr<SpeechPipeline> SpeechEngine::load(const std::filesystem::path& modelFolder,
                                                   const std::filesystem::path& tokenizerBase)
{
    std::unique_lock lock(mutex_);
    // Another load is in flight: wait for it instead of making a second pipeline.
    loadEnded_.wait(lock, [this] { return !isLoading_; });
    if (pipe_ && loadedFolder_ == modelFolder)
        return pipe_;
    isLoading_ = true;
    lock.unlock();
    SpeechPipelineConfiguration configuration;
    configuration.modelFolder = modelFolder;
    configuration.tokenizerFolder = tokenizerBase;
    configuration.computeOptions = computeOptions();
    try {
        auto pipe = runtime_->createPipeline(configuration);
        lock.lock();
        pipe_ = pipe;
        loadedFolder_ = modelFolder;
        isLoading_ = false;
        lock.unlock();
        loadEnded_.notify_all();
        return pipe;
    } catch (...) {
        if (!lock.owns_lock())
            lock.lock();
        isLoading_ = false;
        lock.unlock();
        loadEnded_.notify_all();
        throw;
    }
}

std::string SpeechEngine::transcribe(const std::filesystem::path& audio, const SpeechModelLocation& location)
{
    beginJob();
    struct JobEnd {
        SpeechEngine& engine;
        ~JobEnd() { engine.endJob(); }
    } jobEnd{*this};
    auto pipe = load(location.modelFolder, location.tokenizerBase);
    return dictationText(pipe->transcribe(audio, DecodingOptions::forDictation()));
}

std::vector<TranscriptWord> SpeechEngine::transcribeRecording(const std::filesystem::path& audio,
                                                              const SpeechModelLocation& location, double startOffset,
                                                              const TranscriptionProgress& progress)
{
    beginJob();
    struct JobEnd {
        SpeechEngine& engine;
        ~JobEnd() { engine.endJob(); }
    } jobEnd{*this};
    auto pipe = load(location.modelFolder, location.tokenizerBase);
    return transcriptWords(pipe->transcribe(audio, DecodingOptions::forRecording(), progress), startOffset);
}

void SpeechEngine::unloadSharedIfIdle()
{
    shared().unloadIfIdle();
}

void SpeechEngine::preloadShared(const std::filesystem::path& modelFolder, const std::filesystem::path& tokenizerBase)
{
    std::thread([modelFolder, tokenizerBase] {
        try {
            shared().preload(modelFolder, tokenizerBase);
        } catch (...) {
        }
    }).detach();
}

bool SpeechEngine::isLoaded() const
{
    std::lock_guard lock(mutex_);
    return pipe_ != nullptr;
}

std::optional<std::filesystem::path> SpeechEngine::loadedFolder() const
{
    std::lock_guard lock(mutex_);
    return loadedFolder_;
}

std::int64_t SpeechEngine::activeJobs() const
{
    std::lock_guard lock(mutex_);
    return activeJobs_;
}

} // namespace quorva
