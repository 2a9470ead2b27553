#include "editor/FrameChoice.h"

#include "document/GuideDocument.h"

#include <algorithm>
#include <cmath>

namespace quorva {

double frameTime(const RecordingManifest& manifest, std::int64_t index)
{
    for (const auto& frame : manifest.frames)
        if (frame.index == index)
            return frame.time;
    return 0;
}

std::optional<std::int64_t> clickFrame(const RecordingManifest& manifest, const std::vector<std::int64_t>& offered,
                                       double stepTime)
{
    if (offered.empty())
        return std::nullopt;
    std::optional<std::int64_t> best;
    double bestDistance = 0;
    for (const auto index : offered) {
        const double distance = std::abs(frameTime(manifest, index) - stepTime);
        if (!best || distance < bestDistance) {
            best = index;
            bestDistance = distance;
        }
    }
    return best;
}

QString frameSecondsLabel(double seconds)
{
    return QString::asprintf("%.1fs", seconds);
}

std::map<std::int64_t, int> stepNumbersByFrame(const Guide& guide)
{
    std::map<std::int64_t, int> numbers;
    int number = 0;
    for (const auto& step : guide.steps) {
        ++number;
        if (step.imageFile)
            continue;
        numbers.emplace(step.frameIndex, number);
    }
    return numbers;
}

void togglePicked(std::vector<std::int64_t>& picked, std::int64_t index)
{
    if (std::find(picked.begin(), picked.end(), index) != picked.end())
        std::erase(picked, index);
    else
        picked.push_back(index);
}

std::optional<int> pickedOrder(const RecordingManifest& manifest, const std::vector<std::int64_t>& picked,
                               std::int64_t index)
{
    if (std::find(picked.begin(), picked.end(), index) == picked.end())
        return std::nullopt;
    std::vector<std::int64_t> sorted = picked;
    std::stable_sort(sorted.begin(), sorted.end(), [&](std::int64_t a, std::int64_t b) {
        return frameTime(manifest, a) < frameTime(manifest, b);
    });
    return int(std::find(sorted.begin(), sorted.end(), index) - sorted.begin());
}

QString pickerStatus(std::size_t count)
{
    if (count == 0)
        return QStringLiteral("Select one or more frames.");
    return QString::fromUtf8("%1 %2 selected \u00B7 placed between the steps around them")
        .arg(count)
        .arg(count == 1 ? "frame" : "frames");
}

QString pickerAddTitle(std::size_t count)
{
    if (count == 0)
        return QStringLiteral("Add steps");
    return QString("Add %1 %2").arg(count).arg(count == 1 ? "step" : "steps");
}

void addPickedFrames(GuideDocument& document, QUndoStack* undoStack, const std::vector<std::int64_t>& picked)
{
    const auto used = stepNumbersByFrame(document.guide());
    std::vector<std::int64_t> fresh;
    for (const auto index : picked)
        if (!used.contains(index) && std::find(fresh.begin(), fresh.end(), index) == fresh.end())
            fresh.push_back(index);
    if (!fresh.empty())
        document.addSteps(fresh, undoStack);
}

} // namespace quorva
