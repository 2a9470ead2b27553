#pragma once

// Keys typed into a terminal that tells nothing of what it shows (xterm and
// other terminals without accessibility, QTermWidget's, any terminal while
// there is no accessibility bus) are bullets at first. A run of them is kept
// as typed only when the recorded screen shows it echoed: a prompt that does
// not echo (a password for sudo, ssh, `read -s`) shows nothing of what was
// typed, and a line begun after a prompt for a secret that the screen shows
// stays hidden up to its Enter, whatever was echoed.

#include "capture/InputTracking.h"
#include "model/RecordingManifest.h"
#include "model/TimelineEvent.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorva {

// The text lines read off one recorded frame, within the rows where it
// differs from `compared` (the whole frame when none); none when it cannot
// be read.
using FrameTextReader =
    std::function<std::optional<std::vector<std::string>>(const FrameRecord& frame, const FrameRecord* compared)>;

struct ScreenEchoResult {
    int kept = 0;   // runs whose keys were restored as typed
    int hidden = 0; // runs left as bullets
    int unread = 0; // of those, runs a frame of which was not read: the time ran out
};

// Restores, in `events`, the text of each run whose characters the screen
// echoed: a line read on a frame after the run (before the next input, or
// up to a second after it) holds the run's text, as the recogniser reads
// text (see showsTyped), and more lines do than on the last frame before
// the run (both read where the two frames differ). A run shorter than three
// characters, a frame that cannot be read, a run that shows nowhere, and a
// run of a line that answers a prompt for a secret (shown anew on the frame
// before the line began, or in front of the echo) stays bullets. `frames` in time order; `read` is asked at most once per
// pair of frames. After `deadline` (steady clock) no frame is read: the runs left
// stay bullets.
ScreenEchoResult keepTypingEchoedOnScreen(std::vector<TimelineEvent>& events, const std::vector<TypingToConfirm>& runs,
                                          const std::vector<FrameRecord>& frames, const FrameTextReader& read,
                                          std::chrono::steady_clock::time_point deadline
                                          = std::chrono::steady_clock::time_point::max());

} // namespace quorva
