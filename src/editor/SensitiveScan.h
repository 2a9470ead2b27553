#pragma once

// "Find & hide": the list of a step's hidden areas, and the scan of its
// screenshot for sign-in details off the interface thread.

#include "model/Step.h"

#include <QString>
#include <QStringList>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class QUndoStack;

namespace quorva {

class GuideDocument;

// "Password", "Email address", "Username", "Matching text", "Sensitive text"
// or, for an area the user drew, "Area you hid".
QString hiddenAreaLabel(const std::optional<std::string>& autoHidden);
// One item per label in order of first appearance: "Email address ×2 ·
// hidden by Quorva", "Area you hid ×3".
QStringList hiddenAreaList(const Step& step);
std::size_t hiddenAreaCount(const Step& step);

struct ScanResult {
    enum class Outcome {
        found,         // `drawings` holds the new hide drawings
        nothingFound,  // the picture was read and searched: nothing there
        couldNotCheck, // the recording, its frame or the text recogniser was not available
    };
    Outcome outcome = Outcome::couldNotCheck;
    std::vector<UserAnnotation> drawings;
    std::int64_t frameIndex = 0; // the frame that was scanned
};

inline const QString kNothingSensitiveNote = QStringLiteral(
    "Nothing sensitive found on this screenshot. Use the Hide tool to cover anything yourself.");
inline const QString kCouldNotCheckNote = QStringLiteral(
    "Couldn't check this screenshot. Use the Hide tool to cover anything yourself.");
inline const QString kUploadNotCheckedNote = QStringLiteral(
    "Couldn't check this screenshot: only recorded frames are searched. Use the Hide tool to cover anything "
    "yourself.");

// Loads the recording and searches the step's frame (force on, whatever the
// privacy setting). Slow: call it off the interface thread.
ScanResult scanStepForSensitiveInfo(const std::filesystem::path& folder, const Step& step);

// Adds the found drawings to the live step and turns its hiding on, as one
// "Hide Sensitive Info" undo step — only when the step still shows the
// scanned frame. Gives whether the guide changed.
bool applyScanResult(GuideDocument& document, QUndoStack* undoStack, const Uuid& stepID, const ScanResult& result);

} // namespace quorva
