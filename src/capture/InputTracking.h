#pragma once

// What a recording needs of the input tracker: the recording controller starts
// one tracker per recording and takes its events when the recording stops.
// The X11 tracker implements this; tests use a scripted fake.

#include "capture/CaptureEvidence.h"
#include "model/TimelineEvent.h"

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorva {

// A rectangle in global display coordinates: points, origin at the top-left
// corner of the main display, y growing downwards.
struct DisplayBounds {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    friend bool operator==(const DisplayBounds&, const DisplayBounds&) = default;
};

// What the controller hands to a new tracker.
struct InputTrackingOptions {
    // Host uptime (CLOCK_MONOTONIC seconds) at the recording's start; event
    // times are seconds since then.
    double startUptime = 0;
    // The recorded display: every stored position is normalised to it.
    DisplayBounds displayBounds;
    // For a window recording, the identity of the window's application; events
    // that belong to another application are dropped. None for a display.
    std::optional<std::string> onlyBundleID;

    friend bool operator==(const InputTrackingOptions&, const InputTrackingOptions&) = default;
};

// A run of keys typed into a terminal, stored as bullets only because
// nothing told what it showed of them (a terminal that tells nothing of its
// screen over the accessibility bus, or is not on it, or a terminal whose
// text, read after them, did not hold them), with what was typed. Held in
// memory only, never stored: the keys may be kept as typed once the
// recorded screen shows them echoed.
struct TypingToConfirm {
    std::vector<std::size_t> events; // the run's key events, by index in the stopped events
    std::vector<std::string> texts;  // each key's text as typed, in the same order
    double firstKeyTime = 0;         // seconds on the recording clock
    double lastKeyTime = 0;
    // The next key or press after the run; infinity when none came.
    double nextInputTime = std::numeric_limits<double>::infinity();
    // The key or press before the run; minus infinity when none came.
    double previousInputTime = -std::numeric_limits<double>::infinity();
    // Whether the run begins a line: nothing, Enter or a press came before
    // it (not a key that edits the line, such as Backspace).
    bool startsLine = true;
};

// One tracker records one recording: created, started once, stopped once,
// all on the main thread.
class InputTracking {
public:
    virtual ~InputTracking() = default;

    // Starts listening. Never fails: a missing permission or extension shows
    // only as fewer events, or as capturesKeyboard() false.
    virtual void start() = 0;

    // Stops listening, waits for pending element look-ups and returns the
    // recording's events in order, ready for "events.json".
    virtual std::vector<TimelineEvent> stop() = 0;

    // Whether key presses are being recorded; meaningful after start().
    virtual bool capturesKeyboard() const = 0;

    // Told the time of each press of a button, and of each key that is no
    // typed character, as it is handled (the moments a step's picture may
    // show). Set before start(); none by default.
    virtual void setPressListener(std::function<void(double time)> listener) { (void)listener; }

    // The events recorded so far, before stop() has joined and masked them:
    // typed text in them is as typed. For the saves of a recording in
    // progress, which store no typed character (see maskAllTyping). Called
    // from a worker thread between start() and stop(); none by default.
    virtual std::vector<TimelineEvent> eventsSoFar() { return {}; }

    // After stop(): the runs of keys in its events that are bullets only
    // because their field, or their echo, was not known; none by default.
    virtual std::vector<TypingToConfirm> typingToConfirm() { return {}; }

    // After stop(): what its passes read, typed text in it as they decided
    // (no secret), for "capture-evidence.json"; none by default.
    virtual std::optional<CaptureEvidence> evidence() { return std::nullopt; }
};

// Makes the tracker of one recording.
using InputTrackerFactory = std::function<std::unique_ptr<InputTracking>(const InputTrackingOptions&)>;

// Whether element descriptions can be looked up (the accessibility bus is
// reachable); the controller warns when they cannot and notes it in the manifest.
using AccessibilityTrustCheck = std::function<bool()>;

} // namespace quorva
