#include "export/ExportJobs.h"

#include "document/DocumentError.h"
#include "document/GuideDocument.h"
#include "document/PageWriters.h"
#include "export/ExportOutput.h"
#include "export/SharePage.h"
#include "export/VideoWriterJob.h"
#include "generation/RecordingData.h"
#include "model/AtomicFile.h"
#include "model/StoreError.h"
#include "model/UserDefaults.h"

#include <QMetaObject>
#include <QPointer>

#include <fstream>

namespace fs = std::filesystem;

namespace quorva {

std::string describeExportFailure(const std::exception& error)
{
    if (const auto* fsError = dynamic_cast<const fs::filesystem_error*>(&error)) {
        // "Couldn't write into the export folder (/home/a/Gone): No such file or directory."
        std::string lead = fsError->what();
        if (lead.rfind("filesystem error: ", 0) == 0)
            lead = lead.substr(18);
        if (const auto colon = lead.find(':'); colon != std::string::npos)
            lead = lead.substr(0, colon);
        std::string reason = fsError->code().message();
        if (!reason.empty())
            reason[0] = char(std::toupper(static_cast<unsigned char>(reason[0])));
        const std::string where = fsError->path1().empty() ? std::string() : " (" + fsError->path1().string() + ")";
        return lead + where + ": " + reason + ".";
    }
    return error.what();
}

MotionSettings MotionSettings::read(const UserDefaults& defaults)
{
    MotionSettings s;
    s.videoSize = VideoExportOptions::sizeFromRawValue(defaults.string("videoExportQuality").value_or("900p"))
                      .value_or(VideoExportOptions::Size::standard);
    s.videoNarration = defaults.boolValue("videoExportNarration").value_or(true);
    s.highlights = defaults.boolValue("motionExportHighlights").value_or(false);
    s.gifStyle = GIFExportOptions::styleFromSetting(defaults.string("gifExportStyle").value_or("Steps"));
    return s;
}

namespace {

void writeAll(const fs::path& file, const std::string& bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.flush();
    if (!out)
        throw ExportError("The file couldn't be written (is the disk full?).");
}

// Copies a finished file into a temporary file of the destination folder
// and links it to its free name.
fs::path place(const fs::path& finished, const fs::path& folder, const std::string& name, const std::string& ext)
{
    ExportOutput output(folder, name, ext);
    std::error_code error;
    fs::copy_file(finished, output.temporaryPath(), fs::copy_options::overwrite_existing, error);
    if (error)
        throw ExportError("The file couldn't be written: " + error.message() + ".");
    return output.commit();
}

} // namespace

fs::path writePDFOrImages(const std::vector<GuideDocument*>& documents, bool asImages, const std::string& name,
                          const fs::path& folder, const UserDefaults& defaults)
{
    for (GuideDocument* document : documents)
        if (document->isDirty())
            document->save(); // a failure here is logged by the document; the export goes on
    PrivateWorkFolder work;
    if (documents.size() == 1 && !asImages) {
        const fs::path pdf = work.path() / "guide.pdf";
        writeGuidePDF(*documents.front(), pdf, defaults);
        return place(pdf, folder, name, "pdf");
    }
    const fs::path pack = work.path() / "pack" / name;
    fs::create_directories(pack);
    if (documents.size() == 1) {
        const fs::path scratch = work.path() / "work";
        fs::create_directories(scratch);
        const ExportResult result = exportMarkdownFolder(*documents.front(), scratch, defaults);
        for (const auto& entry : fs::directory_iterator(result.path))
            fs::rename(entry.path(), pack / entry.path().filename());
    } else {
        for (std::size_t i = 0; i < documents.size(); ++i) {
            const std::string entry = safeFileName(documents[i]->guide().title);
            if (asImages) {
                const fs::path scratch = work.path() / ("work-" + std::to_string(i));
                fs::create_directories(scratch);
                const ExportResult result = exportMarkdownFolder(*documents[i], scratch, defaults);
                fs::rename(result.path, freeName(pack, entry, ""));
            } else {
                writeGuidePDF(*documents[i], freeName(pack, entry, "pdf"), defaults);
            }
        }
    }
    ExportOutput output(folder, name, "zip");
    zipFolder(pack, output.temporaryPath());
    return output.commit();
}

fs::path writeHTML(GuideDocument& document, const std::string& name, const fs::path& folder,
                   const UserDefaults& defaults)
{
    document.save();
    const std::string text = SharePage::make(document, defaults).html();
    ExportOutput output(folder, name, "html");
    writeAll(output.temporaryPath(), text);
    return output.commit();
}

GIFJobInput prepareGIF(GuideDocument& document, const MotionSettings& settings, const UserDefaults& defaults)
{
    document.save();
    GIFJobInput input;
    input.options.style = settings.gifStyle;
    input.options.includeHighlights = settings.highlights;
    input.guide = document.guide();
    input.directory = document.directory();
    input.stepCount = int(document.guide().steps.size());
    if (input.options.style == GIFExportOptions::Style::steps) {
        const auto rendered = renderStepImages(document, input.options.stepsWidth, false, false,
                                               settings.highlights, defaults);
        int number = 0;
        for (const RenderedStep& entry : rendered) {
            ++number;
            if (entry.image)
                input.pictures.push_back({*entry.image, number, entry.step.title});
        }
    }
    return input;
}

fs::path writeGIF(const GIFJobInput& input, const std::string& name, const fs::path& folder,
                  const ExportProgress& progress, const std::atomic<bool>* cancel)
{
    if (input.options.style == GIFExportOptions::Style::steps && input.pictures.empty())
        throw GIFExportError::nothingToShow();
    ExportOutput output(folder, name, "gif");
    if (input.options.style == GIFExportOptions::Style::recording) {
        const RecordingData recording = loadRecordingData(input.directory);
        GIFExporter::exportRecording(input.guide, recording, output.temporaryPath(), input.options, progress,
                                     cancel);
    } else {
        GIFExporter::exportSteps(input.pictures, input.stepCount, output.temporaryPath(), input.options, progress,
                                 cancel);
    }
    return output.commit();
}

VideoJobInput prepareVideo(GuideDocument& document, const MotionSettings& settings, bool hasAudio)
{
    document.save();
    VideoJobInput input;
    input.guide = document.guide();
    input.directory = document.directory();
    input.options.size = settings.videoSize;
    input.options.framesPerSecond = 15;
    input.options.includeNarration = settings.videoNarration && hasAudio;
    input.options.includeHighlights = settings.highlights;
    return input;
}

fs::path writeVideo(const VideoJobInput& input, const std::string& name, const fs::path& folder,
                    const ExportProgress& progress, const std::atomic<bool>* cancel, bool* narrationLeftOut)
{
    const RecordingData recording = loadRecordingData(input.directory);
    const VideoPlan plan = VideoExporter::makePlan(input.guide, recording, input.options);
    // The narration is used only when its file is there; else the video is silent.
    std::optional<fs::path> audio;
    if (input.options.includeNarration && recording.manifest.audioFile) {
        audio = recording.audioPath();
        std::error_code error;
        if (audio && !fs::is_regular_file(*audio, error))
            audio.reset();
    }
    ExportOutput output(folder, name, "mp4");
    VideoWriterJob job(plan, output.temporaryPath(), input.options.size, audio,
                       recording.manifest.audioStartOffset - plan.start, progress, cancel);
    job.run();
    fs::path file = output.commit();
    if (narrationLeftOut)
        *narrationLeftOut = input.options.includeNarration && !job.hasNarration();
    return file;
}

ExportJobRunner::ExportJobRunner(OpenDocument openDocument, UserDefaults& defaults, QObject* parent)
    : QObject(parent), openDocument_(std::move(openDocument)), defaults_(defaults)
{
}

ExportJobRunner::~ExportJobRunner()
{
    if (cancel_)
        cancel_->store(true);
    if (worker_.joinable())
        worker_.join();
}

void ExportJobRunner::cancel()
{
    if (cancel_)
        cancel_->store(true);
}

void ExportJobRunner::finish(Result result)
{
    if (worker_.joinable())
        worker_.join();
    running_ = false;
    auto done = std::move(done_);
    done_ = nullptr;
    if (done)
        done(std::move(result));
}

void ExportJobRunner::start(ExportFormat format, const std::vector<SessionSummary>& guides, const std::string& name,
                            const fs::path& folder, std::function<void(double)> progress,
                            std::function<void(Result)> done)
{
    if (running_) {
        if (done)
            done(Result{std::nullopt, "An export is already running.", false});
        return;
    }
    running_ = true;
    done_ = std::move(done);
    cancel_ = std::make_shared<std::atomic<bool>>(false);

    // Documents: the open one for its session (unsaved edits included),
    // else opened from its folder for this export.
    std::vector<std::unique_ptr<GuideDocument>> owned;
    std::vector<GuideDocument*> documents;
    try {
        for (const SessionSummary& summary : guides) {
            if (GuideDocument* open = openDocument_ ? openDocument_(summary.id) : nullptr) {
                documents.push_back(open);
            } else {
                owned.push_back(std::make_unique<GuideDocument>(summary.id, summary.directory));
                documents.push_back(owned.back().get());
            }
        }
        if (format == ExportFormat::gif || format == ExportFormat::video || format == ExportFormat::html) {
            if (documents.empty())
                throw ExportError("There is no guide to export.");
        }
        if (format == ExportFormat::html) {
            const fs::path file = writeHTML(*documents.front(), name, folder, defaults_);
            finish({file, {}, false});
            return;
        }
        if (format != ExportFormat::gif && format != ExportFormat::video) {
            const fs::path file = writePDFOrImages(documents, format != ExportFormat::pdf, name, folder, defaults_);
            finish({file, {}, false});
            return;
        }
        const MotionSettings settings = MotionSettings::read(defaults_);
        auto cancel = cancel_;
        QPointer<ExportJobRunner> self(this);
        auto post = [self](Result result) {
            QMetaObject::invokeMethod(
                self.data(), [self, result] { if (self) self->finish(result); }, Qt::QueuedConnection);
        };
        std::function<void()> work;
        if (format == ExportFormat::gif) {
            auto input = std::make_shared<GIFJobInput>(prepareGIF(*documents.front(), settings, defaults_));
            work = [input, name, folder, progress, cancel, post] {
                try {
                    post({writeGIF(*input, name, folder, progress, cancel.get()), {}, false});
                } catch (const GIFExportError& e) {
                    post({std::nullopt, e.what(), e.kind() == GIFExportError::Kind::cancelled});
                } catch (const std::exception& e) {
                    post({std::nullopt, describeExportFailure(e), false});
                }
            };
        } else {
            const bool hasAudio = !guides.empty() && guides.front().hasAudio;
            auto input = std::make_shared<VideoJobInput>(prepareVideo(*documents.front(), settings, hasAudio));
            work = [input, name, folder, progress, cancel, post] {
                try {
                    bool silent = false;
                    const fs::path file = writeVideo(*input, name, folder, progress, cancel.get(), &silent);
                    post({file, {}, false, silent});
                } catch (const VideoExportError& e) {
                    post({std::nullopt, e.what(), e.kind() == VideoExportError::Kind::cancelled});
                } catch (const std::exception& e) {
                    post({std::nullopt, describeExportFailure(e), false});
                }
            };
        }
        worker_ = std::thread(std::move(work));
    } catch (const std::exception& e) {
        finish({std::nullopt, describeExportFailure(e), false});
    }
}

} // namespace quorva
