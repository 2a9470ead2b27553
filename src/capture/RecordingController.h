#pragma once

#include "capture/AudioRecorder.h"
#include "capture/InputTracking.h"
#include "capture/RecordTarget.h"
#include "capture/RecordingError.h"
#include "capture/ScreenRecorder.h"
#include "model/IsoDate.h"
#include "model/RecordingManifest.h"
#include "model/SessionStore.h"
#include "model/Uuid.h"
#include "platform/AudioSource.h"
#include "platform/BoundedCheck.h"
#include "platform/ScreenContent.h"
#include "platform/UptimeClock.h"

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <thread>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorva {

// The services one recording uses; the application fills them with the X11,
// PulseAudio and AT-SPI implementations, tests with fakes.
struct RecordingServices {
    std::shared_ptr<ScreenCapturePlatform> screen;
    // Makes the input tracker; none records no input (the recording is still complete).
    InputTrackerFactory makeInputTracker;
    // Makes the microphone of one take; none means there is no microphone.
    std::function<std::unique_ptr<AudioSource>()> makeAudioSource;
    // Whether element descriptions can be looked up; none counts as false.
    // Asked on a worker: a check that does not answer within
    // `accessibilityCheckDeadline` seconds counts as false.
    AccessibilityTrustCheck accessibilityTrusted;
    double accessibilityCheckDeadline = 0.5;
    const UptimeClock* clock = &UptimeClock::system();
    // This process: its own windows never appear in display recordings.
    std::int64_t ownProcessID = 0;
    // Writes one frame file; none uses libjpeg-turbo.
    ScreenRecorder::JpegWriterFunction writeJpeg;
    // Watches the frames as they are written (the reading of their text
    // while recording); none watches nothing.
    FrameObserverFactory observeFrames;
    // Free bytes for an unprivileged writer on the disk holding a folder;
    // none asks the file system (statvfs). Nothing when it cannot be told.
    std::function<std::optional<std::uint64_t>(const std::filesystem::path&)> freeSpace;
    // Below this many free bytes a recording does not start, and a running
    // one asks to be stopped while it can still write its files.
    std::uint64_t freeSpaceMargin = std::uint64_t{200} << 20;
    // Reads the text lines of a recorded frame file, within the rows where
    // it differs from the `compared` one (all of it when none), for the check
    // of keys typed where nothing told their field (see ScreenEcho.h); none
    // leaves those keys bullets. Asked on the stopping worker.
    std::function<std::optional<std::vector<std::string>>(const std::filesystem::path& frame,
                                                          const std::optional<std::filesystem::path>& compared)>
        readFrameText;
    // Seconds that check may take at most; the runs not read by then stay bullets.
    double screenEchoBudget = 12.0;
    // Seconds between the saves of the recording in progress (the first one
    // with frames is saved at once); 0 saves at every check (4 a second).
    double progressInterval = 2.0;

    // The X display ($DISPLAY) and the PulseAudio default source, this
    // process as the own application. The input tracker and the
    // accessibility check are left for the caller to add.
    static RecordingServices desktop();
};

// Typed text replaced by one bullet per character in every key event whose
// key is typed text (special keys and shortcuts stay). The saves of a
// recording in progress store events this way: whether a key went to a
// private field is decided only when the recording stops, so until then no
// typed character reaches the disk as typed.
std::vector<TimelineEvent> maskAllTyping(std::vector<TimelineEvent> events);

// The sentence naming a full disk; `where` is the folder written to.
std::string diskFullMessage(const std::filesystem::path& where);

// Free bytes for an unprivileged writer on the disk holding `folder` (statvfs).
std::optional<std::uint64_t> freeDiskSpace(const std::filesystem::path& folder);

// The capture size in pixels of a display: its point size times its scale,
// scaled down so the longer side is at most 3840, each side rounded (halves
// away from zero) and made even.
std::pair<std::int64_t, std::int64_t> captureSizeFor(double pointWidth, double pointHeight, double scale);

// Runs one recording, from the picked target to a complete recording folder
// ("frames/%06d.jpg", "fingerprints.bin", "events.json", "manifest.json" and,
// with narration, "audio.caf"). Lives on the main thread; created for one
// recording, started once, stopped once.
class RecordingController {
public:
    static inline const std::string keyboardWarning =
        "Keyboard wasn't recorded: the X display gave no access to keyboard input (see Input access in Quorva's setup).";
    static inline const std::string accessibilityWarning =
        "Button and field names weren't recorded: allow Accessibility in Quorva's setup.";
    static inline const std::string microphoneWarningPrefix = "Microphone could not be started: ";

    RecordingController(SessionStore store, RecordingServices services);
    ~RecordingController();
    RecordingController(const RecordingController&) = delete;
    RecordingController& operator=(const RecordingController&) = delete;

    // Creates the recording folder and starts the screen, input and (with
    // narration) audio capture. `target` none records the display under the
    // pointer. Throws std::filesystem::filesystem_error (folder), CaptureError
    // (the windowing system) or RecordingError::noDisplay. A failed start
    // leaves no recording folder behind.
    void start(bool narration, std::optional<RecordTarget> target);

    // Stops every recorder, waits for the frames and writes
    // "fingerprints.bin", "events.json" and "manifest.json" in this order.
    // Returns the recording's identifier. Throws RecordingError or the error
    // of the failed write; a recording without a manifest is never listed.
    Uuid stop();

    // Saves what the recording holds so far: appends the new fingerprints to
    // "fingerprints.bin", writes "events.json" with every typed character as
    // a bullet, then "manifest.partial.json" (the manifest so far), each
    // atomically. Runs by itself at the interval of the services while
    // recording; callable from any thread between start() and stop(). A
    // failed write is logged and tried again at the next save.
    void saveProgress();

    // Why the recording should be stopped now (the disk is almost full, frames
    // can no longer be written); the sentence for the user. Any thread.
    std::optional<std::string> stopRequest() const;

    // Sentences for the user collected while starting.
    const std::vector<std::string>& warnings() const { return warnings_; }

    const Uuid& sessionID() const { return sessionID_; }
    Date startDate() const { return startDate_; }
    const std::optional<std::filesystem::path>& directory() const { return directory_; }
    double startUptime() const { return startUptime_; }
    const std::optional<DisplayInfo>& display() const { return display_; }
    const std::optional<std::string>& onlyBundleID() const { return onlyBundleID_; }

private:
    struct Resolved {
        ContentFilter filter;
        std::optional<ShareableApplication> activate;
    };
    Resolved resolveTarget(const std::optional<RecordTarget>& target);
    bool accessibilityTrusted() const;
    void removeEmptyFolder();
    void progressLoop();
    void endProgressSaves();
    void checkDiskSpace(int failedWritesInARow);
    RecordingManifest manifestNow(double duration, const std::vector<FrameRecord>& frames, int fingerprintHeight,
                                  bool keyboard, std::optional<double> firstBuffer) const;

    Uuid sessionID_;
    Date startDate_;
    std::vector<std::string> warnings_;
    SessionStore store_;
    RecordingServices services_;
    BoundedCheck trustCheck_;
    std::optional<std::filesystem::path> directory_;
    double startUptime_ = 0;
    std::optional<DisplayInfo> display_;
    DisplayBounds displayBounds_;
    std::unique_ptr<ScreenRecorder> screenRecorder_;
    std::shared_ptr<FrameObserver> frameObserver_;
    std::unique_ptr<InputTracking> inputTracker_;
    std::unique_ptr<AudioRecorder> audioRecorder_;
    std::optional<std::string> onlyBundleID_;
    bool stopped_ = false;
    bool keyboard_ = false;

    // Saves of the recording in progress.
    std::mutex saveMutex_; // one save at a time; guards the fields below
    std::vector<FrameRecord> savedFrames_;
    std::uint64_t savedFingerprintBytes_ = 0;
    bool savedWithNarration_ = false;
    std::thread progressThread_;
    mutable std::mutex progressMutex_; // guards progressQuit_ and stopRequest_
    std::condition_variable progressWake_;
    bool progressQuit_ = false;
    std::optional<std::string> stopRequest_;
};

} // namespace quorva
