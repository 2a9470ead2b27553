#pragma once

// What the application state needs of the other subsystems and of the
// desktop, each as a small interface. The application wires the real ones
// (AppWiring.h); tests hand in fakes.

#include "look/AppTypes.h"
#include "capture/RecordTarget.h"
#include "capture/Shortcut.h"
#include "capture/ShortcutProblem.h"
#include "model/Guide.h"
#include "app/ModelServices.h"
#include "polish/StepPolisher.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorva {

class GuideDocument;

// ---------------------------------------------------------------------------
// Recording.

// One running recording (the recording controller of one take). Started and
// stopped off the main thread, one call at a time, so that the interface
// stays live while files are made and written.
class RecordingSession {
public:
    virtual ~RecordingSession() = default;
    // Throws with the user's sentence as what().
    virtual void start(bool narration, const RecordTarget& target) = 0;
    // Returns once the recording's files are written. Answers the
    // recording's id; throws with the user's sentence as what().
    virtual Uuid stop() = 0;
    virtual std::vector<std::string> warnings() const = 0;
    // Why the recording should be stopped now (the disk is almost full);
    // the sentence for the user. Any thread; none while all is well.
    virtual std::optional<std::string> stopRequest() const { return std::nullopt; }
    // The recording's folder, once start() made it.
    virtual std::optional<std::filesystem::path> folder() const { return std::nullopt; }
};

class RecordingBackend {
public:
    virtual ~RecordingBackend() = default;
    virtual std::unique_ptr<RecordingSession> makeSession() = 0;
    // Whether the microphone may be used right now (capture-device authorisation).
    virtual bool microphoneAuthorized() = 0;
};

// The floating picker of a display or window.
class RecordPicker {
public:
    virtual ~RecordPicker() = default;
    virtual bool isShowing() const = 0;
    virtual void show(bool attachToLibrary, const std::string& hint, std::function<void(RecordTarget)> onPick,
                      std::function<void()> onCancel) = 0;
    virtual void close(bool reactivatePrevious) = 0;
};

// Folding a further shot into an existing recording.
class ShotMerging {
public:
    virtual ~ShotMerging() = default;
    // Throws SessionMerger::MergeError or StoreError.
    virtual void checkCompatible(const std::filesystem::path& shot, const std::filesystem::path& existing) = 0;
    // Blocking; off the main thread.
    virtual void merge(const std::filesystem::path& shot, const std::filesystem::path& existing) = 0;
};

// ---------------------------------------------------------------------------
// Permissions.

class PermissionService {
public:
    virtual ~PermissionService() = default;
    virtual PermissionStatus status(PermissionKind kind) = 0;
    // Asks the system; `done` runs on the main thread with whether the request succeeded.
    virtual void request(PermissionKind kind, std::function<void(bool)> done) = 0;
    virtual void openSettings(PermissionKind kind) = 0;
};

// ---------------------------------------------------------------------------
// Global shortcuts.

class GlobalHotKey {
public:
    virtual ~GlobalHotKey() = default;
    virtual Shortcut shortcut() const = 0;
    virtual bool isRegistered() const = 0;
    // Registers the current combination; false when the system refuses.
    virtual bool registerNow() = 0;
    virtual void unregister() = 0;
    // Changes the combination (re-registering and storing it), or answers the problem.
    virtual std::optional<ShortcutProblem> update(const Shortcut& combination) = 0;
};

class HotKeyService {
public:
    virtual ~HotKeyService() = default;
    // Loads the stored combination under `settingsKey` (else `standard`) and registers it.
    virtual std::unique_ptr<GlobalHotKey> make(std::uint32_t id, const std::string& settingsKey,
                                         const Shortcut& standard, std::function<void()> action) = 0;
};

// ---------------------------------------------------------------------------
// Guide generation.

// Called from the pipeline's thread.
using GenerationProgress = std::function<void(const std::string& message, double fraction)>;

class GenerationDriver {
public:
    virtual ~GenerationDriver() = default;
    // Blocking; off the main thread. Writes "guide.json" into `folder` and
    // answers the guide; throws with the user's sentence as what().
    virtual Guide build(const std::filesystem::path& folder, const std::optional<SpeechModelLocation>& speech,
                        const GenerationProgress& progress) = 0;
};

// ---------------------------------------------------------------------------
// Polishing.

class PolishService {
public:
    virtual ~PolishService() = default;
    // Starts one run; each event reaches `onEvent` on the main thread (the run
    // waits until it returned); `onFinished` follows last with the failure's
    // description, or nothing.
    virtual void start(StepPolisher::Request request, std::filesystem::path modelFolder,
                       std::function<void(const StepPolisher::Event&)> onEvent,
                       std::function<void(std::optional<std::string> failure)> onFinished) = 0;
};

// ---------------------------------------------------------------------------
// Windows and the desktop.

// The identifier of the question about the missing models among windows.
inline constexpr const char* kModelsQuestionWindow = "modelsQuestion";

class WindowHost {
public:
    virtual ~WindowHost() = default;
    // Whether a window whose identifier contains `identifier` exists.
    virtual bool hasWindow(const std::string& identifier) = 0;
    // De-miniaturizes, activates and raises it.
    virtual void bringForward(const std::string& identifier) = 0;
    virtual void orderOut(const std::string& identifier) = 0;
    virtual bool isVisible(const std::string& identifier) = 0;
    // Starts saving the library window's frame and gives it the saved one.
    virtual void applyLibraryWindowFrame() = 0;
    virtual void beep() = 0;
    // The question when a recording starts without the models (the text
    // follows their state). Returns at once; `answer` is called later with
    // true for "Record now", false for waiting or closing the question.
    // While it shows, bringForward(kModelsQuestionWindow) puts it in front.
    virtual void confirmRecordWhileDownloading(const ModelsState& models, std::function<void(bool)> answer) = 0;
    virtual void setClipboardText(const std::string& text) = 0;
    // Whether Quorva's icon shows in a system tray (else its menu is in the
    // library window, and closing that window quits Quorva).
    virtual bool trayShown() { return true; }
};

// Moving folders to the user's trash.
class Trash {
public:
    virtual ~Trash() = default;
    // Throws std::system_error / std::runtime_error with a sentence for the user.
    virtual void trashItem(const std::filesystem::path& item) = 0;
};

// The recording folder's frames and memory caches that a release empties.
class PictureCaches {
public:
    virtual ~PictureCaches() = default;
    virtual void emptySharedCaches() = 0;
};

} // namespace quorva
