#pragma once

// What the add-step menu does to the open guide, without the menu.

#include <QString>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class QUndoStack;

namespace quorva {

class GuideDocument;

namespace addstep {

// Appends the result step (how the recording ended) as one undo step named
// "Add Result"; nothing when the guide already has one or there is no frame.
void addResultStep(GuideDocument& document, QUndoStack* undoStack);

// Copies the pictures into the guide, one step each, as one undo step. Gives
// the alert text when a file is not a picture or cannot be copied; the guide
// is then unchanged.
std::optional<std::string> uploadImages(GuideDocument& document, const std::vector<std::filesystem::path>& files,
                                        QUndoStack* undoStack);

} // namespace addstep
} // namespace quorva
