#pragma once

// What a recording's input tracker knows when it stops, as one value: the
// events recorded with what their own look-ups found, and everything else
// the stop-time passes read (reads at press and at rest, focus changes and
// terminal texts, key contexts, told names, control changes, pop-ups
// pressed). Times are seconds on the recording clock. Written beside the
// recording as "capture-evidence.json", so that any recording's stop can
// be replayed without a desktop; typed text in the written file is already
// as the privacy rules decided it.

#include "capture/FocusTimeline.h"
#include "model/JsonCoding.h"
#include "model/TimelineEvent.h"
#include "platform/ToldNames.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorva {

inline bool operator==(const ToldName& a, const ToldName& b) { return a.time == b.time && a.name == b.name; }

// What a look-up found under a resting pointer, and the X window there then
// (0 when unknown).
struct RestRead {
    std::optional<UIElementInfo> element;
    std::string identity; // of that element; empty when unknown
    std::uint32_t window = 0;
    double readAt = -1; // when the look-up began; -1 unknown

    friend bool operator==(const RestRead&, const RestRead&) = default;
};

// The rest look-up of the spot a press was made at, and the window the
// press was on (0 unknown).
struct PressRest {
    std::size_t rest = 0;
    std::uint32_t pressedWindow = 0;

    friend bool operator==(const PressRest&, const PressRest&) = default;
};

// What was known of one key press as it came.
struct KeyContext {
    std::size_t index = 0; // of its event
    // The last input before it that may have moved the focus, and when.
    std::optional<FocusTimeline::Cause> cause;
    double causeTime = 0;
    bool focusReported = false;                 // the source read the session's focus for this key
    std::optional<std::int64_t> focusProcessID; // the focused window's process
    bool keyboardGrabbed = false;               // another client held the keyboard
    // The window that had the keyboard, described as a terminal, when it
    // belongs to a terminal program.
    std::optional<UIElementInfo> terminalWindow;

    friend bool operator==(const KeyContext&, const KeyContext&) = default;
};

// What the application of a pressed control told of it from just before
// the press to the next press or key.
struct ControlChange {
    bool changed = false;       // its state (on or off, a value)
    bool textChanged = false;   // its text
    std::optional<bool> turned; // the last on (true) or off (false) it told

    friend bool operator==(const ControlChange&, const ControlChange&) = default;
};

struct CaptureEvidence {
    // The events in the order recorded, each with the element its own
    // look-up found and how (the passes' input).
    std::vector<TimelineEvent> events;
    // By event index: when each look-up had its answer; what names the
    // element it found among all applications' elements.
    std::map<std::size_t, double> readTimes;
    std::map<std::size_t, std::string> identities;
    // The rest look-ups, by rest number, and the presses made where one was read.
    std::map<std::size_t, RestRead> rests;
    std::map<std::size_t, PressRest> pressRests;
    // Left presses the display server placed on a pop-up, and on none (read
    // with the press), by event index.
    std::vector<std::size_t> pressesOnPopups;
    std::vector<std::size_t> pressesOffPopups;
    // When the pointer came to each left press's spot, by event index.
    std::map<std::size_t, double> pressArrivals;
    // The focus changes, the focus read after each press and the terminal texts.
    FocusTimeline::Notes focus;
    // Every key, in order, and the time of every click and non-text key.
    std::vector<KeyContext> keys;
    std::vector<double> causeTimes;
    // The names applications told their objects took since the first
    // event, by object identity, oldest first.
    std::map<std::string, std::vector<ToldName>> toldNames;
    // By left press (event index), by identity of the control read for it.
    std::map<std::size_t, std::map<std::string, ControlChange>> controlChanges;
    // Pairs (the focused window's process, an element's process) that stand
    // for the same application; pairs not listed do not.
    std::vector<std::pair<std::int64_t, std::int64_t>> sameApplications;

    // Whether an accessibility service was there at all, and whether it
    // answered: 0 not known by the stop, 1 yes, 2 no.
    bool accessibility = false;
    int focusKnowable = 0;
    // Whether every look-up and focus change queued was done by the stop;
    // when not, up to when every focus change was told all the same.
    bool timelineComplete = true;
    std::optional<double> focusToldUntil;
    // The longest a look-up waited for the look-up thread, and the seconds a
    // focus change may be heard after the input that made it, and after a key.
    double lookupDelay = 0;
    double focusWait = 0.4;
    double focusLag = 1.0;
    // This application's identity, and the one application a window recording keeps.
    std::optional<std::string> ownBundleID;
    std::optional<std::string> onlyBundleID;

    friend bool operator==(const CaptureEvidence&, const CaptureEvidence&) = default;
};

// The name of the file beside the recording.
inline constexpr const char* kCaptureEvidenceFile = "capture-evidence.json";

// Writes the evidence into `folder` atomically, readable by its owner only.
// Best effort: a failure is logged, the recording does not depend on it.
void writeCaptureEvidence(const CaptureEvidence& evidence, const std::filesystem::path& folder);

// With QUORVA_KEEP_CAPTURE_EVIDENCE naming a folder: keeps the evidence and
// the events a tracker's stop gave (asked when the tracker goes, so that no
// stop waits on it) in a folder of it of their own, named
// after QUORVA_CAPTURE_EVIDENCE_LABEL (a test's name) when set. For the
// replay fixtures of the tests; nothing otherwise.
void keepCaptureEvidenceIfAsked(const CaptureEvidence& evidence, const std::vector<TimelineEvent>& events);

template <>
struct EnumNames<FocusTimeline::Cause> {
    static constexpr const char* typeName = "FocusTimeline.Cause";
    using C = FocusTimeline::Cause;
    static constexpr std::array cases{std::pair{C::click, "click"}, std::pair{C::tab, "tab"},
                                      std::pair{C::maybe, "maybe"}};
};

template <>
struct JsonCoder<CaptureEvidence> {
    static Json encode(const CaptureEvidence& evidence);
    static CaptureEvidence decode(const Json& json, const std::string& path);
};

} // namespace quorva
