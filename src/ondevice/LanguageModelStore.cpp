#include "ondevice/LanguageModelStore.h"
#include "model/PrivateFiles.h"

#include "ondevice/LanguageEngine.h"
#include "ondevice/ModelDownloadError.h"
#include "ondevice/ModelFolders.h"
#include "ondevice/ProgressChannel.h"
#include "model/AppPaths.h"
#include "model/Logger.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

namespace quorva {

namespace fs = std::filesystem;

namespace {

const Logger& languageStoreLog()
{
    static const Logger log("LanguageModel");
    return log;
}

double languageStoreWallSeconds()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

LanguageModelStore::Services languageStoreServices()
{
    LanguageModelStore::Services services{ModelCatalog(), ModelHub(), [] { LanguageEngine::unloadSharedIfIdle(); },
                                          std::nullopt, LanguageModelStore::languageModelId};
    return services;
}

} // namespace

LanguageModelStore::LanguageModelStore(QObject* parent)
    : LanguageModelStore(UserDefaults::standard(), languageStoreServices(), parent)
{
}

LanguageModelStore::LanguageModelStore(UserDefaults& defaults, Services services, QObject* parent)
    : QObject(parent), defaults_(defaults), services_(std::make_shared<const Services>(std::move(services)))
{
    enabled_ = defaults_.boolValue("improveStepText").value_or(true);
    const fs::path support = services_->applicationSupport ? *services_->applicationSupport
                                                           : applicationSupportDirectory().value_or(temporaryDirectory());
    cacheDirectory_ = support / "Quorva" / "Models" / "LanguageModel";
    if (isModelReady())
        state_ = State::ready();
}

void LanguageModelStore::setState(State state)
{
    if (state == state_)
        return;
    state_ = std::move(state);
    emit stateChanged();
}

std::optional<fs::path> LanguageModelStore::readyModelFolder() const
{
    const auto path = defaults_.string("languageModelFolder");
    if (!path || path->empty())
        return std::nullopt;
    const fs::path folder(*path);
    std::error_code error;
    if (!fs::exists(folder / readyMarker, error) || folder == unloadable_)
        return std::nullopt;
    return folder;
}

void LanguageModelStore::reportUnloadable(const fs::path& folder, const std::string& message)
{
    if (readyModelFolder() != folder)
        return;
    languageStoreLog().error("The language model in {} couldn't be loaded: {}", folder.string(), message);
    unloadable_ = folder;
    setState(State::failed(message));
}

bool LanguageModelStore::isLanguageModelFolderComplete(const fs::path& folder)
{
    std::error_code error;
    bool any = false;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->path().extension() != ".gguf")
            continue;
        any = true;
        if (!isNonEmptyFile(it->path()))
            return false;
    }
    return any;
}

void LanguageModelStore::setEnabled(bool on)
{
    if (enabled_ != on) {
        enabled_ = on;
        emit enabledChanged();
    }
    defaults_.setBool("improveStepText", on);
    if (on) {
        QMetaObject::invokeMethod(this, [this] { ensureModel(); }, Qt::QueuedConnection);
    } else if (services_->unloadEngine) {
        // A download in progress goes on; the folder stays on disk.
        std::thread(services_->unloadEngine).detach();
    }
}


void LanguageModelStore::ensureModel()
{
    if (state_.kind == State::Kind::downloading || !enabled_)
        return;
    if (unloadable_) {
        // Marked ready but not loadable: fetched again like an incomplete folder.
        const auto saved = defaults_.string("languageModelFolder");
        if (saved && fs::path(*saved) == *unloadable_) {
            removeModelFolderInside(*unloadable_, cacheDirectory_.parent_path());
            defaults_.remove("languageModelFolder");
        }
        unloadable_.reset();
    }
    if (auto folder = readyModelFolder()) {
        if (isLanguageModelFolderComplete(*folder)) {
            setState(State::ready());
            emit ensureFinished();
            return;
        }
        removeModelFolderInside(*folder, cacheDirectory_.parent_path());
        defaults_.remove("languageModelFolder");
    }
    setState(State::downloading(0));
    languageStoreLog().info("Getting language model {}", services_->modelId);

    QPointer<LanguageModelStore> self(this);
    progress_ = std::make_shared<ProgressChannel>(this, [self](double fraction) {
        if (self && self->state_.kind == State::Kind::downloading)
            self->setState(State::downloading(fraction));
    });
    const double startedAt = languageStoreWallSeconds();
    auto channel = progress_;
    auto services = services_;
    const fs::path cache = cacheDirectory_;
    // The download's own copy of what it needs, so it outlives nothing it uses.
    std::thread([self, channel, services, cache, startedAt] {
        std::optional<fs::path> folder;
        std::string failure;
        try {
            folder = download(*services, cache, [channel](double f) { channel->send(f); });
        } catch (const std::exception& error) {
            failure = error.what();
        } catch (...) {
            failure = "The language model couldn\u2019t be downloaded.";
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, folder, failure, startedAt] {
                if (self)
                    self->finishDownload(folder, failure, startedAt);
            },
            Qt::QueuedConnection);
    }).detach();
}

void LanguageModelStore::finishDownload(std::optional<fs::path> folder, std::string failure, double startedAt)
{
    if (folder) {
        if (isLanguageModelFolderComplete(*folder)) {
            try {
                // Never "ready" without the marker: a failed write fails the install.
                if (!writeReadyMarker(*folder))
                    throw std::runtime_error("no marker");
                defaults_.setString("languageModelFolder", folder->string());
                languageStoreLog().info("Language model downloaded in {}s at {}", long(languageStoreWallSeconds() - startedAt),
                                   folder->string());
                if (progress_)
                    progress_->finish();
                setState(State::ready());
                emit ensureFinished();
                return;
            } catch (const std::exception&) {
                failure = ModelDownloadError::incomplete("the ready marker").what();
            }
        } else {
            removeModelFolderInside(*folder, cacheDirectory_.parent_path());
            failure = ModelDownloadError::incomplete("a language model file").what();
        }
    }
    languageStoreLog().error("Language model download failed: {}", failure);
    if (progress_)
        progress_->finish();
    setState(State::failed(failure));
    emit ensureFinished();
}

fs::path LanguageModelStore::downloadLanguageModel(const fs::path& cacheDirectory,
                                                   const FractionProgress& progress) const
{
    return download(*services_, cacheDirectory, progress);
}

fs::path LanguageModelStore::download(const Services& services, const fs::path& cacheDirectory,
                                      const FractionProgress& progress)
{
    const Services* services_ = &services;
    if (auto entry = services_->catalog.fetchCDNEntry(manifestId))
        return services_->catalog.installModelArchive(*entry, cacheDirectory.parent_path() / "Language", progress);
    createPrivateFolders(cacheDirectory);
    if (!ModelHub::isValidRepositoryId(services_->modelId))
        throw LanguageModelError::badModelID();
    // The hub cache: one snapshot folder per repository and revision.
    std::string flattened = services_->modelId;
    std::replace(flattened.begin(), flattened.end(), '/', '-');
    const fs::path snapshot = cacheDirectory / ("models--" + flattened) / "snapshots" / "main";
    services_->hub.downloadFile(services_->modelId, "main", languageModelFile, snapshot / languageModelFile, progress);
    return snapshot;
}

} // namespace quorva
