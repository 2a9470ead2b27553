#pragma once

// Writes one MP4 file from a video plan with FFmpeg's libraries: every
// output frame drawn by the frame renderer, encoded as H.264 (High profile,
// libx264), the narration re-encoded as AAC and placed on the video's time
// line, the index at the front of the file for quick start.

#include "export/VideoPlan.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>

#include <QImage>

namespace quorva {

class VideoWriterJob {
public:
    // `audio`: the narration file, or none for a silent video. `audioOffset`
    // is added to every narration time. Nothing is opened yet.
    VideoWriterJob(VideoPlan plan, std::filesystem::path output, VideoExportOptions::Size size,
                   std::optional<std::filesystem::path> audio, double audioOffset,
                   std::function<void(double)> progress, const std::atomic<bool>* cancel = nullptr);

    // Encodes the whole file. Throws VideoExportError: failed (with the
    // reason) when anything cannot be set up, encoded or written, or when
    // fewer frames than planned were written; cancelled when `cancel` turns
    // true. A narration that cannot be opened, has no sound track or is not
    // taken by the writer leaves the video silent (see hasNarration). A failed run may
    // leave a partial file at the output path: the caller removes it.
    void run();

    // Draws frame n into a picture of the plan's size instead of the frame
    // renderer (the benchmark feeds frames it rendered before). Called from
    // two threads at once.
    using FrameSource = std::function<void(std::int64_t n, QImage& canvas)>;
    void setFrameSource(FrameSource source) { frameSource_ = std::move(source); }

    // Frames written by the last run.
    std::int64_t framesWritten() const { return framesWritten_; }
    // Whether the last run's file carries narration.
    bool hasNarration() const { return hasNarration_; }

    // The x264 settings used, also by the benchmark's command-line run.
    static constexpr const char* kPreset = "veryfast";

private:
    VideoPlan plan_;
    std::filesystem::path output_;
    VideoExportOptions::Size size_;
    std::optional<std::filesystem::path> audio_;
    double audioOffset_;
    std::function<void(double)> progress_;
    const std::atomic<bool>* cancel_;
    FrameSource frameSource_;
    std::int64_t framesWritten_ = 0;
    bool hasNarration_ = false;
};

} // namespace quorva
