#pragma once

// What the application state needs of the two on-device models.

#include "ondevice/SpeechEngine.h"
#include "setup/ResourcesProgress.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace quorva {

class UserDefaults;

class ModelServices {
public:
    virtual ~ModelServices() = default;
    virtual bool speechReady() = 0;                 // saved folder with the ready marker
    virtual bool speechStateReady() = 0;            // the store's state is `ready`
    virtual bool speechFailed() = 0;                // the store's state is `failed`
    virtual bool speechBusy() = 0;                  // downloading or preparing
    virtual std::optional<SpeechModelLocation> speechLocation() = 0;
    virtual bool languageEnabled() = 0;
    virtual bool languageReady() = 0;
    virtual bool languageBusy() = 0;                // downloading
    virtual bool languageFailed() = 0;              // the store's state is `failed`
    virtual std::optional<std::filesystem::path> languageFolder() = 0;
    // The speech model, then (after it finished) the language model.
    virtual void ensureModels() = 0;
    // Overall download percentage for the setup window and the download question.
    virtual int downloadPercent() = 0;
    virtual void preloadLanguage(const std::filesystem::path& folder) = 0; // off the main thread; may throw
    // On the main thread, after `preloadLanguage` failed for `folder`: the
    // store stops reporting it as ready.
    virtual void languageLoadFailed(const std::filesystem::path& folder, const std::string& message) = 0;
    virtual void unloadSpeechIfIdle() = 0;                                 // off the main thread
    virtual void unloadLanguageIfIdle() = 0;                               // off the main thread
    virtual std::uint64_t physicalMemory() = 0;
    // The state every surface tells: the setup window, the library's card,
    // the editor and the question before a recording.
    ModelsState modelsState() { return resources().state; }
    // Both downloads as the setup window shows them: fractions, readiness,
    // failures, the sizes from the model list and the state every surface
    // tells. The default knows only readiness, failure and whether a download runs.
    virtual ResourcesProgress resources()
    {
        using P = ResourcesProgress;
        P progress = P::make(speechFailed() ? P::Speech::failed : speechBusy() ? P::Speech::downloading : P::Speech::notDownloaded, 0,
                             speechReady(), languageFailed() ? P::Language::failed
                             : languageBusy() ? P::Language::downloading
                                              : P::Language::notDownloaded, 0,
                             languageReady());
        progress.refineState(languageEnabled(), true, {}, {}, speechBusy() || languageBusy());
        return progress;
    }
};

// The stores and engines of this machine (see wiring/); downloads start only
// when allowed.
std::unique_ptr<ModelServices> makeModelServices(UserDefaults& defaults, bool allowDownloads);

} // namespace quorva
