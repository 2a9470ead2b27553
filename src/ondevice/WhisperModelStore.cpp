#include "ondevice/WhisperModelStore.h"
#include "model/PrivateFiles.h"

#include "ondevice/ModelDownloadError.h"
#include "ondevice/ModelFolders.h"
#include "ondevice/ProgressChannel.h"
#include "ondevice/WhisperRuntime.h"
#include "model/AppPaths.h"
#include "model/Logger.h"

#include <QLocale>
#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <chrono>
#include <thread>

namespace quorva {

namespace fs = std::filesystem;

namespace {

const Logger& speechLog()
{
    static const Logger log("SpeechModel");
    return log;
}

double whisperStoreWallSeconds()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The files a complete model folder holds, in the order they are checked.
const char* const kRequiredFiles[] = {WhisperRuntime::modelFileName};

fs::path downloadSpeechModel(const WhisperModelStore::Services& services, const fs::path& modelsDirectory,
                             const FractionProgress& progress)
{
    createPrivateFolders(modelsDirectory);
    if (auto entry = services.catalog.fetchCDNEntry(WhisperModelStore::manifestId))
        return services.catalog.installModelArchive(*entry, modelsDirectory / WhisperModelStore::archiveDestination,
                                                    progress);
    const fs::path folder = modelsDirectory / "models" / WhisperModelStore::hubRepository / WhisperModelStore::variant;
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    services.hub.downloadFile(WhisperModelStore::hubRepository, "main", WhisperModelStore::hubFile,
                              folder / WhisperRuntime::modelFileName, progress);
    return folder;
}

void prepareModel(const WhisperModelStore::Services& services, const fs::path& folder, const fs::path& tokenizerBase)
{
    SpeechPipelineConfiguration configuration;
    configuration.modelFolder = folder;
    configuration.tokenizerFolder = tokenizerBase;
    configuration.computeOptions = SpeechEngine::computeOptions();
    services.runtime->createPipeline(configuration); // released at once
}

WhisperModelStore::Services whisperStoreServices()
{
    return {ModelCatalog(), ModelHub(), std::make_shared<WhisperRuntime>(), std::nullopt};
}

} // namespace

WhisperModelStore::WhisperModelStore(QObject* parent)
    : WhisperModelStore(UserDefaults::standard(), whisperStoreServices(), parent)
{
}

WhisperModelStore::WhisperModelStore(UserDefaults& defaults, Services services, QObject* parent)
    : QObject(parent), defaults_(defaults), services_(std::make_shared<const Services>(std::move(services)))
{
    const fs::path support = services_->applicationSupport ? *services_->applicationSupport
                                                           : applicationSupportDirectory().value_or(temporaryDirectory());
    modelsDirectory_ = support / "Quorva" / "Models";
    if (isModelReady())
        state_ = State::ready();
}

void WhisperModelStore::setState(State state)
{
    if (state == state_)
        return;
    state_ = std::move(state);
    emit stateChanged();
}

std::optional<fs::path> WhisperModelStore::savedModelFolder() const
{
    const auto path = defaults_.string("whisperModelFolder");
    if (!path || path->empty())
        return std::nullopt;
    std::error_code error;
    if (!fs::exists(*path, error))
        return std::nullopt;
    return fs::path(*path);
}

bool WhisperModelStore::isModelReady() const
{
    const auto folder = savedModelFolder();
    std::error_code error;
    return folder && fs::exists(*folder / kReadyMarkerName, error);
}

fs::path WhisperModelStore::tokenizerBase() const
{
    if (const auto folder = savedModelFolder()) {
        std::error_code error;
        if (fs::exists(*folder / "tokenizer", error))
            return *folder / "tokenizer";
    }
    return modelsDirectory_;
}

std::optional<SpeechModelLocation> WhisperModelStore::location() const
{
    if (!isModelReady())
        return std::nullopt;
    return SpeechModelLocation{*savedModelFolder(), tokenizerBase()};
}

std::optional<std::string> WhisperModelStore::missingModelFile(const fs::path& folder)
{
    for (const char* file : kRequiredFiles)
        if (!isNonEmptyFile(folder / file))
            return std::string(file);
    return std::nullopt;
}

std::string WhisperModelStore::folderSizeText(const fs::path& folder)
{
    std::uintmax_t total = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code sizeError;
        if (it->is_regular_file(sizeError)) {
            const auto size = it->file_size(sizeError);
            if (!sizeError)
                total += size;
        }
    }
    return QLocale::system().formattedDataSize(qint64(total), 1, QLocale::DataSizeSIFormat).toStdString();
}

void WhisperModelStore::forgetSavedFolder()
{
    if (const auto folder = savedModelFolder())
        removeModelFolderInside(*folder, modelsDirectory_);
    defaults_.remove("whisperModelFolder");
}

void WhisperModelStore::ensureModel()
{
    if (state_.kind == State::Kind::downloading || state_.kind == State::Kind::preparing)
        return;
    const auto saved = savedModelFolder();
    if (isModelReady() && saved && !missingModelFile(*saved)) {
        setState(State::ready());
        speechLog().info("Speech model ready at {}", saved->string());
        emit ensureFinished();
        return;
    }
    setState(State::downloading(0));
    speechLog().info("Getting speech model {} into {}", variant, modelsDirectory_.string());
    QPointer<WhisperModelStore> self(this);
    progress_ = std::make_shared<ProgressChannel>(this, [self](double fraction) {
        if (self && self->state_.kind == State::Kind::downloading)
            self->setState(State::downloading(fraction));
    });
    allowRetryDownload_ = true;
    if (saved && !missingModelFile(*saved)) {
        speechLog().info("Speech model already downloaded at {}", saved->string());
        startPreparing(*saved);
        return;
    }
    startDownload();
}

void WhisperModelStore::startDownload()
{
    forgetSavedFolder();
    setState(State::downloading(0));
    const double startedAt = whisperStoreWallSeconds();
    QPointer<WhisperModelStore> self(this);
    auto services = services_;
    auto channel = progress_;
    const fs::path models = modelsDirectory_;
    std::thread([self, services, channel, models, startedAt] {
        std::optional<fs::path> folder;
        std::string failure;
        try {
            folder = downloadSpeechModel(*services, models, [channel](double f) { channel->send(f); });
        } catch (const std::exception& error) {
            failure = error.what();
        } catch (...) {
            failure = "The speech model couldn\u2019t be downloaded.";
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, folder, failure, startedAt] {
                if (self)
                    self->downloaded(folder, failure, startedAt);
            },
            Qt::QueuedConnection);
    }).detach();
}

void WhisperModelStore::downloaded(std::optional<fs::path> folder, std::string failure, double startedAt)
{
    if (!folder)
        return fail(failure);
    if (const auto missing = missingModelFile(*folder)) {
        removeModelFolderInside(*folder, modelsDirectory_);
        return fail(ModelDownloadError::incomplete(*missing).what());
    }
    defaults_.setString("whisperModelFolder", folder->string());
    speechLog().info("Download finished in {}s ({}) at {}", long(whisperStoreWallSeconds() - startedAt), folderSizeText(*folder),
                     folder->string());
    startPreparing(*folder);
}

void WhisperModelStore::startPreparing(const fs::path& folder)
{
    const double since = whisperStoreWallSeconds();
    setState(State::preparing(since));
    speechLog().info("Preparing speech model for this computer (one-time)\u2026");
    QPointer<WhisperModelStore> self(this);
    auto services = services_;
    const fs::path tokenizer = tokenizerBase();
    std::thread([self, services, folder, tokenizer, since] {
        std::string failure;
        try {
            prepareModel(*services, folder, tokenizer);
        } catch (const std::exception& error) {
            failure = error.what();
            if (failure.empty())
                failure = "The speech model couldn\u2019t be prepared.";
        } catch (...) {
            failure = "The speech model couldn\u2019t be prepared.";
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, folder, failure, since] {
                if (self)
                    self->prepared(folder, failure, since);
            },
            Qt::QueuedConnection);
    }).detach();
}

void WhisperModelStore::prepared(const fs::path& folder, std::string failure, double startedAt)
{
    if (failure.empty()) {
        // Never "ready" without the marker: a failed write fails the install.
        if (!writeReadyMarker(folder))
            return fail(ModelDownloadError::incomplete(kReadyMarkerName).what());
        speechLog().info("Speech model ready. Preparation took {}s", long(whisperStoreWallSeconds() - startedAt));
        if (progress_)
            progress_->finish();
        setState(State::ready());
        emit ensureFinished();
        return;
    }
    if (allowRetryDownload_) {
        speechLog().error("Preparing failed ({}); downloading the model again", failure);
        forgetSavedFolder();
        allowRetryDownload_ = false;
        startDownload();
        return;
    }
    fail(failure);
}

void WhisperModelStore::fail(const std::string& message)
{
    speechLog().error("Speech model setup failed: {}", message);
    forgetSavedFolder();
    if (progress_)
        progress_->finish();
    setState(State::failed(message));
    emit ensureFinished();
}

} // namespace quorva
