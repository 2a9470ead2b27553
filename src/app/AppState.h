#pragma once

// The one central object of the application: owns every store and
// controller, holds what the windows show and carries out the user's
// commands. Lives on the main thread. Its operations are spread over
// AppState*.cpp by command group.

#include "app/AppRuntime.h"
#include "app/AppServices.h"
#include "look/AppTypes.h"
#include "app/MemoryPressureMonitor.h"
#include "app/RemoteConfig.h"
#include "app/UpdateController.h"
#include "model/SessionStore.h"

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quorva {

class FolderStore;
class GuideDocument;
class GuidePublisher;
class IntegrationStore;
class MemoryPressureMonitor;
class HotKeyRegistrar;
class PasteClipboard;
class PasteClock;
class PasteDesktop;
class PastePanelHost;
class PasteQueue;
class PinCoordinator;
class PinHighlighter;
class PinStore;
struct PinFlowEnvironment;
class Relauncher;
class IntegrationAuthorizer;
class TaskRunner;
struct RecordingRecovery;
class UserDefaults;

// Everything AppState is made over. The application fills it with the real
// services (AppWiring.h); tests with fakes. Non-owning pointers must outlive
// the state.
struct AppDependencies {
    UserDefaults* defaults = nullptr;
    SessionStore store;
    AppRuntime* runtime = nullptr;
    RecordingBackend* recording = nullptr;
    RecordPicker* picker = nullptr;
    ShotMerging* merging = nullptr;
    PermissionService* permissions = nullptr;
    HotKeyService* hotKeys = nullptr;
    GenerationDriver* generation = nullptr;
    PolishService* polish = nullptr;
    ModelServices* models = nullptr;
    WindowHost* windows = nullptr;
    Trash* trash = nullptr;
    PictureCaches* caches = nullptr;
    // Remote configuration: the fetcher and the server's base address.
    std::shared_ptr<HttpFetcher> remoteFetcher;
    std::string remoteBaseURL;
    // The running version ("?" when unknown).
    std::string runningVersion = "?";
    std::shared_ptr<UpdaterBackend> updater;
    // Seconds since the user last touched keyboard or mouse.
    std::function<double()> idleSeconds;
    // Shows a short transient notice.
    std::function<void(const std::string& text, const std::string& symbol)> showToast;
    // The memory-pressure source (none: no monitoring).
    std::unique_ptr<MemoryPressureMonitor> memoryPressure;
    // The cloud storage sign-in (none: nothing can be connected).
    std::shared_ptr<IntegrationAuthorizer> integrationAuthorizer;
    // Opens the guide as a PDF for sharing; throws with the user's sentence.
    // Runs drawing work (the copy for Markdown) off the interface thread;
    // when empty it runs in place.
    std::function<void(std::function<void()>)> backgroundWork;
    // Starts sharing the guide as PDF without waiting for it; a failure
    // found later is handed to the second argument.
    std::function<void(GuideDocument&, std::function<void(const std::string&)>)> shareGuideAsPDF;
    // Starts this program again once the process has ended (empty: the real one).
    std::function<void()> relaunch;
    // What the paste queue pastes through: the window in front and the paste
    // keystroke, the clipboard, the Esc key while pasting and the queue's
    // panel. None: the queue prepares but cannot paste.
    PasteDesktop* pasteDesktop = nullptr;
    PasteClipboard* pasteClipboard = nullptr;
    HotKeyRegistrar* escapeKey = nullptr;
    PastePanelHost* pastePanel = nullptr;
    // Fills in the desktop's side of Pin a Guide (pick, overlay, picker,
    // element reading); none: the flow can't find a target and says so.
    std::function<void(PinFlowEnvironment&)> pinFlowDesktop;
    // Where the pins are kept (empty: the standard pins folder).
    std::filesystem::path pinsFolder;
};

class AppState : public QObject {
    Q_OBJECT
public:
    // The observable properties; `changed` names the one that changed.
    enum class Field {
        route, hasFinishedSetup, permissions, headerDialog, phase, now, recordNarration, alert, sessions,
        checkedIDs, exportRequest, selection, document, captureTarget, captureStatus, generatingSessionID,
        generationProgress, generationMessage, confirmRegenerate, polishingSessionID, pasteShortcut, shortcut,
        notices
    };
    Q_ENUM(Field)

    static inline const Shortcut kStandardRecordingShortcut{15, 0x1900, "R"};
    static inline const Shortcut kStandardPasteShortcut{9, 0x1900, "V"};
    static constexpr std::uint64_t kLargeMemory = 17179869184ULL;

    explicit AppState(AppDependencies dependencies, QObject* parent = nullptr);
    ~AppState() override;

    // --- Observable state ----------------------------------------------------
    const AppRoute& route() const { return route_; }
    void setRoute(const AppRoute& route) { set(route_, route, Field::route); }
    bool hasFinishedSetup() const { return hasFinishedSetup_; }
    const PermissionMap& permissions() const { return permissions_; }
    const std::optional<HeaderDialog>& headerDialog() const { return headerDialog_; }
    void setHeaderDialog(std::optional<HeaderDialog> d) { set(headerDialog_, d, Field::headerDialog); }
    const RecordingPhase& phase() const { return phase_; }
    Date now() const { return now_; }
    bool recordNarration() const { return recordNarration_; }
    void setRecordNarration(bool on);
    const std::optional<AppAlert>& alert() const { return alert_; }
    // The notices the library window shows until they are closed (see AppNotice).
    const std::vector<AppNotice>& notices() const { return notices_; }
    // The person closed the notice.
    void dismissNotice(const Uuid& id);
    // Every write notifies. Closing the alert (none) shows a remote notice
    // that waited behind it.
    void setAlert(std::optional<AppAlert> alert);
    const std::vector<SessionSummary>& sessions() const { return sessions_; }
    const std::set<Uuid>& checkedIDs() const { return checkedIDs_; }
    void setCheckedIDs(std::set<Uuid> ids) { set(checkedIDs_, std::move(ids), Field::checkedIDs); }
    const std::optional<ExportRequest>& exportRequest() const { return exportRequest_; }
    void setExportRequest(std::optional<ExportRequest> r);
    const std::optional<LibrarySelection>& selection() const { return selection_; }
    void setSelection(std::optional<LibrarySelection> s) { set(selection_, s, Field::selection); }
    GuideDocument* document() const { return document_.get(); }
    const std::optional<Uuid>& captureTarget() const { return captureTarget_; }
    const std::optional<std::string>& captureStatus() const { return captureStatus_; }
    const std::optional<Uuid>& generatingSessionID() const { return generatingSessionID_; }
    double generationProgress() const { return generationProgress_; }
    const std::string& generationMessage() const { return generationMessage_; }
    bool confirmRegenerate() const { return confirmRegenerate_; }
    void setConfirmRegenerate(bool on) { set(confirmRegenerate_, on, Field::confirmRegenerate); }
    const std::optional<Uuid>& polishingSessionID() const { return polishingSessionID_; }
    const Shortcut& pasteShortcut() const { return pasteShortcut_; }
    const Shortcut& shortcut() const { return shortcut_; }

    // --- Owned objects -------------------------------------------------------
    const SessionStore& store() const { return store_; }
    FolderStore& folders() { return *folders_; }
    PasteQueue& pasteQueue() { return *pasteQueue_; }
    PinStore& pinStore() { return *pinStore_; }
    PinHighlighter& pinHighlighter() { return *pinHighlighter_; }
    PinCoordinator& pinCoordinator() { return *pinCoordinator_; }
    GuidePublisher& publisher() { return *publisher_; }
    IntegrationStore& integrations() { return *integrations_; }
    RemoteConfig& remoteConfig() { return *remoteConfig_; }
    UpdateController* updates() { return updates_.get(); }
    ModelServices& models() { return *deps_.models; }
    // Whether Quorva's icon shows in a system tray (see WindowHost::trayShown).
    bool trayShown() const { return !deps_.windows || deps_.windows->trayShown(); }
    const std::deque<Uuid>& polishQueue() const { return polishQueue_; }
    const std::set<Uuid>& narrationWaiters() const { return narrationWaiters_; }
    GlobalHotKey* hotKey() { return hotKey_.get(); }
    GlobalHotKey* pasteHotKey() { return pasteHotKey_.get(); }
    std::filesystem::path folderFor(const Uuid& id) const;

    // The window-opening action: opens the window with this identifier.
    std::function<void(const std::string&)> openWindowAction;

    // Busy checks beyond the recording and the guide work: exports, uploads,
    // dictation and the like register here; any that answers true keeps
    // updates from installing.
    void addActivityProbe(std::string name, std::function<bool()> busy);

    // --- Routing and windows -------------------------------------------------
    void finishSetup();
    void showLibrary();
    void showSetup();
    void presentLibraryWindow();
    void requestPermission(PermissionKind kind);

    // --- Shortcuts, export, share, pins, tracking ----------------------------
    std::optional<ShortcutProblem> setShortcut(const Shortcut& combination, bool forPaste);
    void suspendHotKeys(bool suspend);
    void requestExport(const std::vector<Uuid>& ids);
    void shareGuide(Uuid id);
    void startPinning();
    void openGuide(Uuid id);
    void openSelectedGuide();
    void noteFrontmostApp(const std::optional<std::string>& bundleID);
    const std::optional<std::string>& lastApp() const { return lastApp_; }
    bool isIdle() const;

    // --- Recording -----------------------------------------------------------
    void toggleRecording(bool attachToLibrary);
    void startRecording(bool attachToLibrary);
    // Whether the question about the missing models is waiting for its answer.
    bool modelsQuestionOpen() const { return modelsQuestionOpen_; }
    void beginRecording(const RecordTarget& target);
    void stopRecording();
    // When the application ends, after its loop returned: a recording still
    // starting is waited for and then stopped, a running one is stopped and
    // one being stopped is waited for, so that its folder gets its files.
    // Outcomes of that work still queued are ignored afterwards.
    void finishRecordingForQuit();
    void refreshPermissions();
    // The same off the interface thread (the setup window's watch, the tray
    // menu): the checks open display, bus and sound-server connections,
    // each with its own deadline. One check runs at a time; a request made
    // meanwhile runs once more after it. The answer lands on this thread.
    void refreshPermissionsInBackground();
    bool isBusy() const;
    bool isWorking() const;
    std::optional<std::string> elapsedText() const;
    void captureNewShot(Uuid sessionID);

    // --- Generation and polishing --------------------------------------------
    // The commands that may close or rebuild what holds a recording's id
    // (the open guide, the library's rows) take the id as a copy.
    void generateGuide(Uuid sessionID);
    void applyGenerationProgress(const std::string& message, double fraction);
    void requestPolish(const Uuid& sessionID);
    void regenerateWhenSpeechModelReady(const Uuid& sessionID);

    // --- Guide commands ------------------------------------------------------
    void openDocument(Uuid id, bool reload);
    void copyForMarkdown(GuideDocument& document);
    void copyMarkdownText(GuideDocument& document);
    void pasteHotKeyAction();
    void pasteArmChange(bool armed);
    void deleteGuides(const std::set<Uuid>& ids);
    GuideStatus guideStatus(const Uuid& id) const;
    void closeEditor();
    void renameGuide(Uuid id, std::string title);

    // --- Memory --------------------------------------------------------------
    void releaseMemory(bool critical);
    // The storage connections and the publisher (AppStatePublishing.cpp).
    void makePublishing();

    // The notice hook of the remote configuration.
    void presentRemoteNotice(const std::string& title, const std::string& text);

signals:
    void changed(quorva::AppState::Field field);

private:
    template <class T>
    void set(T& member, T value, Field field)
    {
        if (member == value)
            return;
        member = std::move(value);
        emit changed(field);
    }
    void setDocument(std::unique_ptr<GuideDocument> document);
    void setPhase(RecordingPhase phase) { set(phase_, phase, Field::phase); }
    void reloadSessions();
    void recoverCutOffRecordings();
    void startRecovery(std::vector<std::filesystem::path> folders);
    void finishRecovery(const std::vector<std::filesystem::path>& folders, const RecordingRecovery& recovery);
    void resumeInterruptedGenerations();
    void generateNextResumed();
    void showNotice(const std::string& key, std::string title, std::string message);
    void withdrawNotice(const std::string& key);
    void watchSettingsWrites();
    void reportDamagedStores(const SessionStore::Listing& listing);
    void summarizeLater(std::vector<std::filesystem::path> folders);
    void reportDamagedPins();
    bool hiddenFoldersAreNews();
    void reportLibraryProblems(const SessionStore::Listing& listing);
    std::string settingsFileName() const;
    void raise(std::string title, std::string message) { setAlert(AppAlert::make(std::move(title), std::move(message))); }
    void windowWait(const std::string& identifier, bool frameHandling, int attempt);
    void clearForRecording();
    void finishStart(std::shared_ptr<RecordingSession> session, std::optional<std::string> failure, bool diskFull);
    void finishStop(std::optional<Uuid> stoppedID, std::vector<std::string> warnings, std::string failure,
                    bool diskFull, std::optional<std::filesystem::path> folder);
    void mergeNewShot(const Uuid& newID, const Uuid& targetID);
    void finishMerge(const Uuid& newID, const Uuid& targetID, std::optional<Guide> shotGuide, std::string failure,
                     bool differentDisplay, std::int64_t frameOffset, double timeOffset);
    void runGeneration(const Uuid& sessionID, const std::filesystem::path& folder);
    void finishGeneration(const Uuid& sessionID, const std::filesystem::path& folder, bool hadSpeech,
                          std::optional<std::string> failure);
    void polishNextQueued();
    void showPicker(bool attachToLibrary);
    void applyPolishEvent(const StepPolisher::Event& event, const Uuid& sessionID);
    void finishPolish(const Uuid& sessionID, std::optional<std::string> failure);
    void narrationWait(const Uuid& sessionID, int check);
    void narrationWaitForGenerator(const Uuid& sessionID);
    bool guideUnchangedSinceGeneration(const Uuid& sessionID);
    void endNarrationWait(const Uuid& sessionID);
    bool isBeingWorkedOn(const Uuid& id) const;
    std::vector<std::string> activityInProgress() const;

    AppDependencies deps_;
    UserDefaults& defaults_;
    AppRuntime& runtime_;
    SessionStore store_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // The background permission check under way, if any.
    struct PermissionCheck {
        std::mutex mutex;
        std::condition_variable ended;
        bool running = false;   // the worker reads the permission service now
        bool abandoned = false; // the application went: a check not begun never begins
    };
    std::shared_ptr<PermissionCheck> permissionCheck_;
    bool permissionCheckAgain_ = false;

    AppRoute route_;
    bool hasFinishedSetup_ = false;
    PermissionMap permissions_;
    std::optional<HeaderDialog> headerDialog_;
    RecordingPhase phase_;
    Date now_{};
    bool recordNarration_ = true;
    std::optional<AppAlert> alert_;
    std::deque<std::pair<std::string, std::string>> waitingNotices_;
    std::vector<AppNotice> notices_;
    // Recordings cut off that wait for space on a full disk: tried again
    // every little while.
    std::vector<std::filesystem::path> recoveryWaiting_;
    bool recoveryRetryScheduled_ = false;
    // Recordings with large files are being read off the main thread.
    bool summarizing_ = false;
    std::set<std::filesystem::path> recovering_;
    // Recordings whose generation was cut off, generated again one by one;
    // those looked at already.
    std::deque<Uuid> resumeQueue_;
    std::set<Uuid> resumeSeen_;
    // Notices the person closed, by key, with what they said.
    std::map<std::string, std::string> dismissedNotices_;
    std::uint64_t settingsObserver_ = 0;
    std::vector<SessionSummary> sessions_;
    std::set<Uuid> checkedIDs_;
    std::optional<ExportRequest> exportRequest_;
    std::optional<LibrarySelection> selection_;
    std::unique_ptr<GuideDocument> document_;
    std::optional<Uuid> captureTarget_;
    // The models' state in which the user last chose to record without them.
    std::optional<ModelsState::Kind> recordedWithoutModels_;
    // The question about the missing models is showing: another start waits for its answer.
    bool modelsQuestionOpen_ = false;
    std::optional<std::string> captureStatus_;
    std::optional<Uuid> mergingTargetID_;
    // Why the running recording was stopped by itself (shown once it is saved).
    std::optional<std::string> stopReason_;
    std::optional<Uuid> generatingSessionID_;
    double generationProgress_ = 0;
    std::string generationMessage_;
    bool confirmRegenerate_ = false;
    std::optional<Uuid> polishingSessionID_;
    // A generation of the guide being polished waits for the polish to end:
    // the two never write the same guide's file at once.
    bool generationAwaitsPolish_ = false;
    Shortcut pasteShortcut_;
    Shortcut shortcut_;

    std::unique_ptr<FolderStore> folders_;
    std::shared_ptr<TaskRunner> publishingRunner_;
    std::unique_ptr<IntegrationStore> integrations_;
    std::unique_ptr<GuidePublisher> publisher_;
    // Before the queue, which runs its timers on it.
    std::unique_ptr<PasteClock> pasteClock_;
    std::unique_ptr<PasteQueue> pasteQueue_;
    std::unique_ptr<RemoteConfig> remoteConfig_;
    std::unique_ptr<PinStore> pinStore_;
    std::unique_ptr<PinCoordinator> pinCoordinator_;
    std::unique_ptr<Relauncher> relauncher_;
    std::unique_ptr<PinHighlighter> pinHighlighter_;
    std::unique_ptr<UpdateController> updates_;
    std::unique_ptr<MemoryPressureMonitor> memoryPressure_;
    std::deque<Uuid> polishQueue_;
    std::shared_ptr<RecordingSession> controller_; // shared with its start or stop in flight
    // A start or stop running on a worker: `done` is set there when it returned.
    struct RecordingWork {
        std::shared_ptr<RecordingSession> session;
        std::atomic<bool> done{false};
        bool failed = false; // written before `done`
    };
    std::shared_ptr<RecordingWork> startWork_;
    std::shared_ptr<RecordingWork> stopWork_;
    bool recordingClosedForQuit_ = false;
    std::unique_ptr<TimerToken> ticker_;
    std::unique_ptr<GlobalHotKey> hotKey_;
    std::unique_ptr<GlobalHotKey> pasteHotKey_;
    // The paste shortcut is grabbed only while the paste queue is armed and
    // the shortcuts are not suspended (the shortcut sheet records a key).
    bool pasteArmed_ = false;
    bool hotKeysSuspended_ = false;
    std::set<Uuid> narrationWaiters_;
    // The guide as generated (and polished since) of each recording waiting
    // for the speech model: the test of "unchanged by the user".
    std::map<Uuid, Guide> generatedGuides_;
    std::optional<std::string> lastApp_;
    std::vector<std::pair<std::string, std::function<bool()>>> activityProbes_;
};

} // namespace quorva
