#include "app/ModelServices.h"

#include "ondevice/Http.h"
#include "ondevice/LanguageEngine.h"
#include "ondevice/LanguageModelStore.h"
#include "ondevice/SpeechEngine.h"
#include "ondevice/WhisperModelStore.h"
#include "setup/ResourcesProgress.h"

#include <mutex>
#include <thread>

#include <unistd.h>

namespace quorva {

namespace {

// The download sizes from the maker's model list, read once in the
// background; the built-in sizes until (or unless) it answers.
struct ListedSizes {
    std::mutex mutex;
    ModelSizes sizes;
};

class OnDeviceModels final : public ModelServices {
public:
    explicit OnDeviceModels(bool allowDownloads) : allowDownloads_(allowDownloads)
    {
        if (allowDownloads_) {
            std::thread([listed = listed_] {
                try {
                    const ModelManifest list = ModelCatalog().fetchManifest();
                    ModelSizes sizes;
                    if (const auto it = list.models.find(WhisperModelStore::manifestId);
                        it != list.models.end() && it->second.size > 0)
                        sizes.speechBytes = it->second.size;
                    if (const auto it = list.models.find(LanguageModelStore::manifestId);
                        it != list.models.end() && it->second.size > 0)
                        sizes.languageBytes = it->second.size;
                    const std::lock_guard lock(listed->mutex);
                    listed->sizes = sizes;
                } catch (const std::exception&) {
                    // No list: the built-in sizes stand.
                }
            }).detach();
        }
        QObject::connect(&speech_, &WhisperModelStore::ensureFinished, &language_, [this] {
            if (chainLanguage_) {
                chainLanguage_ = false;
                language_.ensureModel();
            }
        });
    }
    bool speechReady() override { return speech_.isModelReady(); }
    bool speechStateReady() override { return speech_.state().kind == WhisperModelStore::State::Kind::ready; }
    bool speechFailed() override { return speech_.state().kind == WhisperModelStore::State::Kind::failed; }
    bool speechBusy() override
    {
        const auto kind = speech_.state().kind;
        return kind == WhisperModelStore::State::Kind::downloading || kind == WhisperModelStore::State::Kind::preparing;
    }
    std::optional<SpeechModelLocation> speechLocation() override { return speech_.location(); }
    bool languageEnabled() override { return language_.isEnabled(); }
    bool languageReady() override { return language_.isModelReady(); }
    bool languageBusy() override { return language_.state().kind == LanguageModelStore::State::Kind::downloading; }
    bool languageFailed() override { return language_.state().kind == LanguageModelStore::State::Kind::failed; }
    std::optional<std::filesystem::path> languageFolder() override { return language_.readyModelFolder(); }
    void ensureModels() override
    {
        if (!allowDownloads_)
            return;
        chainLanguage_ = true;
        speech_.ensureModel();
        if (speech_.state().kind == WhisperModelStore::State::Kind::ready && chainLanguage_) {
            chainLanguage_ = false;
            language_.ensureModel();
        }
    }
    int downloadPercent() override { return resources().percent(); }
    ResourcesProgress resources() override
    {
        using P = ResourcesProgress;
        const auto& s = speech_.state();
        const auto& l = language_.state();
        const P::Speech speech = s.kind == WhisperModelStore::State::Kind::downloading ? P::Speech::downloading
                                 : s.kind == WhisperModelStore::State::Kind::preparing ? P::Speech::preparing
                                 : s.kind == WhisperModelStore::State::Kind::failed    ? P::Speech::failed
                                 : s.kind == WhisperModelStore::State::Kind::ready     ? P::Speech::ready
                                                                                       : P::Speech::notDownloaded;
        const P::Language language = l.kind == LanguageModelStore::State::Kind::downloading ? P::Language::downloading
                                     : l.kind == LanguageModelStore::State::Kind::failed  ? P::Language::failed
                                     : l.kind == LanguageModelStore::State::Kind::ready   ? P::Language::ready
                                                                                          : P::Language::notDownloaded;
        ModelSizes sizes;
        {
            const std::lock_guard lock(listed_->mutex);
            sizes = listed_->sizes;
        }
        P progress = P::make(speech, s.progress, speech_.isModelReady(), language, l.progress,
                             language_.isModelReady(), sizes);
        // Downloads switched off (offline runs) count as no network.
        progress.refineState(language_.isEnabled(), allowDownloads_ && networkPathAvailable(), s.message, l.message,
                             speechBusy() || languageBusy());
        return progress;
    }
    void preloadLanguage(const std::filesystem::path& folder) override { LanguageEngine::preloadShared(folder); }
    void languageLoadFailed(const std::filesystem::path& folder, const std::string& message) override
    {
        language_.reportUnloadable(folder, message);
    }
    void unloadSpeechIfIdle() override { SpeechEngine::unloadSharedIfIdle(); }
    void unloadLanguageIfIdle() override { LanguageEngine::unloadSharedIfIdle(); }
    std::uint64_t physicalMemory() override
    {
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long size = sysconf(_SC_PAGE_SIZE);
        return pages > 0 && size > 0 ? std::uint64_t(pages) * std::uint64_t(size) : 0;
    }

private:
    bool allowDownloads_;
    bool chainLanguage_ = false;
    std::shared_ptr<ListedSizes> listed_ = std::make_shared<ListedSizes>();
    WhisperModelStore speech_;
    LanguageModelStore language_;
};

} // namespace

std::unique_ptr<ModelServices> makeModelServices(UserDefaults&, bool allowDownloads)
{
    return std::make_unique<OnDeviceModels>(allowDownloads);
}

} // namespace quorva
