#pragma once

// The passes a recording's stop runs over its evidence to settle the element
// of each press: free functions from the evidence and the events so far to
// events, in the order the stop runs them (see resolveCapture).

#include "capture/CaptureEvidence.h"
#include "model/TimelineEvent.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quorva {

// A press read only once its button was up takes the control read under the resting pointer before it.
std::vector<TimelineEvent> preferReadsAtRest(const CaptureEvidence& evidence, std::vector<TimelineEvent> events);

// A left press read once its button was up takes the control it focused while the button was held.
std::vector<TimelineEvent> preferControlsFocusedByPress(const CaptureEvidence& evidence,
                                                        std::vector<TimelineEvent> events);

// A press that found no menu item (a menu that closed first, a window, nothing) takes the item it highlighted.
std::vector<TimelineEvent> resolveMenuClicks(const CaptureEvidence& evidence, std::vector<TimelineEvent> events);

// A button its click renamed is named as it was pressed, by the names its application told.
std::vector<TimelineEvent> nameButtonsAsPressed(const CaptureEvidence& evidence, std::vector<TimelineEvent> events);

// Marks the presses whose control its application told changed, and which way a switch turned.
std::vector<TimelineEvent> markChangedControls(const CaptureEvidence& evidence, std::vector<TimelineEvent> events);

// ---- What the passes share with the look-ups made while recording ----

// Whether two reads of a control stand for the same one: same role, same box.
bool sameBox(const UIElementInfo& a, const UIElementInfo& b);
bool sameControl(const UIElementInfo& a, const UIElementInfo& b);

// Whether the read at rest tells what a press at its spot touched: it began
// before the press, or it read the very window pressed.
bool restTellsPress(const RestRead& rest, double pressTime, std::uint32_t pressedWindow);

// Until when what the application tells after the press at `index` is the
// press's doing: the next press or key, at most three seconds on.
double effectsUntil(const std::vector<TimelineEvent>& events, std::size_t index);

// A name as two reads of it are compared: white space made one space,
// trimmed, and a name a toolkit gives twice over ("Pause Pause") given once.
std::string nameKey(const std::string& name);

} // namespace quorva
