#pragma once

#include "ondevice/ContinuousClock.h"
#include "ondevice/SpeechRuntime.h"
#include "model/RecordingManifest.h"

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorva {

// Where the speech model lies.
struct SpeechModelLocation {
    std::filesystem::path modelFolder;
    std::filesystem::path tokenizerBase;
    friend bool operator==(const SpeechModelLocation&, const SpeechModelLocation&) = default;
};

class TranscriberError : public std::runtime_error {
public:
    enum class Kind { modelNotReady };
    static TranscriberError modelNotReady()
    {
        return TranscriberError(Kind::modelNotReady,
                                "Quorva is still downloading its required resources. Narration will be added "
                                "automatically when they\u2019re ready.");
    }
    Kind kind() const { return kind_; }
    friend bool operator==(const TranscriberError& a, const TranscriberError& b) { return a.kind_ == b.kind_; }

private:
    TranscriberError(Kind kind, const char* text) : std::runtime_error(text), kind_(kind) {}
    Kind kind_;
};

// The one speech-to-text pipeline of the application: loaded on first use,
// shared by overlapping jobs, dropped 120 s after the last job ended.
// Thread-safe; its calls block the calling thread.
class SpeechEngine : public std::enable_shared_from_this<SpeechEngine> {
public:
    static constexpr double idleUnloadSeconds = 120;

    static std::shared_ptr<SpeechEngine> create(std::shared_ptr<SpeechRuntime> runtime,
                                                std::shared_ptr<DelayScheduler> scheduler = DelayScheduler::system());
    static SpeechEngine& shared();
    static const SpeechComputeOptions& computeOptions();

    void unloadIfIdle();
    void beginJob();
    void endJob();
    void scheduleUnload();
    void preload(const std::filesystem::path& modelFolder, const std::filesystem::path& tokenizerBase);
    std::shared_ptr<SpeechPipeline> load(const std::filesystem::path& modelFolder,
                                         const std::filesystem::path& tokenizerBase);
    std::string transcribe(const std::filesystem::path& audio, const SpeechModelLocation& location);
    // `progress`, when given, hears how much of the audio is transcribed
    // (not the model's load before it).
    std::vector<TranscriptWord> transcribeRecording(const std::filesystem::path& audio,
                                                    const SpeechModelLocation& location, double startOffset,
                                                    const TranscriptionProgress& progress = {});

    static void unloadSharedIfIdle();
    // Starts the warm-up on a background thread and returns at once.
    static void preloadShared(const std::filesystem::path& modelFolder, const std::filesystem::path& tokenizerBase);

    bool isLoaded() const;
    std::optional<std::filesystem::path> loadedFolder() const;
    std::int64_t activeJobs() const;

    SpeechEngine(std::shared_ptr<SpeechRuntime> runtime, std::shared_ptr<DelayScheduler> scheduler);

private:
    void scheduleUnloadLocked();
    void unloadIfIdleLocked();

    std::shared_ptr<SpeechRuntime> runtime_;
    std::shared_ptr<DelayScheduler> scheduler_;
    mutable std::mutex mutex_;
    std::condition_variable loadEnded_;
    std::shared_ptr<SpeechPipeline> pipe_;
    std::optional<std::filesystem::path> loadedFolder_;
    bool isLoading_ = false;
    std::int64_t activeJobs_ = 0;
    std::shared_ptr<DelayedTask> unloadTask_;
};

// The word rules of a recording's transcription: timed words of all segments
// on the recording's timeline, sorted by start (stable).
std::vector<TranscriptWord> transcriptWords(const std::vector<TranscriptionResult>& results, double startOffset);
// The plain text of a dictation: results joined by a space, whitespace runs
// made one space, trimmed.
std::string dictationText(const std::vector<TranscriptionResult>& results);

} // namespace quorva
