#pragma once

// The rules of the frame dialog (another recorded frame for a step) and the
// frame picker (recorded frames added as steps).

#include "model/Guide.h"
#include "model/RecordingManifest.h"

#include <QString>

#include <map>
#include <optional>
#include <vector>

class QUndoStack;

namespace quorva {

class GuideDocument;

// The time of a frame index; 0 outside the recording.
double frameTime(const RecordingManifest& manifest, std::int64_t index);
// The offered frame recorded closest to `stepTime`; ties keep the lower index.
std::optional<std::int64_t> clickFrame(const RecordingManifest& manifest, const std::vector<std::int64_t>& offered,
                                       double stepTime);
// "3.2s"
QString frameSecondsLabel(double seconds);

// Frame index → the lowest number of a step showing it (uploads skipped but counted).
std::map<std::int64_t, int> stepNumbersByFrame(const Guide& guide);
// Adds `index` at the end, or removes it.
void togglePicked(std::vector<std::int64_t>& picked, std::int64_t index);
// The 0-based place of a picked frame among the picked ones in recording order.
std::optional<int> pickedOrder(const RecordingManifest& manifest, const std::vector<std::int64_t>& picked,
                               std::int64_t index);
QString pickerStatus(std::size_t count);
QString pickerAddTitle(std::size_t count);
// Adds the picked frames that are not steps by now ("Add Step"/"Add Steps");
// a frame that became a step while the picker was open is not added again.
void addPickedFrames(GuideDocument& document, QUndoStack* undoStack, const std::vector<std::int64_t>& picked);

} // namespace quorva
