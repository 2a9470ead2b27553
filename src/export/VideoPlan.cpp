#include "export/VideoPlan.h"

#include "document/RenderGeometry.h"
#include "generation/RecordingData.h"

#include <algorithm>
#include <cmath>

namespace quorva {

int VideoExportOptions::maxHeight(Size size)
{
    switch (size) {
    case Size::small: return 720;
    case Size::standard: return 900;
    case Size::large: return 1080;
    }
    return 900;
}

int VideoExportOptions::bitRate(Size size)
{
    switch (size) {
    case Size::small: return 1'600'000;
    case Size::standard: return 2'200'000;
    case Size::large: return 3'200'000;
    }
    return 2'200'000;
}

std::string VideoExportOptions::rawValue(Size size)
{
    switch (size) {
    case Size::small: return "720p";
    case Size::standard: return "900p";
    case Size::large: return "1080p";
    }
    return "900p";
}

std::optional<VideoExportOptions::Size> VideoExportOptions::sizeFromRawValue(const std::string& text)
{
    for (Size size : {Size::small, Size::standard, Size::large})
        if (rawValue(size) == text)
            return size;
    return std::nullopt;
}

VideoExportError VideoExportError::noFrames()
{
    return {Kind::noFrames, "This recording has no screen frames to make a video from."};
}

VideoExportError VideoExportError::failed(const std::string& reason)
{
    return {Kind::failed, "The video couldn't be written: " + reason};
}

VideoExportError VideoExportError::cancelled()
{
    return {Kind::cancelled, "The export was cancelled."};
}

std::size_t VideoPlan::position(std::int64_t recordIndex) const
{
    std::size_t best = 0;
    std::int64_t bestIndex = INT64_MIN;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const std::int64_t index = frames[i].recordIndex;
        if (index == recordIndex)
            return i;
        if (index < recordIndex && index > bestIndex) {
            best = i;
            bestIndex = index;
        }
    }
    return best;
}

namespace VideoExporter {

VideoPlan makePlan(const Guide& guide, const RecordingData& recording, const VideoExportOptions& options)
{
    const RecordingManifest& manifest = recording.manifest;
    VideoPlan plan;
    std::vector<FrameRecord> records = manifest.frames;
    std::stable_sort(records.begin(), records.end(),
                     [](const FrameRecord& a, const FrameRecord& b) { return a.time < b.time; });
    for (const FrameRecord& record : records) {
        // A stored path that would leave the folder names no picture; the
        // renderer then keeps the previous one on screen.
        const auto path = record.resolvedIn(recording.directory);
        plan.frames.push_back({record.time, path.value_or(std::filesystem::path()), record.index});
    }
    if (plan.frames.empty())
        throw VideoExportError::noFrames();

    plan.start = std::max(0.0, plan.frames.front().time);
    plan.end = std::max(manifest.duration - 0.3, plan.start + 1);
    plan.fps = std::max(1, options.framesPerSecond);
    plan.frameCount = std::max<std::int64_t>(1, std::int64_t(std::floor(plan.fps * (plan.end - plan.start))));

    const double pw = double(manifest.display.pixelWidth);
    const double ph = double(manifest.display.pixelHeight);
    plan.source = QSizeF(pw, ph);
    double g = 1;
    if (!options.maxWidth) {
        g = std::min(ph, double(VideoExportOptions::maxHeight(options.size))) / std::max(1.0, ph);
    } else if (pw > 1) {
        g = std::min(1.0, double(*options.maxWidth) / pw);
    } else {
        g = std::min(1.0, double(*options.maxWidth));
    }
    using ScreenshotRenderer::roundHalfAway;
    plan.width = std::max(2, int(2 * roundHalfAway(pw * g / 2)));
    plan.height = std::max(2, int(2 * roundHalfAway(ph * g / 2)));

    std::vector<VideoPlan::PointerSample> samples;
    for (const TimelineEvent& event : recording.events) {
        using K = TimelineEvent::Kind;
        if (event.kind != K::move && event.kind != K::drag && event.kind != K::down && event.kind != K::up &&
            event.kind != K::scroll)
            continue;
        const double x = event.location.x;
        const double y = event.location.y;
        if (!(x >= 0 && x <= 1 && y >= 0 && y <= 1))
            continue;
        samples.push_back({event.time, event.location});
    }
    std::stable_sort(samples.begin(), samples.end(),
                     [](const VideoPlan::PointerSample& a, const VideoPlan::PointerSample& b) {
                         return a.time < b.time;
                     });
    plan.pointer = std::move(samples);

    for (std::size_t i = 0; i < guide.steps.size(); ++i) {
        const Step& step = guide.steps[i];
        if (step.imageFile || step.kind == StepKind::result)
            continue;
        plan.steps.push_back({int(i) + 1, step});
    }
    plan.includeHighlights = options.includeHighlights;
    return plan;
}

} // namespace VideoExporter

} // namespace quorva
