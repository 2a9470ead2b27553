#pragma once

// Fakes of the services AppState is made over: a hand-driven clock and
// executor, a scripted recorder, generation driver, polisher, model stores,
// windows, shortcuts and trash.

#include "app/AppRuntime.h"
#include "app/AppServices.h"
#include "app/AppState.h"
#include "app/UpdateController.h"
#include "capture/SessionMerger.h"
#include "export/PasteQueue.h"
#include "model/Guide.h"
#include "model/RecordingManifest.h"
#include "model/SessionStore.h"
#include "model/SharedJsonCoders.h"
#include "model/UserDefaults.h"
#include "model/AtomicFile.h"

#include <QApplication>

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorva::test {

// A widgets application (the guide pipeline draws and reads pictures, the
// shell shows windows), on the offscreen platform unless the environment
// names one.
inline void ensureQtApplication()
{
    if (!QCoreApplication::instance()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "quorva_app_tests";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
}

// Time moves only when told; work runs only when drained.
class FakeRuntime final : public AppRuntime {
public:
    struct Timer {
        double due = 0;
        double interval = 0;
        bool repeating = false;
        std::function<void()> action;
        bool cancelled = false;
    };
    class Token final : public TimerToken {
    public:
        explicit Token(std::shared_ptr<Timer> timer) : timer_(std::move(timer)) {}
        ~Token() override { cancel(); }
        void cancel() override
        {
            if (timer_)
                timer_->cancelled = true;
        }

    private:
        std::shared_ptr<Timer> timer_;
    };

    Date wall = Date{} + std::chrono::hours(24 * 365 * 50);
    double clock = 1000;

    Date now() override { return wall; }
    double continuousSeconds() override { return clock; }
    std::unique_ptr<TimerToken> schedule(double seconds, bool repeating, std::function<void()> action) override
    {
        auto timer = std::make_shared<Timer>(Timer{clock + seconds, seconds, repeating, std::move(action), false});
        timers.push_back(timer);
        return std::make_unique<Token>(timer);
    }
    void background(std::function<void()> work) override { backgroundWork.push_back(std::move(work)); }
    void post(std::function<void()> action) override { mainWork.push_back(std::move(action)); }

    // Runs one piece of queued work, main-thread work first; false when none may run.
    bool runOne()
    {
        auto& queue = !mainWork.empty() ? mainWork : backgroundWork;
        if (queue.empty() || (&queue == &backgroundWork && !runBackground))
            return false;
        auto work = std::move(queue.front());
        queue.pop_front();
        work();
        return true;
    }

    // Runs queued main-thread and background work until none is left.
    void drain()
    {
        for (int guard = 0; guard < 100000; ++guard)
            if (!runOne())
                return;
        throw std::runtime_error("work never settled");
    }

    // As the application's loop while it ends: queued work runs (the
    // background too, when allowed) until `done` holds.
    void waitUntil(const std::function<bool()>& done) override
    {
        for (int guard = 0; guard < 100000 && !done(); ++guard)
            if (!runOne())
                break;
        if (!done())
            throw std::runtime_error("waited for work that never finished");
    }

    // Moves both clocks forward, firing due timers in order and draining after each.
    void advance(double seconds)
    {
        const double end = clock + seconds;
        drain();
        for (;;) {
            std::shared_ptr<Timer> next;
            for (const auto& timer : timers)
                if (!timer->cancelled && timer->due <= end && (!next || timer->due < next->due))
                    next = timer;
            if (!next)
                break;
            // Rounded, not truncated: the doubles of the clock must not let
            // the wall time drift below whole seconds.
            wall += std::chrono::round<Date::duration>(std::chrono::duration<double>(next->due - clock));
            clock = next->due;
            if (next->repeating)
                next->due += next->interval;
            else
                next->cancelled = true;
            next->action();
            drain();
            std::erase_if(timers, [](const auto& t) { return t->cancelled; });
        }
        wall += std::chrono::round<Date::duration>(std::chrono::duration<double>(end - clock));
        clock = end;
    }

    std::size_t activeTimers() const
    {
        return std::count_if(timers.begin(), timers.end(), [](const auto& t) { return !t->cancelled; });
    }

    bool runBackground = true;
    std::deque<std::function<void()>> mainWork;
    std::deque<std::function<void()>> backgroundWork;
    std::vector<std::shared_ptr<Timer>> timers;
};

// Writes a recording folder that the session store lists.
inline RecordingManifest writeRecording(const SessionStore& store, const Uuid& id, bool audio = false,
                                        std::int64_t frames = 3, double duration = 2.0, std::int64_t width = 1920)
{
    const auto folder = store.makeFramesFolder(id);
    RecordingManifest manifest;
    manifest.id = id;
    manifest.createdAt = quorva::wholeSeconds(quorva::now());
    manifest.duration = duration;
    manifest.display = DisplayInfo{1, double(width), 1080, width, 1080};
    manifest.fingerprintHeight = 90;
    for (std::int64_t i = 0; i < frames; ++i) {
        manifest.frames.push_back(FrameRecord{i, double(i) * 0.5, FrameRecord::fileName(i)});
        writeFileAtomically(folder / FrameRecord::fileName(i), "jpeg");
    }
    if (audio)
        manifest.audioFile = "audio.caf";
    writeFileAtomically(folder / RecordingFiles::fingerprints,
                        std::string(std::size_t(manifest.fingerprintWidth * manifest.fingerprintHeight * frames), '\x40'));
    sharedJSONEncoder().write(manifest, folder / RecordingFiles::manifest);
    return manifest;
}

inline Step draftStep(const std::string& title, std::int64_t frame = 0)
{
    Step step;
    step.title = title;
    step.templateTitle = title;
    step.narration = "";
    step.frameIndex = frame;
    step.facts = StepFacts{};
    step.facts->action = "click";
    step.facts->target = title;
    step.polish = PolishState::pending;
    return step;
}

inline Guide makeGuide(const Uuid& recording, std::vector<Step> steps, const std::string& title = "How to test")
{
    Guide guide;
    guide.recordingID = recording;
    guide.title = title;
    guide.templateTitle = title;
    guide.createdAt = quorva::wholeSeconds(quorva::now());
    guide.updatedAt = guide.createdAt;
    guide.steps = std::move(steps);
    return guide;
}

class FakeSession final : public RecordingSession {
public:
    struct Script {
        std::optional<std::string> startFailure;
        std::optional<std::string> stopFailure;
        std::vector<std::string> warnings;
        bool audio = false;
        std::int64_t width = 1920;
        std::vector<std::pair<bool, RecordTarget>> starts;
        std::vector<Uuid> stopped;
        // What the running recording asks for (the disk is almost full).
        std::optional<std::string> stopRequest;
        // Writes the stopped recording's folder instead of the plain one.
        std::function<void(const std::filesystem::path& folder, const Uuid& id)> writeFolder;
    };
    FakeSession(SessionStore store, Script& script) : store_(std::move(store)), script_(script) {}
    void start(bool narration, const RecordTarget& target) override
    {
        script_.starts.emplace_back(narration, target);
        if (script_.startFailure)
            throw std::runtime_error(*script_.startFailure);
    }
    Uuid stop() override
    {
        if (script_.stopFailure)
            throw std::runtime_error(*script_.stopFailure);
        if (script_.writeFolder)
            script_.writeFolder(store_.makeFramesFolder(id_), id_);
        else
            writeRecording(store_, id_, script_.audio, 3, 2.0, script_.width);
        script_.stopped.push_back(id_);
        return id_;
    }
    std::vector<std::string> warnings() const override { return script_.warnings; }
    std::optional<std::string> stopRequest() const override { return script_.stopRequest; }

private:
    SessionStore store_;
    Script& script_;
    Uuid id_ = Uuid::random();
};

class FakeRecording final : public RecordingBackend {
public:
    explicit FakeRecording(SessionStore store) : store(std::move(store)) {}
    std::unique_ptr<RecordingSession> makeSession() override { return std::make_unique<FakeSession>(store, script); }
    bool microphoneAuthorized() override { return microphone; }
    SessionStore store;
    FakeSession::Script script;
    bool microphone = true;
};

class FakePicker final : public RecordPicker {
public:
    bool isShowing() const override { return showing; }
    void show(bool attach, const std::string& hint, std::function<void(RecordTarget)> pick,
              std::function<void()> cancel) override
    {
        showing = true;
        lastAttach = attach;
        lastHint = hint;
        onPick = std::move(pick);
        onCancel = std::move(cancel);
        ++shows;
    }
    void close(bool reactivate) override
    {
        showing = false;
        lastReactivate = reactivate;
    }
    // The user picks: the picker closes itself, then answers.
    void pick(RecordTarget target)
    {
        showing = false;
        onPick(target);
    }
    void cancel()
    {
        showing = false;
        onCancel();
    }
    bool showing = false;
    bool lastAttach = false;
    bool lastReactivate = false;
    std::string lastHint;
    int shows = 0;
    std::function<void(RecordTarget)> onPick;
    std::function<void()> onCancel;
};

class FakeMerging final : public ShotMerging {
public:
    void checkCompatible(const std::filesystem::path& shot, const std::filesystem::path& existing) override
    {
        SessionMerger::checkCompatible(shot, existing);
    }
    void merge(const std::filesystem::path& shot, const std::filesystem::path& existing) override
    {
        ++merges;
        if (during)
            during();
        if (failure)
            throw std::runtime_error(*failure);
        SessionMerger::merge(shot, existing);
    }
    std::optional<std::string> failure;
    int merges = 0;
    // Runs as the merge starts (what the user does meanwhile).
    std::function<void()> during;
};

class FakePermissions final : public PermissionService {
public:
    PermissionStatus status(PermissionKind kind) override
    {
        const auto it = states.find(kind);
        return it == states.end() ? PermissionStatus::notGranted : it->second;
    }
    void request(PermissionKind kind, std::function<void(bool)> done) override
    {
        requested.push_back(kind);
        done(requestAnswer);
    }
    void openSettings(PermissionKind kind) override { opened.push_back(kind); }

    std::map<PermissionKind, PermissionStatus> states{{PermissionKind::screenRecording, PermissionStatus::granted},
                                                      {PermissionKind::microphone, PermissionStatus::granted}};
    bool requestAnswer = false;
    std::vector<PermissionKind> requested;
    std::vector<PermissionKind> opened;
};

class FakeHotKey final : public GlobalHotKey {
public:
    FakeHotKey(Shortcut combination, std::function<void()> action)
        : combination_(std::move(combination)), action(std::move(action))
    {
    }
    Shortcut shortcut() const override { return combination_; }
    bool isRegistered() const override { return registered; }
    bool registerNow() override
    {
        ++registrations;
        registered = !refuseRegistration;
        return registered;
    }
    void unregister() override { registered = false; }
    std::optional<ShortcutProblem> update(const Shortcut& c) override
    {
        if (c == combination_)
            return std::nullopt;
        if ((c.carbonModifiers & 0x1900) == 0)
            return ShortcutProblem{ShortcutProblem::Kind::needsModifier, {}};
        combination_ = c;
        registered = true;
        return std::nullopt;
    }
    void fire() { action(); }

    Shortcut combination_;
    std::function<void()> action;
    bool registered = false;
    bool refuseRegistration = false;
    int registrations = 0;
};

class FakeHotKeys final : public HotKeyService {
public:
    std::unique_ptr<GlobalHotKey> make(std::uint32_t id, const std::string&, const Shortcut& standard,
                                 std::function<void()> action) override
    {
        auto key = std::make_unique<FakeHotKey>(standard, std::move(action));
        key->registerNow();
        keys[id] = key.get();
        return key;
    }
    std::map<std::uint32_t, FakeHotKey*> keys;
};

// Writes a guide of `steps` titled steps per call; or fails.
class FakeGeneration final : public GenerationDriver {
public:
    Guide build(const std::filesystem::path& folder, const std::optional<SpeechModelLocation>& speech,
                const GenerationProgress& progress) override
    {
        folders.push_back(folder);
        speeches.push_back(speech);
        if (progress) {
            progress("Loading recording…", 0.05);
            progress("Finding the steps…", 0.6);
        }
        if (failure)
            throw std::runtime_error(*failure);
        const auto manifest = sharedJSONDecoder().read<RecordingManifest>(folder / RecordingFiles::manifest);
        std::vector<Step> made;
        for (int i = 0; i < stepCount; ++i) {
            Step step = draftStep("Click step " + std::to_string(i + 1), i);
            step.beforeFrameIndex = i == 0 ? std::nullopt : std::optional<std::int64_t>(i - 1);
            step.afterFrameIndex = i + 1;
            step.time = 0.5 * i;
            made.push_back(step);
        }
        Guide guide = makeGuide(manifest.id, made, speech ? "With narration" : "How to test");
        sharedJSONEncoder().write(guide, folder / RecordingFiles::guide);
        if (progress)
            progress("Done", 1.0);
        return guide;
    }
    std::optional<std::string> failure;
    int stepCount = 2;
    std::vector<std::filesystem::path> folders;
    std::vector<std::optional<SpeechModelLocation>> speeches;
};

class FakePolish final : public PolishService {
public:
    struct Run {
        StepPolisher::Request request;
        std::function<void(const StepPolisher::Event&)> onEvent;
        std::function<void(std::optional<std::string>)> onFinished;
    };
    void start(StepPolisher::Request request, std::filesystem::path, std::function<void(const StepPolisher::Event&)> onEvent,
               std::function<void(std::optional<std::string>)> onFinished) override
    {
        runs.push_back({std::move(request), std::move(onEvent), std::move(onFinished)});
    }
    std::vector<Run> runs;
};

class FakeModels final : public ModelServices {
public:
    bool speechReady() override { return speechIsReady; }
    bool speechStateReady() override { return speechIsReady; }
    bool speechFailed() override { return speechHasFailed; }
    bool speechBusy() override { return downloading; }
    std::optional<SpeechModelLocation> speechLocation() override
    {
        if (!speechIsReady)
            return std::nullopt;
        return SpeechModelLocation{"/models/speech", "/models/speech/tokenizer"};
    }
    bool languageEnabled() override { return languageOn; }
    bool languageReady() override { return languageIsReady; }
    bool languageBusy() override { return false; }
    bool languageFailed() override { return languageHasFailed; }
    std::optional<std::filesystem::path> languageFolder() override
    {
        return languageIsReady ? std::optional<std::filesystem::path>("/models/language") : std::nullopt;
    }
    void ensureModels() override { ++ensures; }
    int downloadPercent() override { return 41; }
    void preloadLanguage(const std::filesystem::path&) override
    {
        ++preloads;
        if (!preloadFailure.empty())
            throw std::runtime_error(preloadFailure);
    }
    void languageLoadFailed(const std::filesystem::path& folder, const std::string& message) override
    {
        loadFailures.emplace_back(folder, message);
        languageIsReady = false;
    }
    void unloadSpeechIfIdle() override { ++speechUnloads; }
    void unloadLanguageIfIdle() override { ++languageUnloads; }
    std::uint64_t physicalMemory() override { return memory; }
    ResourcesProgress resources() override
    {
        using P = ResourcesProgress;
        P progress = P::make(speechHasFailed ? P::Speech::failed
                             : downloading   ? P::Speech::downloading
                                             : P::Speech::notDownloaded,
                             speechFraction, speechIsReady,
                             languageHasFailed ? P::Language::failed : P::Language::notDownloaded, 0,
                             languageIsReady);
        progress.refineState(languageOn, online, speechFailure, {}, downloading);
        return progress;
    }

    bool speechIsReady = true;
    double speechFraction = 0;
    bool online = true;
    std::string speechFailure;
    bool speechHasFailed = false;
    bool downloading = false;
    bool languageOn = true;
    bool languageIsReady = true;
    bool languageHasFailed = false;
    std::uint64_t memory = 32ULL << 30;
    int ensures = 0, preloads = 0, speechUnloads = 0, languageUnloads = 0;
    std::string preloadFailure; // preloadLanguage throws this when set
    std::vector<std::pair<std::filesystem::path, std::string>> loadFailures;
};

class FakeWindows final : public WindowHost {
public:
    bool hasWindow(const std::string& id) override { return windows.count(id) > 0; }
    void bringForward(const std::string& id) override
    {
        forwards.push_back(id);
        visible.insert(id);
    }
    void orderOut(const std::string& id) override
    {
        visible.erase(id);
        orderedOut.push_back(id);
    }
    bool isVisible(const std::string& id) override { return visible.count(id) > 0; }
    void applyLibraryWindowFrame() override { ++frameApplications; }
    void beep() override { ++beeps; }
    void confirmRecordWhileDownloading(const ModelsState& models, std::function<void(bool)> answer) override
    {
        askedPercent = models.percent();
        askedState = models.kind;
        ++questions;
        if (holdQuestion)
            pendingAnswer = std::move(answer);
        else
            answer(recordNow);
    }
    void setClipboardText(const std::string& text) override { clipboard = text; }

    std::set<std::string> windows{"library"};
    std::set<std::string> visible;
    std::vector<std::string> forwards, orderedOut;
    int frameApplications = 0, beeps = 0, questions = 0, askedPercent = -1;
    std::optional<ModelsState::Kind> askedState;
    bool recordNow = true;
    // The question stays open until the test answers through pendingAnswer.
    bool holdQuestion = false;
    std::function<void(bool)> pendingAnswer;
    std::string clipboard;
};

class FakeTrash final : public Trash {
public:
    void trashItem(const std::filesystem::path& item) override
    {
        trashed.push_back(item);
        if (failure)
            throw std::runtime_error(*failure);
        std::filesystem::remove_all(item);
    }
    std::optional<std::string> failure;
    std::vector<std::filesystem::path> trashed;
};

class FakeCaches final : public PictureCaches {
public:
    void emptySharedCaches() override { ++empties; }
    int empties = 0;
};

class FakeFetcher final : public HttpFetcher {
public:
    void get(const std::string& url, const std::vector<std::string>& headers, double timeout,
             std::function<void(std::optional<HttpResponse>, std::string)> done) override
    {
        urls.push_back(url);
        lastHeaders = headers;
        lastTimeout = timeout;
        if (response)
            done(response, {});
        else
            done(std::nullopt, "The network is down.");
    }
    std::optional<HttpResponse> response;
    std::vector<std::string> urls;
    std::vector<std::string> lastHeaders;
    double lastTimeout = 0;
};

class FakeUpdater final : public UpdaterBackend {
public:
    bool isEnabled() const override { return enabled; }
    void startUpdater() override { ++starts; }
    bool sessionInProgress() const override { return inSession; }
    void checkInBackground() override { ++backgroundChecks; }
    void checkByUser() override { ++userChecks; }
    void offer(bool critical = false)
    {
        onDownloaded(PendingUpdate{"2.0", critical}, [this] { ++installs; });
    }
    bool enabled = true;
    bool inSession = false;
    int starts = 0, backgroundChecks = 0, userChecks = 0, installs = 0;
};

// Everything wired together over a temporary data folder.
struct AppHarness {
    explicit AppHarness(const std::filesystem::path& root)
        : defaults(UserDefaults::inMemory()), store(root / "Sessions"), recording(store)
    {
        ensureQtApplication();
    }

    std::unique_ptr<AppState> make()
    {
        AppDependencies deps;
        deps.defaults = defaultsOverride ? defaultsOverride : &defaults;
        deps.store = store;
        deps.runtime = runtimeOverride ? runtimeOverride : &runtime;
        deps.recording = recordingBackend ? recordingBackend : &recording;
        deps.picker = &picker;
        deps.merging = &merging;
        deps.permissions = permissionsOverride ? permissionsOverride : &permissions;
        deps.hotKeys = hotKeyService ? hotKeyService : &hotKeys;
        deps.generation = generationDriver ? generationDriver : &generation;
        deps.polish = &polish;
        deps.models = &models;
        deps.windows = &windows;
        deps.trash = trashOverride ? trashOverride : &trash;
        deps.caches = &caches;
        deps.remoteFetcher = fetcher;
        deps.remoteBaseURL = "https://config.example";
        deps.runningVersion = "1.5";
        deps.updater = updater;
        deps.idleSeconds = [this] { return idleSeconds; };
        deps.shareGuideAsPDF = shareAction;
        deps.relaunch = [this] { ++relaunches; };
        deps.pinFlowDesktop = pinFlowDesktop;
        deps.showToast = showToast;
        deps.integrationAuthorizer = integrationAuthorizer;
        deps.pinsFolder = pinsFolder;
        auto app = std::make_unique<AppState>(std::move(deps));
        runtime.drain();
        return app;
    }

    UserDefaults defaults;
    SessionStore store;
    FakeRuntime runtime;
    // The desktop's side of Pin a Guide (none: the flow finds no application).
    std::function<void(PinFlowEnvironment&)> pinFlowDesktop;
    std::function<void(const std::string&, const std::string&)> showToast;
    // Replaces the fake runtime when set (the real threads and timers).
    AppRuntime* runtimeOverride = nullptr;
    FakeRecording recording;
    // Replaces the fake recorder when set (the real one).
    RecordingBackend* recordingBackend = nullptr;
    // Replaces the fake trash when set (the real one).
    Trash* trashOverride = nullptr;
    // Replaces the settings in memory when set (a settings file).
    UserDefaults* defaultsOverride = nullptr;
    // Replaces the standard pins folder when set.
    std::filesystem::path pinsFolder;
    // Replaces the fake permissions when set.
    PermissionService* permissionsOverride = nullptr;
    FakePicker picker;
    FakeMerging merging;
    FakePermissions permissions;
    FakeHotKeys hotKeys;
    // Replaces the fake hot keys when set (the real ones).
    HotKeyService* hotKeyService = nullptr;
    FakeGeneration generation;
    // Replaces the fake generation when set (the real pipeline).
    GenerationDriver* generationDriver = nullptr;
    FakePolish polish;
    FakeModels models;
    FakeWindows windows;
    FakeTrash trash;
    FakeCaches caches;
    std::shared_ptr<FakeFetcher> fetcher = std::make_shared<FakeFetcher>();
    std::shared_ptr<FakeUpdater> updater = std::make_shared<FakeUpdater>();
    double idleSeconds = 0;
    std::function<void(GuideDocument&, std::function<void(const std::string&)>)> shareAction;
    // The storage sign-in (none: this build can't sign in).
    std::shared_ptr<IntegrationAuthorizer> integrationAuthorizer;
    int relaunches = 0;
};

} // namespace quorva::test
