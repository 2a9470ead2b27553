#pragma once

#include "ondevice/ModelHub.h"
#include "ondevice/ModelManifest.h"
#include "ondevice/SpeechEngine.h"
#include "ondevice/SpeechRuntime.h"
#include "model/UserDefaults.h"

#include <QObject>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace quorva {

// Gets the speech-to-text model onto the machine, checks its files, prepares
// it once, and remembers where it lies. Lives on the main thread.
class WhisperModelStore : public QObject {
    Q_OBJECT
public:
    struct State {
        enum class Kind { downloading, preparing, failed, notDownloaded, ready };
        Kind kind = Kind::notDownloaded;
        double progress = 0;     // downloading
        double sinceSeconds = 0; // preparing: wall-clock seconds since the epoch
        std::string message;     // failed

        static State downloading(double progress) { return {Kind::downloading, progress, 0, {}}; }
        static State preparing(double since) { return {Kind::preparing, 0, since, {}}; }
        static State failed(std::string message) { return {Kind::failed, 0, 0, std::move(message)}; }
        static State notDownloaded() { return {}; }
        static State ready() { return {Kind::ready, 0, 0, {}}; }
        friend bool operator==(const State&, const State&) = default;
    };

    // The whisper.cpp build of the large-v3 turbo model on the public hub.
    static constexpr const char* variant = "ggml-large-v3-turbo-q5_0";
    static constexpr const char* hubRepository = "ggerganov/whisper.cpp";
    static constexpr const char* hubFile = "ggml-large-v3-turbo-q5_0.bin";
    static constexpr const char* manifestId = "speech";
    static constexpr const char* archiveDestination = "Speech";

    struct Services {
        ModelCatalog catalog;
        ModelHub hub;
        // Makes the one-time preparation pipeline.
        std::shared_ptr<SpeechRuntime> runtime;
        std::optional<std::filesystem::path> applicationSupport;
    };

    explicit WhisperModelStore(UserDefaults& defaults, Services services, QObject* parent = nullptr);
    explicit WhisperModelStore(QObject* parent = nullptr);

    const State& state() const { return state_; }
    const std::filesystem::path& modelsDirectory() const { return modelsDirectory_; }
    void ensureModel();
    bool isModelReady() const;
    std::optional<std::filesystem::path> savedModelFolder() const;
    std::filesystem::path tokenizerBase() const;
    // The location to hand to the speech engine, when the model is ready.
    std::optional<SpeechModelLocation> location() const;

    // The first required model file that is absent or empty, or nothing.
    static std::optional<std::string> missingModelFile(const std::filesystem::path& folder);
    static std::string folderSizeText(const std::filesystem::path& folder);

signals:
    void stateChanged();
    void ensureFinished();

private:
    void setState(State state);
    void forgetSavedFolder();
    void startDownload();
    void downloaded(std::optional<std::filesystem::path> folder, std::string failure, double startedAt);
    void startPreparing(const std::filesystem::path& folder);
    void prepared(const std::filesystem::path& folder, std::string failure, double startedAt);
    void fail(const std::string& message);

    UserDefaults& defaults_;
    std::shared_ptr<const Services> services_;
    State state_;
    std::filesystem::path modelsDirectory_;
    bool allowRetryDownload_ = false;
    std::shared_ptr<class ProgressChannel> progress_;
};

} // namespace quorva
