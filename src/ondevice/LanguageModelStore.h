#pragma once

#include "ondevice/ModelHub.h"
#include "ondevice/ModelManifest.h"
#include "model/UserDefaults.h"

#include <QObject>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace quorva {

class LanguageModelError : public std::runtime_error {
public:
    enum class Kind { badModelID };
    static LanguageModelError badModelID()
    {
        return LanguageModelError(Kind::badModelID, "The language model name is invalid.");
    }
    Kind kind() const { return kind_; }
    friend bool operator==(const LanguageModelError& a, const LanguageModelError& b) { return a.kind_ == b.kind_; }

private:
    LanguageModelError(Kind kind, const char* text) : std::runtime_error(text), kind_(kind) {}
    Kind kind_;
};

// The persistent state of the local language model that rewrites step texts:
// whether the feature is on, where the model folder is, and whether it is
// ready, downloading or failed. Lives on the main thread.
class LanguageModelStore : public QObject {
    Q_OBJECT
public:
    struct State {
        enum class Kind { downloading, failed, notDownloaded, ready };
        Kind kind = Kind::notDownloaded;
        double progress = 0;
        std::string message;

        static State downloading(double progress) { return {Kind::downloading, progress, {}}; }
        static State failed(std::string message) { return {Kind::failed, 0, std::move(message)}; }
        static State notDownloaded() { return {}; }
        static State ready() { return {Kind::ready, 0, {}}; }
        friend bool operator==(const State&, const State&) = default;
    };

    // The model on the public hub: a 4-bit GGUF build of the instruct model.
    static constexpr const char* languageModelId = "Qwen/Qwen2.5-1.5B-Instruct-GGUF";
    static constexpr const char* languageModelFile = "qwen2.5-1.5b-instruct-q4_k_m.gguf";
    static constexpr const char* manifestId = "language";
    static constexpr const char* readyMarker = ".quorva-ready";

    struct Services {
        ModelCatalog catalog;
        ModelHub hub;
        // Runs when the feature is switched off (the engine's idle unload).
        std::function<void()> unloadEngine;
        // Overrides the Application Support folder ("Quorva/Models/..." goes under it).
        std::optional<std::filesystem::path> applicationSupport;
        // The hub identifier (tests pass a malformed one).
        std::string modelId = languageModelId;
    };

    explicit LanguageModelStore(UserDefaults& defaults, Services services, QObject* parent = nullptr);
    explicit LanguageModelStore(QObject* parent = nullptr);

    const State& state() const { return state_; }
    bool isEnabled() const { return enabled_; }
    const std::filesystem::path& cacheDirectory() const { return cacheDirectory_; }

    std::optional<std::filesystem::path> readyModelFolder() const;
    bool isModelReady() const { return readyModelFolder().has_value(); }
    void setEnabled(bool on);
    // Starts getting the model unless it is ready, downloading or switched
    // off; the outcome ends in `state`. `ensureFinished` follows each attempt.
    void ensureModel();
    // The engine couldn't load the ready folder: it no longer counts as ready,
    // the state turns failed with `message`, and the next `ensureModel` gets
    // the model again.
    void reportUnloadable(const std::filesystem::path& folder, const std::string& message);

    // A complete folder holds at least one ".gguf" file, every one non-empty.
    static bool isLanguageModelFolderComplete(const std::filesystem::path& folder);
    // Off the main thread: the maker's archive, else the hub's file.
    std::filesystem::path downloadLanguageModel(const std::filesystem::path& cacheDirectory,
                                                const FractionProgress& progress) const;

signals:
    void stateChanged();
    void enabledChanged();
    void ensureFinished();

private:
    static std::filesystem::path download(const Services& services, const std::filesystem::path& cacheDirectory,
                                          const FractionProgress& progress);
    void setState(State state);
    void finishDownload(std::optional<std::filesystem::path> folder, std::string error, double startedAt);

    UserDefaults& defaults_;
    std::shared_ptr<const Services> services_;
    State state_;
    bool enabled_ = true;
    std::filesystem::path cacheDirectory_;
    std::shared_ptr<class ProgressChannel> progress_;
    std::optional<std::filesystem::path> unloadable_;
};

} // namespace quorva
