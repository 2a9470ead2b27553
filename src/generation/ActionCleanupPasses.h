#pragma once

#include "generation/PipelineDebugLog.h"
#include "generation/UserAction.h"
#include "model/TimelineEvent.h"

#include <vector>

namespace quorva {

// The passes that turn sloppy input into one action per intention. Each
// takes actions ordered by start, keeps the order of what it does not touch,
// and explains every rewrite with one note in the log (none without a log).

// Whether two elements are the same text field: same role, and equal frames,
// or (when either lacks a frame) equal labels.
bool sameField(const std::optional<UIElementInfo>& a, const std::optional<UIElementInfo>& b);

// Removes presses on the system's recording and sharing indicators, and
// their releases. Works on time-ordered events.
std::vector<TimelineEvent> dropControlCentreClicks(const std::vector<TimelineEvent>& events);

// Joins scroll actions in the same direction at most `gap` seconds apart.
std::vector<UserAction> joinScrollActions(const std::vector<UserAction>& actions, double gap,
                                          PipelineDebugLog* log = nullptr);

// Joins unsubmitted typing bursts in one field at most `window` seconds apart.
std::vector<UserAction> mergeTyping(const std::vector<UserAction>& actions, double window,
                                    PipelineDebugLog* log = nullptr);

// Joins corrected typing, drops cleared and undone typing, and drops menus
// closed again with Esc.
std::vector<UserAction> dropAbandonedTyping(const std::vector<UserAction>& actions, PipelineDebugLog* log = nullptr);

// Joins a walk through a menu (bar item, item, submenu item) into one click.
std::vector<UserAction> mergeMenuPaths(const std::vector<UserAction>& actions, PipelineDebugLog* log = nullptr);

// Joins repeated clicks on the same element at most `window` seconds apart.
std::vector<UserAction> mergeRepeatedClicks(const std::vector<UserAction>& actions, double window,
                                            PipelineDebugLog* log = nullptr);

// Marks a click inside a pop-up that the click before opened with the name
// of the control it came from.
std::vector<UserAction> detectPickerChoices(const std::vector<UserAction>& actions, PipelineDebugLog* log = nullptr);

// Over the final action list: joins runs of scrolls at most `gap` seconds
// apart into one, or drops a run that ended about where it started.
std::vector<UserAction> mergeScrolls(const std::vector<UserAction>& actions, double gap,
                                     PipelineDebugLog* log = nullptr);

} // namespace quorva
