#include "editor/SensitiveScan.h"

#include "document/GuideDocument.h"
#include "editor/StepEdits.h"
#include "generation/FramePicture.h"
#include "generation/RecordingData.h"
#include "generation/SensitiveMasking.h"
#include "generation/TextRecognizer.h"
#include "model/Logger.h"

#include <set>

namespace quorva {

QString hiddenAreaLabel(const std::optional<std::string>& autoHidden)
{
    if (!autoHidden)
        return QStringLiteral("Area you hid");
    if (*autoHidden == "password")
        return QStringLiteral("Password");
    if (*autoHidden == "email")
        return QStringLiteral("Email address");
    if (*autoHidden == "username")
        return QStringLiteral("Username");
    if (*autoHidden == "text")
        return QStringLiteral("Matching text");
    return QStringLiteral("Sensitive text");
}

std::size_t hiddenAreaCount(const Step& step)
{
    std::size_t count = 0;
    for (const auto& drawing : step.userAnnotations)
        count += drawing.kind == UserAnnotation::Kind::redact;
    return count;
}

QStringList hiddenAreaList(const Step& step)
{
    QStringList order;
    std::map<QString, int> counts;
    for (const auto& drawing : step.userAnnotations) {
        if (drawing.kind != UserAnnotation::Kind::redact)
            continue;
        const QString label = hiddenAreaLabel(drawing.autoHidden);
        if (counts[label]++ == 0)
            order << label;
    }
    QStringList items;
    for (const auto& label : order) {
        QString item = label;
        if (counts[label] > 1)
            item += QString::fromUtf8(" \u00D7%1").arg(counts[label]);
        if (label != "Area you hid")
            item += QString::fromUtf8(" \u00B7 hidden by Quorva");
        items << item;
    }
    return items;
}

ScanResult scanStepForSensitiveInfo(const std::filesystem::path& folder, const Step& step)
{
    ScanResult result;
    result.frameIndex = step.frameIndex;
    if (step.imageFile)
        return result; // uploaded pictures are not searched
    try {
        const RecordingData recording = loadRecordingData(folder);
        // Searched only when the frame really can be read and the recogniser
        // runs; otherwise the step gets no all-clear.
        if (!loadFramePicture(recording, step.frameIndex) || !TextRecognizer::forThisThread())
            return result;
        std::vector<Step> steps{step};
        std::set<Uuid> before;
        for (const auto& drawing : step.userAnnotations)
            before.insert(drawing.id);
        maskSensitiveFields(steps, {}, recording, true, false);
        for (const auto& drawing : steps.front().userAnnotations)
            if (drawing.kind == UserAnnotation::Kind::redact && !before.contains(drawing.id))
                result.drawings.push_back(drawing);
        result.outcome = result.drawings.empty() ? ScanResult::Outcome::nothingFound : ScanResult::Outcome::found;
    } catch (const std::exception& error) {
        Logger("Editor").error("The screenshot could not be checked for sign-in details: {}", error.what());
    }
    return result;
}

bool applyScanResult(GuideDocument& document, QUndoStack* undoStack, const Uuid& stepID, const ScanResult& result)
{
    if (result.drawings.empty())
        return false;
    const auto index = document.stepIndex(stepID);
    if (!index)
        return false;
    const Step& live = document.guide().steps[*index];
    if (live.imageFile || live.frameIndex != result.frameIndex)
        return false;
    return stepedit::edit(document, undoStack, stepID, stepedit::kHideSensitiveInfo, [&](Step& step) {
        step.userAnnotations.insert(step.userAnnotations.end(), result.drawings.begin(), result.drawings.end());
        step.showRedactions = true;
    });
}

} // namespace quorva
