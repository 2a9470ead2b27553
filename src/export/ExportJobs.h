#pragma once

// The export jobs: one guide or several written as one file of the chosen
// format into a folder, under a free name that never replaces anything.
// Every job runs on a worker thread with progress and a cancel flag; the
// interface thread only saves the open guide and takes a copy of it for the
// worker, so the window keeps repainting while the steps are drawn.

#include "export/ExportFormat.h"
#include "export/GifExporter.h"
#include "export/VideoPlan.h"
#include "model/Guide.h"
#include "model/SessionStore.h"

#include <QObject>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quorva {

class GuideDocument;
class UserDefaults;

// A failure of an export, with the sentence a person reads.
class ExportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The sentence for any failure of an export.
std::string describeExportFailure(const std::exception& error);

// Settings the motion exports read.
struct MotionSettings {
    VideoExportOptions::Size videoSize = VideoExportOptions::Size::standard;
    bool videoNarration = true;
    bool highlights = false;
    GIFExportOptions::Style gifStyle = GIFExportOptions::Style::steps;
    static MotionSettings read(const UserDefaults& defaults);
};

// --- The jobs, each complete on its own (used by the run and the tests) ---

// PDF of one guide, else a zip of a pack folder named `name` holding one PDF
// (or one pictures folder) per guide; pictures of one guide go directly in
// the pack. Work happens in a private temporary folder that is always
// removed. Reports the steps drawn as a fraction of all to `progress`; once
// `cancel` holds, throws RenderCancelled and leaves no file. Throws.
std::filesystem::path writePDFOrImages(const std::vector<GuideDocument*>& documents, bool asImages,
                                       const std::string& name, const std::filesystem::path& folder,
                                       const UserDefaults& defaults, const ExportProgress& progress = {},
                                       const std::atomic<bool>* cancel = nullptr);

// The single-file HTML page of the guide; progress and cancel as above. Throws.
std::filesystem::path writeHTML(GuideDocument& document, const std::string& name,
                                const std::filesystem::path& folder, const UserDefaults& defaults,
                                const ExportProgress& progress = {}, const std::atomic<bool>* cancel = nullptr);

// What the GIF job needs, taken from the open guide on the interface thread.
struct GIFJobInput {
    GIFExportOptions options;
    std::vector<GIFExporter::Picture> pictures; // steps style
    int stepCount = 0;
    Guide guide;                                // recording style
    std::filesystem::path directory;
};
GIFJobInput prepareGIF(GuideDocument& document, const MotionSettings& settings, const UserDefaults& defaults);
// Encodes into a temporary file in `folder` and names it only when complete.
std::filesystem::path writeGIF(const GIFJobInput& input, const std::string& name,
                               const std::filesystem::path& folder, const ExportProgress& progress,
                               const std::atomic<bool>* cancel);

struct VideoJobInput {
    Guide guide;
    std::filesystem::path directory;
    VideoExportOptions options;
};
VideoJobInput prepareVideo(GuideDocument& document, const MotionSettings& settings, bool hasAudio);
// Narration asked for whose file is missing or can't be used leaves the
// video silent; `narrationLeftOut` then turns true.
std::filesystem::path writeVideo(const VideoJobInput& input, const std::string& name,
                                 const std::filesystem::path& folder, const ExportProgress& progress,
                                 const std::atomic<bool>* cancel, bool* narrationLeftOut = nullptr);

// Runs one export of the chosen guides: the open guide is saved and copied
// at once, then everything is drawn and written on a worker thread. The
// answer comes back on the interface thread through `done` (a path, or the
// failure's sentence, or cancelled).
class ExportJobRunner : public QObject {
    Q_OBJECT
public:
    struct Result {
        std::optional<std::filesystem::path> file;
        std::string error;
        bool cancelled = false;
        // A video written without the narration that was asked for.
        bool narrationLeftOut = false;
    };
    // Finds the open document of a session (to export unsaved edits), or null.
    using OpenDocument = std::function<GuideDocument*(const Uuid&)>;

    ExportJobRunner(OpenDocument openDocument, UserDefaults& defaults, QObject* parent = nullptr);
    ~ExportJobRunner() override;

    void start(ExportFormat format, const std::vector<SessionSummary>& guides, const std::string& name,
               const std::filesystem::path& folder, std::function<void(double)> progress,
               std::function<void(Result)> done);
    // Stops a running export within a step or a frame; its partial file goes.
    void cancel();
    bool isRunning() const { return running_; }

    // The thread the last export's work ran on (for checks).
    std::thread::id workerThread() const { return workerThread_; }

private:
    void finish(Result result);

    OpenDocument openDocument_;
    UserDefaults& defaults_;
    std::thread worker_;
    std::shared_ptr<std::atomic<bool>> cancel_;
    std::function<void(Result)> done_;
    bool running_ = false;
    // The guides the worker reads: copies of the open ones, and those opened
    // for this export. Made and destroyed on the interface thread.
    std::vector<std::unique_ptr<GuideDocument>> documents_;
    std::thread::id workerThread_;
};

} // namespace quorva
