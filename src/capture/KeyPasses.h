#pragma once

// The passes a recording's stop runs over its evidence to settle its keys
// (where each went, and whether its text is kept), and the whole stop as
// one function of the evidence (resolveCapture).

#include "capture/CaptureEvidence.h"
#include "capture/CapturePasses.h"
#include "capture/InputTracking.h"
#include "model/TimelineEvent.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quorva {

// The events with their keys settled, and the text as typed of each key
// hidden only because its field or its echo was not known, by event index
// (memory only: never stored, never logged).
struct SettledKeys {
    std::vector<TimelineEvent> events;
    std::map<std::size_t, std::string> unconfirmed;
    int keysWithUnknownFocus = 0; // text keys whose focus was not known
    // By key (in the evidence's order): it went to a terminal whose text was
    // read, and is kept only where that text echoed it.
    std::vector<bool> intoTerminal;
};

// Each key takes the element it went to, and keeps its text only where that is known to be no secret.
SettledKeys resolveKeys(const CaptureEvidence& evidence, std::vector<TimelineEvent> events);

// A run typed into a terminal stays as typed only where the terminal's text read after it echoed it.
SettledKeys hideUnechoedTerminalTyping(const CaptureEvidence& evidence, SettledKeys keys);

// Replaces typed text that must not be kept in clear by bullets, one per
// character: keys typed into a password field (secure text field, or a field
// whose labels say password), keys typed right after a click into one, and,
// when the focused element is unknown, keys typed while the last described
// screen showed a sign-in field. Typing into other fields of a sign-in form
// (e-mail, user name) stays as typed.
void maskPrivateTyping(std::vector<TimelineEvent>& events);

// The runs of kept keys hidden only because their field or echo was not known, for the screen check.
std::vector<TypingToConfirm> runsToConfirm(const std::vector<TimelineEvent>& events,
                                             const std::map<std::size_t, std::string>& unconfirmed,
                                             const std::vector<std::size_t>& kept);

// Drops events of this application and, for a window recording, of other
// applications; a dropped press takes its release with it.
std::vector<TimelineEvent> filterOwnAndForeignEvents(const std::vector<TimelineEvent>& events,
                                                     const std::optional<std::string>& ownBundleID,
                                                     const std::optional<std::string>& onlyBundleID);
// The indices of the events that filterOwnAndForeignEvents keeps, in order.
std::vector<std::size_t> keptOwnAndForeignEvents(const std::vector<TimelineEvent>& events,
                                                 const std::optional<std::string>& ownBundleID,
                                                 const std::optional<std::string>& onlyBundleID);

// What a recording's stop makes of its evidence.
struct ResolvedCapture {
    std::vector<TimelineEvent> events;  // every event, settled and masked
    std::vector<std::size_t> kept;      // the indices of those the recording keeps
    std::vector<TypingToConfirm> typingToConfirm;
    int keysWithUnknownFocus = 0;

    // The events kept, ready for "events.json".
    std::vector<TimelineEvent> keptEvents() const;
};

// Every stop-time pass over the evidence, in the order the stop runs them.
ResolvedCapture resolveCapture(const CaptureEvidence& evidence);

} // namespace quorva
