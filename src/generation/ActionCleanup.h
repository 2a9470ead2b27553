#pragma once

#include "generation/PipelineDebugLog.h"
#include "generation/UserAction.h"
#include "model/TimelineEvent.h"

#include <vector>

namespace quorva {

// The pauses and distances that steer turning events into actions (seconds
// unless stated).
struct ActionCleanupSettings {
    double typingGap = 1.5;      // a further character or "Delete" continues typing
    double submitGap = 1.5;      // "Return"/"Enter" becomes the typing's submit key
    double scrollGap = 0.7;      // between ticks of one scroll burst
    double doubleClickTime = 0.8;
    double arrowRepeatGap = 1.5;
    double arrowSubmitGap = 2.0;
    double scrollJoinGap = 2.0;
    double dragDistance = 0.015; // unit-square units
    double endTrim = 0.25;       // the stop click at the end is ignored

    static const ActionCleanupSettings& standard();

    friend bool operator==(const ActionCleanupSettings&, const ActionCleanupSettings&) = default;
};

// Turns a recording's raw events (in any order) into its cleaned user
// actions, ordered by start. Never fails; notes of the clean-up passes go to
// the log when one is given.
std::vector<UserAction> cleanUpActions(const std::vector<TimelineEvent>& events,
                                       const ActionCleanupSettings& settings, PipelineDebugLog* log,
                                       double duration);

} // namespace quorva
