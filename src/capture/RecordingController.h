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

#include <cstdint>
#include <filesystem>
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

    // The X display ($DISPLAY) and the PulseAudio default source, this
    // process as the own application. The input tracker and the
    // accessibility check are left for the caller to add.
    static RecordingServices desktop();
};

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
    std::unique_ptr<InputTracking> inputTracker_;
    std::unique_ptr<AudioRecorder> audioRecorder_;
    std::optional<std::string> onlyBundleID_;
    bool stopped_ = false;
};

} // namespace quorva
