#pragma once

// The timeline of one motion export (video, or a GIF of the recording): the
// stretch of recording played, the rate, the output size, the recorded
// pictures in time order, the pointer positions and the steps shown.

#include "model/Guide.h"
#include "model/NormalizedPoint.h"

#include <QSizeF>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorva {

struct RecordingData;

struct VideoExportOptions {
    enum class Size { small, standard, large };
    Size size = Size::standard;
    int framesPerSecond = 15;
    bool includeNarration = true;
    bool includeHighlights = false;
    std::optional<int> maxWidth;

    static int maxHeight(Size size);
    static int bitRate(Size size);
    // "720p", "900p", "1080p".
    static std::string rawValue(Size size);
    static std::optional<Size> sizeFromRawValue(const std::string& text);
};

// The failures of a video export, with the sentences a person reads.
class VideoExportError : public std::runtime_error {
public:
    enum class Kind { noFrames, failed, cancelled };
    static VideoExportError noFrames();
    static VideoExportError failed(const std::string& reason);
    static VideoExportError cancelled();
    Kind kind() const { return kind_; }

private:
    VideoExportError(Kind kind, const std::string& text) : std::runtime_error(text), kind_(kind) {}
    Kind kind_;
};

struct VideoPlan {
    struct Frame {
        double time = 0;
        std::filesystem::path url;
        std::int64_t recordIndex = 0; // the frame record's `index`, as steps name frames
    };
    struct PointerSample {
        double time = 0;
        NormalizedPoint point;
    };
    struct NumberedStep {
        int number = 0;
        Step step;
    };

    double start = 0;
    double end = 0;
    int fps = 15;
    std::int64_t frameCount = 1;
    int width = 2;
    int height = 2;
    QSizeF source;
    std::vector<Frame> frames;
    std::vector<PointerSample> pointer;
    std::vector<NumberedStep> steps;
    bool includeHighlights = false;

    // The position in `frames` (time order) of the frame record with this
    // index: the record itself when it is listed, else the last frame whose
    // record index is below it (0 when none is).
    std::size_t position(std::int64_t recordIndex) const;
};

namespace VideoExporter {
// Throws VideoExportError::noFrames when the recording has no frame records.
VideoPlan makePlan(const Guide& guide, const RecordingData& recording, const VideoExportOptions& options);
} // namespace VideoExporter

} // namespace quorva
