// Start-up, the observable properties, routing and windows.

#include "app/AppState.h"

#include "capture/RecordingRecovery.h"

#include "app/MemoryPressureMonitor.h"
#include "capture/Permissions.h"
#include "document/GuideDocument.h"
#include "export/PasteQueue.h"
#include "model/FolderStore.h"
#include "model/LocalDates.h"
#include "model/Logger.h"
#include "model/UserDefaults.h"
#include "model/WriteFailure.h"
#include "pins/LocalGuidePinRepository.h"
#include "pins/PinCoordinator.h"
#include "pins/PinStore.h"
#include "app/PinsWiring.h"
#include "publish/GuidePublisher.h"

#include <QCoreApplication>

#include <fmt/format.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace quorva {

namespace {

// The paste queue's time on the application's runtime.
class RuntimePasteClock final : public PasteClock {
public:
    explicit RuntimePasteClock(AppRuntime& runtime) : runtime_(runtime) {}
    double seconds() override { return runtime_.continuousSeconds(); }
    std::unique_ptr<PasteTimer> after(double seconds, std::function<void()> action) override
    {
        class Timer final : public PasteTimer {
        public:
            explicit Timer(std::unique_ptr<TimerToken> token) : token_(std::move(token)) {}
            void cancel() override
            {
                if (token_)
                    token_->cancel();
            }

        private:
            std::unique_ptr<TimerToken> token_;
        };
        return std::make_unique<Timer>(runtime_.schedule(seconds, false, std::move(action)));
    }

private:
    AppRuntime& runtime_;
};

} // namespace

std::string elapsedText(Date start, Date now)
{
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - start).count();
    if (seconds < 0)
        seconds = 0;
    return fmt::format("{}:{:02}", seconds / 60, seconds % 60);
}

AppState::AppState(AppDependencies dependencies, QObject* parent)
    : QObject(parent), deps_(std::move(dependencies)), defaults_(*deps_.defaults), runtime_(*deps_.runtime),
      store_(deps_.store)
{
    // 1. Values at start.
    now_ = runtime_.now();
    const auto narration = defaults_.object("recordNarration");
    recordNarration_ = !(narration && narration->is_boolean() && !narration->get<bool>());
    folders_ = std::make_unique<FolderStore>(defaults_);
    pasteClock_ = std::make_unique<RuntimePasteClock>(runtime_);
    PasteQueue::Services paste;
    paste.clock = pasteClock_.get();
    paste.desktop = deps_.pasteDesktop;
    paste.clipboard = deps_.pasteClipboard;
    paste.escapeKey = deps_.escapeKey;
    paste.panel = deps_.pastePanel;
    paste.ownProcessID = QCoreApplication::applicationPid();
    paste.background = deps_.backgroundWork;
    pasteQueue_ = std::make_unique<PasteQueue>(paste);
    pasteShortcut_ = kStandardPasteShortcut;
    shortcut_ = kStandardRecordingShortcut;
    remoteConfig_ = std::make_unique<RemoteConfig>(defaults_, runtime_, deps_.remoteFetcher, deps_.remoteBaseURL,
                                                   deps_.runningVersion);
    pinStore_ = std::make_unique<PinStore>(std::make_shared<LocalGuidePinRepository>(
        deps_.pinsFolder.empty() ? LocalGuidePinRepository::defaultFolder() : deps_.pinsFolder));

    // 2. Relaunch when the application ends soon after the user was sent to
    // grant a permission that only a new process sees.
    relauncher_ = std::make_unique<Relauncher>(defaults_, [this] { return runtime_.now(); }, deps_.relaunch);
    if (auto* application = QCoreApplication::instance())
        relauncher_->observeTermination(*application, this);

    // 3-5. Storage connections and published guides.
    makePublishing();

    // 6-9. Setup flag, permissions, recordings.
    hasFinishedSetup_ = defaults_.boolValue("hasFinishedSetup").value_or(false);
    refreshPermissions();
    recoverCutOffRecordings();
    // One pass over the recordings, reading only small files now: the rest
    // follow off the main thread, so no stored file holds up the first window.
    SessionStore::Listing listing = store_.list(SessionStore::kQuickReadBytes);
    reportDamagedStores(listing);
    sessions_ = std::move(listing.sessions);
    summarizeLater(std::move(listing.deferred));
    runtime_.post([this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.lock())
            resumeInterruptedGenerations();
    });
    watchSettingsWrites();
    auto granted = [&](PermissionKind kind) {
        const auto it = permissions_.find(kind);
        return it != permissions_.end() && it->second == PermissionStatus::granted;
    };
    if (!hasFinishedSetup_ && granted(PermissionKind::screenRecording) && granted(PermissionKind::microphone) &&
        granted(PermissionKind::accessibility) && deps_.models->speechStateReady() && !defaults_.contains("setup.step")) {
        set(hasFinishedSetup_, true, Field::hasFinishedSetup);
        defaults_.setBool("hasFinishedSetup", true);
    }
    set(route_, AppRoute::home(), Field::route);

    // 11-16. The two global shortcuts.
    std::weak_ptr<bool> alive = alive_;
    if (deps_.hotKeys) {
        hotKey_ = deps_.hotKeys->make(1, "recordingShortcut", kStandardRecordingShortcut, [this, alive] {
            if (alive.lock())
                toggleRecording(false);
        });
        pasteHotKey_ = deps_.hotKeys->make(2, "pasteShortcut", kStandardPasteShortcut, [this, alive] {
            if (alive.lock())
                pasteHotKeyAction();
        });
        if (pasteHotKey_)
            pasteHotKey_->unregister();
    }
    shortcut_ = hotKey_ ? hotKey_->shortcut() : kStandardRecordingShortcut;
    pasteShortcut_ = pasteHotKey_ ? pasteHotKey_->shortcut() : kStandardPasteShortcut;
    pasteQueue_->setShortcutText((pasteShortcut_).symbolText());
    pasteQueue_->onArmChange = [this, alive](bool armed) {
        if (alive.lock())
            pasteArmChange(armed);
    };
    pasteQueue_->onFailure = [this, alive](const std::string& message) {
        if (alive.lock())
            raise("Couldn't copy the guide", message);
    };

    // 17. Memory pressure.
    memoryPressure_ = std::move(deps_.memoryPressure);
    if (memoryPressure_)
        memoryPressure_->start([this, alive](MemoryPressureMonitor::Level) {
            if (alive.lock())
                releaseMemory(true);
        });

    // 18. Pin a Guide.
    pinCoordinator_ = std::make_unique<PinCoordinator>(makePinFlowEnvironment(*this, runtime_, deps_.showToast,
                                                                              deps_.pinFlowDesktop));

    // 19. Updates.
    UpdateController::Hooks hooks;
    hooks.isIdle = [this] { return isIdle(); };
    hooks.idleSeconds = deps_.idleSeconds;
    hooks.saveOpenDocument = [this] { return document_ ? document_->save() : true; };
    hooks.showToast = deps_.showToast;
    updates_ = std::make_unique<UpdateController>(defaults_, runtime_, deps_.updater, deps_.runningVersion,
                                                  std::move(hooks));
    updates_->start();

    // 20. Remote configuration.
    remoteConfig_->onMinimumVersion = [this, alive] {
        if (alive.lock() && updates_)
            updates_->checkNow();
    };
    remoteConfig_->onNotice = [this, alive](std::string title, std::string text) {
        if (alive.lock())
            presentRemoteNotice(title, text);
    };
    remoteConfig_->start();

    // 21. Live pin display (nothing starts it).
    pinHighlighter_ = std::make_unique<PinHighlighter>();

    // 23. Pins load; a failure is dropped.
    runtime_.post([this, alive] {
        if (!alive.lock())
            return;
        try {
            pinStore_->load();
        } catch (const std::exception&) {
        }
        reportDamagedPins();
    });

    // 24. Storage checks of saved connections.
    for (auto provider : kAllIntegrationProviders) {
        const auto it = integrations_->connections().find(provider);
        if (it != integrations_->connections().end() && it->second.kind == IntegrationConnection::Kind::connected)
            integrations_->checkStorage(provider);
    }

    // 25. The speech model, then the language model.
    runtime_.post([this, alive] {
        if (alive.lock())
            deps_.models->ensureModels();
    });

    // Busy checks the updater respects besides the recording and guide work.
    addActivityProbe("paste queue", [this] { return !pasteQueue_->phase().is(PasteQueue::Phase::Kind::idle); });
    addActivityProbe("model download", [this] { return deps_.models->speechBusy() || deps_.models->languageBusy(); });
}

AppState::~AppState()
{
    defaults_.setWriteHook(nullptr);
    // A run going now gives the user's clipboard back before the application goes.
    pasteQueue_->shutDown();
    *alive_ = false;
    alive_.reset();
    // A permission check still running reads the permission service, which
    // goes with the application: it ends within its checks' deadlines.
    if (permissionCheck_) {
        std::unique_lock lock(permissionCheck_->mutex);
        permissionCheck_->abandoned = true;
        permissionCheck_->ended.wait_for(lock, std::chrono::seconds(15),
                                         [this] { return !permissionCheck_->running; });
    }
}

std::filesystem::path AppState::folderFor(const Uuid& id) const
{
    return store_.folderFor(id);
}

void AppState::addActivityProbe(std::string name, std::function<bool()> busy)
{
    activityProbes_.emplace_back(std::move(name), std::move(busy));
}

std::vector<std::string> AppState::activityInProgress() const
{
    std::vector<std::string> names;
    for (const auto& [name, busy] : activityProbes_)
        if (busy && busy())
            names.push_back(name);
    return names;
}

void AppState::setRecordNarration(bool on)
{
    defaults_.setBool("recordNarration", on);
    set(recordNarration_, on, Field::recordNarration);
}

void AppState::setAlert(std::optional<AppAlert> alert)
{
    alert_ = std::move(alert);
    emit changed(Field::alert);
    if (!alert_ && !waitingNotices_.empty()) {
        auto [title, text] = waitingNotices_.front();
        waitingNotices_.pop_front();
        setAlert(AppAlert::make(title, text));
    }
}

void AppState::presentRemoteNotice(const std::string& title, const std::string& text)
{
    // A notice waits behind an alert the user has not closed yet.
    if (alert_) {
        waitingNotices_.emplace_back(title, text);
        return;
    }
    setAlert(AppAlert::make(title, text));
}

void AppState::setExportRequest(std::optional<ExportRequest> request)
{
    exportRequest_ = std::move(request);
    emit changed(Field::exportRequest);
}

void AppState::setDocument(std::unique_ptr<GuideDocument> document)
{
    document_ = std::move(document);
    // The library's row follows the open guide's step count as steps are
    // added and deleted, not only when something else reloads the list.
    if (document_)
        connect(document_.get(), &GuideDocument::guideChanged, this, [this] {
            if (!document_)
                return;
            const auto count = std::int64_t(document_->guide().steps.size());
            auto sessions = sessions_;
            for (auto& summary : sessions)
                if (summary.id == document_->sessionID() && summary.stepCount && *summary.stepCount != count)
                    summary.stepCount = count;
            set(sessions_, std::move(sessions), Field::sessions);
        });
    emit changed(Field::document);
}

void AppState::recoverCutOffRecordings()
{
    // Recordings the application did not live to stop (crash, kill, power
    // loss) are finished from what is on disk. Which folders those are is
    // decided now, before any recording of this run starts; finishing them
    // reads and decodes their files, off the main thread, so no stored file
    // holds up the first window.
    startRecovery(RecordingRecovery::cutOff(store_));
}

void AppState::startRecovery(std::vector<std::filesystem::path> folders)
{
    // A folder being recovered already is not taken up twice.
    std::erase_if(folders, [this](const std::filesystem::path& f) { return recovering_.contains(f); });
    if (folders.empty())
        return;
    recovering_.insert(folders.begin(), folders.end());
    AppRuntime* runtime = &runtime_;
    std::weak_ptr<bool> alive = alive_;
    runtime_.background([this, runtime, alive, folders = std::move(folders)] {
        auto recovery = std::make_shared<RecordingRecovery>(RecordingRecovery::recover(folders));
        runtime->post([this, alive, recovery, folders] {
            if (alive.lock())
                finishRecovery(folders, *recovery);
        });
    });
}

void AppState::finishRecovery(const std::vector<std::filesystem::path>& folders, const RecordingRecovery& recovery)
{
    for (const auto& folder : folders)
        recovering_.erase(folder);
    std::erase_if(recoveryWaiting_, [&](const std::filesystem::path& f) {
        return std::find(folders.begin(), folders.end(), f) != folders.end();
    });
    for (const auto& folder : recovery.waitingForSpace)
        recoveryWaiting_.push_back(folder);
    for (const auto& folder : recovery.unusable) {
        try {
            if (!deps_.trash)
                throw std::runtime_error("no trash");
            deps_.trash->trashItem(folder);
        } catch (const std::exception&) {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        }
    }
    // Waiting for space is told in the library until there is room, and
    // tried again every half minute meanwhile.
    if (!recoveryWaiting_.empty()) {
        RecordingRecovery waiting;
        waiting.waitingForSpace = recoveryWaiting_;
        showNotice("recovery.waitingForSpace", "Recording waits for space", waiting.notice().second);
        if (!recoveryRetryScheduled_) {
            recoveryRetryScheduled_ = true;
            std::weak_ptr<bool> alive = alive_;
            runtime_.after(30, [this, alive] {
                if (!alive.lock())
                    return;
                recoveryRetryScheduled_ = false;
                startRecovery(recoveryWaiting_);
            });
        }
    } else {
        withdrawNotice("recovery.waitingForSpace");
        withdrawNotice("recording.diskFull");
    }
    RecordingRecovery told = recovery;
    told.waitingForSpace.clear();
    if (!told.empty()) {
        const auto [title, text] = told.notice();
        presentRemoteNotice(title, text);
    }
    reloadSessions();
    // A recording whose stop had begun was stopped by the user, who asked for its guide.
    for (const auto& recovered : recovery.recovered)
        if (recovered.ending != RecordingRecovery::Ending::recording && resumeSeen_.insert(recovered.id).second)
            resumeQueue_.push_back(recovered.id);
    generateNextResumed();
}

void AppState::resumeInterruptedGenerations()
{
    // A guide being generated when the application ended still carries the
    // mark of it: generated again, one after the other, and the user is told.
    std::vector<std::string> names;
    for (const auto& summary : sessions_) {
        std::error_code ec;
        // Each recording once (those listed only later, once their large
        // files were read, come with a later call).
        if (!std::filesystem::exists(folderFor(summary.id) / RecordingFiles::generatingMarker, ec)
            || !resumeSeen_.insert(summary.id).second)
            continue;
        resumeQueue_.push_back(summary.id);
        names.push_back(summary.guideTitle ? "\u201c" + *summary.guideTitle + "\u201d"
                                           : "the recording of " + localDateTimeText(summary.createdAt));
    }
    if (names.empty())
        return;
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i)
        list += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    presentRemoteNotice(names.size() == 1 ? "Generating the guide again" : "Generating the guides again",
                        "Quorva ended while it was generating the guide of " + list + ", so "
                            + (names.size() == 1 ? "it is" : "they are") + " generated again now.");
    generateNextResumed();
}

void AppState::generateNextResumed()
{
    while (!resumeQueue_.empty() && !generatingSessionID_) {
        const Uuid id = resumeQueue_.front();
        resumeQueue_.pop_front();
        std::error_code ec;
        const bool listed = std::any_of(sessions_.begin(), sessions_.end(),
                                        [&](const SessionSummary& s) { return s.id == id; });
        if (!listed)
            continue;
        generateGuide(id);
        return;
    }
}

void AppState::showNotice(const std::string& key, std::string title, std::string message)
{
    // Closed by the person: not shown again while it says the same.
    if (const auto closed = dismissedNotices_.find(key);
        closed != dismissedNotices_.end() && closed->second == title + "\n" + message)
        return;
    const auto it = std::find_if(notices_.begin(), notices_.end(), [&](const AppNotice& n) { return n.key == key; });
    if (it != notices_.end()) {
        if (it->title == title && it->message == message)
            return;
        *it = AppNotice{Uuid::random(), key, std::move(title), std::move(message)};
    } else {
        notices_.push_back(AppNotice{Uuid::random(), key, std::move(title), std::move(message)});
    }
    emit changed(Field::notices);
}

void AppState::withdrawNotice(const std::string& key)
{
    dismissedNotices_.erase(key);
    const auto before = notices_.size();
    std::erase_if(notices_, [&](const AppNotice& n) { return n.key == key; });
    if (notices_.size() != before)
        emit changed(Field::notices);
}

void AppState::dismissNotice(const Uuid& id)
{
    for (const auto& notice : notices_)
        if (notice.id == id)
            dismissedNotices_[notice.key] = notice.title + "\n" + notice.message;
    const auto before = notices_.size();
    std::erase_if(notices_, [&](const AppNotice& n) { return n.id == id; });
    if (notices_.size() != before)
        emit changed(Field::notices);
}

void AppState::watchSettingsWrites()
{
    // Told on the writing thread: the notice follows on the main thread.
    AppRuntime* runtime = &runtime_;
    std::weak_ptr<bool> alive = alive_;
    defaults_.setWriteHook([this, runtime, alive](const std::optional<std::string>& failure) {
        runtime->post([this, alive, failure] {
            if (!alive.lock())
                return;
            if (failure)
                showNotice("settings.write", "Settings not saved",
                           *failure + " Your changes stay in effect until Quorva quits; they are saved with the next "
                                      "change once the file can be written.");
            else
                withdrawNotice("settings.write");
        });
    });
}

void AppState::reportLibraryProblems(const SessionStore::Listing& listing)
{
    // Each problem is told once: those told are remembered while they last.
    static constexpr const char* kReportedKey = "library.reportedProblems";
    const SessionStore::Problems& problems = listing.problems;
    std::set<std::string> told;
    if (const auto stored = defaults_.object(kReportedKey); stored && stored->is_array())
        for (const auto& item : *stored)
            if (item.is_string())
                told.insert(item.get<std::string>());
    nlohmann::json current = nlohmann::json::array();
    std::string message;
    auto add = [&](const std::string& kind, const std::filesystem::path& path, const std::string& sentence) {
        const std::string key = kind + ":" + path.string();
        current.push_back(key);
        if (told.contains(key))
            return;
        message += (message.empty() ? "" : "\n\n") + sentence;
    };
    // The folder itself is told at every start while it lasts: nothing works without it.
    if (problems.sessionsFolder)
        presentRemoteNotice("Recordings folder can't be used",
                            "Quorva can't use its recordings folder: " + *problems.sessionsFolder
                                + " No recording can be listed, and none can be saved, until it is a folder Quorva "
                                  "can read and write.");
    for (const auto& file : problems.unreadableManifests)
        add("manifest", file,
            "The recording in " + file.parent_path().string()
                + " can't be read (its manifest.json is damaged), so it isn't listed. Its files are kept as they are.");
    for (const auto& file : problems.deniedManifests)
        add("manifestDenied", file,
            "The recording in " + file.parent_path().string() + " isn't listed: " + describeReadFailure(EACCES, file)
                + " Its files are kept as they are.");
    for (const auto& file : problems.unreadableGuides)
        add("guide", file,
            "The guide in " + file.string()
                + " can't be read, so its recording is listed without it. Generate keeps a copy of the damaged file "
                  "before it writes a new guide.");
    for (const auto& file : problems.deniedGuides)
        add("guideDenied", file,
            "The recording in " + file.parent_path().string() + " is listed without its guide: "
                + describeReadFailure(EACCES, file));
    for (const auto& file : problems.tooLargeFiles)
        add("tooLarge", file,
            file.string() + " is too large to be read (more than "
                + std::to_string(SessionStore::kLargestReadBytes >> 20)
                + " MB), so its recording isn't listed in full. Its files are kept as they are.");
    for (const auto& folder : problems.duplicateFolders)
        add("duplicate", folder,
            folder.string()
                + " holds a copy of a recording that is already listed (the same identifier), so it isn't listed. "
                  "Its files are kept as they are.");
    for (const auto& entry : problems.linkedEntries)
        add("linked", entry,
            entry.string()
                + " is a symbolic link to a folder elsewhere, not a recording folder of Quorva's, so it isn't listed. "
                  "The link and what it points to are left as they are.");
    // Recordings still being read are told of once they are: what was told
    // of them stays remembered meanwhile.
    if (!listing.deferred.empty())
        for (const auto& key : told)
            if (std::none_of(current.begin(), current.end(), [&](const nlohmann::json& k) { return k == key; }))
                current.push_back(key);
    if (defaults_.object(kReportedKey).value_or(nlohmann::json()) != current
        && !(current.empty() && !defaults_.contains(kReportedKey)))
        defaults_.setObject(kReportedKey, current);
    if (!message.empty())
        presentRemoteNotice("Some recordings can't be shown in full", message);
}

std::string AppState::settingsFileName() const
{
    return defaults_.file() ? defaults_.file()->string() : std::string("the settings");
}

bool AppState::hiddenFoldersAreNews()
{
    // Told once: the folders told of are remembered while they stay hidden.
    static constexpr const char* kToldKey = "guides.folders.reportedUnreadable";
    nlohmann::json hidden = nlohmann::json::array();
    for (const auto& folder : folders_->unreadableFolders())
        hidden.push_back(folder.dump());
    if (hidden.empty()) {
        if (defaults_.contains(kToldKey))
            defaults_.remove(kToldKey);
        return false;
    }
    if (defaults_.object(kToldKey) == hidden)
        return false;
    defaults_.setObject(kToldKey, hidden);
    return true;
}

void AppState::reportDamagedStores(const SessionStore::Listing& listing)
{
    if (const auto& problem = defaults_.problem()) {
        std::string message = "Quorva couldn't use its settings file " + problem->file.string() + ": "
                              + problem->reason + ".";
        if (problem->copy)
            message += " The damaged file was kept as " + problem->copy->string() + ".";
        presentRemoteNotice(problem->copy ? "Settings file set aside" : "Settings file not changed", message);
    }
    if (folders_ && folders_->setAsideKey())
        presentRemoteNotice("Library folders set aside",
                            "Quorva couldn't read its list of library folders in " + settingsFileName()
                                + ", so it starts a new list. The list as it was is kept there under \u201c"
                                + *folders_->setAsideKey() + "\u201d.");
    if (folders_ && hiddenFoldersAreNews())
        presentRemoteNotice("Library folders hidden",
                            std::to_string(folders_->unreadableFolderCount())
                                + (folders_->unreadableFolderCount() == 1 ? " library folder" : " library folders")
                                + " in " + settingsFileName()
                                + " couldn't be read (made by a later version of Quorva?), so "
                                + (folders_->unreadableFolderCount() == 1 ? "it is" : "they are")
                                + " hidden. Nothing is removed: the folders and the guides filed in them are kept "
                                  "as they are.");
    reportLibraryProblems(listing);
    if (publisher_ && publisher_->setAsideKey())
        presentRemoteNotice("Published guides set aside",
                            "Quorva couldn't read its list of published guides in " + settingsFileName()
                                + ", so it starts a new list. The list as it was is kept there under \u201c"
                                + *publisher_->setAsideKey() + "\u201d.");
}

void AppState::reportDamagedPins()
{
    // A damaged pins file is moved aside once, when it is first read: told then.
    const auto damaged = pinStore_->damagedFile();
    if (!damaged) {
        // One that can't be read, or can't be changed, is kept as it is: said at each start.
        if (const auto reason = pinStore_->readOnlyReason())
            presentRemoteNotice("Pins can't be changed", *reason);
        return;
    }
    std::string message = "Quorva couldn't read its pins file " + damaged->file.string() + " (it is damaged), so ";
    if (damaged->copy)
        message += "it started a new list of pins. The damaged file was kept as " + damaged->copy->string() + ".";
    else
        message += "it left the file as it is and won't change the pins until it can be read.";
    presentRemoteNotice(damaged->copy ? "Pins file set aside" : "Pins file not changed", message);
}

void AppState::reloadSessions()
{
    SessionStore::Listing listing = store_.list(SessionStore::kQuickReadBytes);
    set(sessions_, std::move(listing.sessions), Field::sessions);
    summarizeLater(std::move(listing.deferred));
}

void AppState::summarizeLater(std::vector<std::filesystem::path> folders)
{
    // Recordings with large files are read off the main thread, one batch at
    // a time; the list is made again once they are, and what they showed
    // wrong is told then.
    if (folders.empty() || summarizing_)
        return;
    summarizing_ = true;
    AppRuntime* runtime = &runtime_;
    std::weak_ptr<bool> alive = alive_;
    const SessionStore store = store_;
    runtime_.background([runtime, alive, this, store, folders = std::move(folders)] {
        store.summarize(folders);
        runtime->post([alive, this] {
            if (!alive.lock())
                return;
            summarizing_ = false;
            SessionStore::Listing listing = store_.list(SessionStore::kQuickReadBytes);
            reportLibraryProblems(listing);
            set(sessions_, std::move(listing.sessions), Field::sessions);
            summarizeLater(std::move(listing.deferred));
            resumeInterruptedGenerations();
        });
    });
}

// ---------------------------------------------------------------------------
// Routing and windows.

void AppState::finishSetup()
{
    set(hasFinishedSetup_, true, Field::hasFinishedSetup);
    defaults_.setBool("hasFinishedSetup", true);
    defaults_.remove("setup.step");
    defaults_.remove("setup.path");
}

void AppState::showLibrary()
{
    if (!hasFinishedSetup_) {
        showSetup();
        return;
    }
    if (deps_.windows->hasWindow("library")) {
        deps_.windows->applyLibraryWindowFrame();
        deps_.windows->bringForward("library");
        return;
    }
    if (openWindowAction)
        openWindowAction("library");
    windowWait("library", true, 0);
}

void AppState::showSetup()
{
    if (deps_.windows->hasWindow("setup")) {
        deps_.windows->bringForward("setup");
        return;
    }
    if (openWindowAction)
        openWindowAction("setup");
    windowWait("setup", false, 0);
}

void AppState::presentLibraryWindow()
{
    windowWait("library", true, 0);
}

void AppState::windowWait(const std::string& identifier, bool frameHandling, int attempt)
{
    if (attempt >= 10)
        return;
    std::weak_ptr<bool> alive = alive_;
    runtime_.after(0.05, [this, alive, identifier, frameHandling, attempt] {
        if (!alive.lock())
            return;
        if (deps_.windows->hasWindow(identifier)) {
            if (frameHandling)
                deps_.windows->applyLibraryWindowFrame();
            deps_.windows->bringForward(identifier);
            return;
        }
        windowWait(identifier, frameHandling, attempt + 1);
    });
}

void AppState::requestPermission(PermissionKind kind)
{
    std::weak_ptr<bool> alive = alive_;
    deps_.permissions->request(kind, [this, alive, kind](bool succeeded) {
        if (!alive.lock())
            return;
        refreshPermissions();
        const auto it = permissions_.find(kind);
        if (it != permissions_.end() && it->second == PermissionStatus::granted)
            return;
        auto openLater = [this, alive, kind] {
            runtime_.after(0.6, [this, alive, kind] {
                if (alive.lock())
                    deps_.permissions->openSettings(kind);
            });
        };
        if (!succeeded) {
            if (kind == PermissionKind::accessibility)
                openLater();
            else
                deps_.permissions->openSettings(kind);
        } else if (kind == PermissionKind::inputMonitoring) {
            deps_.permissions->openSettings(kind);
        } else if (kind == PermissionKind::accessibility) {
            openLater();
        }
    });
}

// ---------------------------------------------------------------------------
// Memory.

void AppState::releaseMemory(bool critical)
{
    if (deps_.caches)
        deps_.caches->emptySharedCaches();
    if (document_)
        document_->resetImageCaches();
    if (critical) {
        ModelServices* models = deps_.models;
        runtime_.background([models] { models->unloadSpeechIfIdle(); });
        runtime_.background([models] { models->unloadLanguageIfIdle(); });
    }
}

} // namespace quorva
