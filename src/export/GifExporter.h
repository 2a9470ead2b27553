#pragma once

// The GIF export in its two styles: one captioned picture per step, or the
// recording itself (like the video, smaller and silent, with runs of equal
// frames merged into one longer GIF frame).

#include "export/VideoPlan.h"

#include <QImage>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace quorva {

struct RecordingData;

struct GIFExportOptions {
    enum class Style { steps, recording };
    Style style = Style::steps;
    int stepsWidth = 800;
    int recordingWidth = 640;
    double secondsPerStep = 2.5;
    int framesPerSecond = 10;
    bool includeHighlights = false;

    // Only "Recording", exactly, is the recording style.
    static Style styleFromSetting(const std::string& text);
};

class GIFExportError : public std::runtime_error {
public:
    enum class Kind { nothingToShow, failed, cancelled };
    static GIFExportError nothingToShow();
    static GIFExportError failed();
    static GIFExportError cancelled();
    static GIFExportError unreadable();
    Kind kind() const { return kind_; }

private:
    GIFExportError(Kind kind, const std::string& text) : std::runtime_error(text), kind_(kind) {}
    Kind kind_;
};

// Fractions from 0 to 1; may be called from any thread.
using ExportProgress = std::function<void(double)>;

namespace GIFExporter {

struct Picture {
    QImage image;
    int number = 0;
    std::string title;
};

// Writes the steps GIF to `file`. Throws GIFExportError (cancelled when
// `cancel` turns true between frames).
void exportSteps(const std::vector<Picture>& pictures, int stepCount, const std::filesystem::path& file,
                 const GIFExportOptions& options, const ExportProgress& progress,
                 const std::atomic<bool>* cancel = nullptr);

// Writes the recording GIF to `file`; the plan is made here from the loaded
// recording. Throws VideoExportError::noFrames or GIFExportError.
void exportRecording(const Guide& guide, const RecordingData& recording, const std::filesystem::path& file,
                     const GIFExportOptions& options, const ExportProgress& progress,
                     const std::atomic<bool>* cancel = nullptr);

// One steps-style frame of W × (H + B) pixels.
QImage composeStepFrame(const QImage& picture, int number, const std::string& title, int stepCount, int W,
                        double s, int H, int B);

// Runs of consecutive equal hashes as (first index, length).
std::vector<std::pair<std::int64_t, std::int64_t>> frameRuns(const std::vector<std::uint64_t>& hashes);

} // namespace GIFExporter

} // namespace quorva
