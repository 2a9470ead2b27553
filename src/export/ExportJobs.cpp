#include "export/ExportJobs.h"

#include "document/DocumentError.h"
#include "document/GuideDocument.h"
#include "document/PageWriters.h"
#include "document/RenderFonts.h"
#include "export/ExportOutput.h"
#include "export/SharePage.h"
#include "export/VideoWriterJob.h"
#include "generation/RecordingData.h"
#include "model/AtomicFile.h"
#include "model/WriteFailure.h"
#include "model/PrivateFiles.h"
#include "model/StoreError.h"
#include "model/UserDefaults.h"

#include <QMetaObject>
#include <QPointer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <fstream>

namespace fs = std::filesystem;

namespace quorva {

std::string describeExportFailure(const std::exception& error)
{
    // The file meant and the system's reason, where the failure has them.
    std::optional<int> number;
    std::optional<fs::path> target;
    if (const auto* document = dynamic_cast<const DocumentError*>(&error)) {
        number = document->errorNumber();
        target = document->target();
    } else if (const auto* write = dynamic_cast<const WriteError*>(&error)) {
        number = write->errorNumber();
        target = write->target();
    } else if (const auto* fsError = dynamic_cast<const fs::filesystem_error*>(&error)) {
        number = fsError->code().value();
        if (!fsError->path1().empty())
            target = fsError->path1();
    }
    if (number && target) {
        // A failure inside the private work folder names that folder's disk,
        // never a file of the work folder.
        const fs::path root = workFoldersRoot();
        const auto relative = target->lexically_normal().lexically_relative(root.lexically_normal());
        if (!relative.empty() && *relative.begin() != "..") {
            if (*number == ENOSPC || *number == EDQUOT)
                return "The disk is full: there is no space left on " + diskName(root)
                       + " for the files an export is prepared in (" + root.string()
                       + "). Free some space on it, then export again.";
            return "The export couldn't be prepared in Quorva's work folder " + root.string() + ": "
                   + std::string(std::strerror(*number)) + ".";
        }
        if (dynamic_cast<const fs::filesystem_error*>(&error))
            return describeWriteFailure(error, *target);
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

// Writes the bytes of an export into its temporary file (an ExportOutput's,
// named only once complete); `meant` is the file the person asked for.
// Throws WriteError.
void writeAll(const fs::path& file, const std::string& bytes, const fs::path& meant)
{
    const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
    const auto fail = [&] {
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        throw WriteError(std::system_error(error, std::generic_category(), "write"), meant);
    };
    if (fd < 0)
        fail();
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail();
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0)
        fail();
    ::close(fd);
}

// Copies a finished file into a temporary file of the destination folder
// and links it to its free name.
fs::path place(const fs::path& finished, const fs::path& folder, const std::string& name, const std::string& ext)
{
    ExportOutput output(folder, name, ext);
    std::error_code error;
    fs::copy_file(finished, output.temporaryPath(), fs::copy_options::overwrite_existing, error);
    if (error)
        throw WriteError(fs::filesystem_error("copy", output.temporaryPath(), error), output.meantPath());
    return output.commit();
}

} // namespace

fs::path writePDFOrImages(const std::vector<GuideDocument*>& documents, bool asImages, const std::string& name,
                          const fs::path& folder, const UserDefaults& defaults, const ExportProgress& progress,
                          const std::atomic<bool>* cancel)
{
    requirePlainFileName(name);
    for (GuideDocument* document : documents)
        if (document->isDirty())
            document->save(); // a failure here is logged by the document; the export goes on
    // The steps drawn of all guides, as one fraction.
    std::size_t current = 0;
    const auto watched = [&](std::size_t index) {
        current = index;
        return RenderWatch(
            [&progress, &current, count = documents.size()](std::size_t done, std::size_t total) {
                if (progress && total > 0)
                    progress((double(current) + double(done) / double(total)) / double(std::max<std::size_t>(count, 1)));
            },
            cancel);
    };
    const auto checkCancel = [cancel] {
        if (cancel && cancel->load())
            throw RenderCancelled();
    };
    PrivateWorkFolder work;
    if (documents.size() == 1 && !asImages) {
        const fs::path pdf = work.path() / "guide.pdf";
        {
            const RenderWatch watch = watched(0);
            writeGuidePDF(*documents.front(), pdf, defaults);
        }
        checkCancel();
        return place(pdf, folder, name, "pdf");
    }
    const fs::path pack = work.path() / "pack" / name;
    createPrivateFolders(pack);
    if (documents.size() == 1) {
        const fs::path scratch = work.path() / "work";
        createPrivateFolders(scratch);
        const RenderWatch watch = watched(0);
        const ExportResult result = exportMarkdownFolder(*documents.front(), scratch, defaults);
        for (const auto& entry : fs::directory_iterator(result.path))
            fs::rename(entry.path(), pack / entry.path().filename());
    } else {
        for (std::size_t i = 0; i < documents.size(); ++i) {
            const std::string entry = safeFileName(documents[i]->guide().title);
            const RenderWatch watch = watched(i);
            if (asImages) {
                const fs::path scratch = work.path() / ("work-" + std::to_string(i));
                createPrivateFolders(scratch);
                const ExportResult result = exportMarkdownFolder(*documents[i], scratch, defaults);
                fs::rename(result.path, freeName(pack, entry, ""));
            } else {
                writeGuidePDF(*documents[i], freeName(pack, entry, "pdf"), defaults);
            }
        }
    }
    checkCancel();
    ExportOutput output(folder, name, "zip");
    try {
        zipFolder(pack, output.temporaryPath());
    } catch (const std::exception& error) {
        if (errorNumberOf(error))
            throw WriteError(error, output.meantPath());
        if (output.diskFull())
            throw WriteError(std::system_error(ENOSPC, std::generic_category()), output.meantPath());
        throw;
    }
    checkCancel(); // the temporary file goes with `output`
    return output.commit();
}

fs::path writeHTML(GuideDocument& document, const std::string& name, const fs::path& folder,
                   const UserDefaults& defaults, const ExportProgress& progress, const std::atomic<bool>* cancel)
{
    requirePlainFileName(name);
    document.save();
    std::string text;
    {
        const RenderWatch watch(
            [&progress](std::size_t done, std::size_t total) {
                if (progress && total > 0)
                    progress(double(done) / double(total));
            },
            cancel);
        text = SharePage::make(document, defaults).html();
    }
    if (cancel && cancel->load())
        throw RenderCancelled();
    ExportOutput output(folder, name, "html");
    writeAll(output.temporaryPath(), text, output.meantPath());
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
    try {
        if (input.options.style == GIFExportOptions::Style::recording) {
            const RecordingData recording = loadRecordingData(input.directory);
            GIFExporter::exportRecording(input.guide, recording, output.temporaryPath(), input.options, progress,
                                         cancel);
        } else {
            GIFExporter::exportSteps(input.pictures, input.stepCount, output.temporaryPath(), input.options,
                                     progress, cancel);
        }
    } catch (const GIFExportError& error) {
        // The encoder says only that it failed: a full disk is named.
        if (error.kind() == GIFExportError::Kind::failed && output.diskFull())
            throw WriteError(std::system_error(ENOSPC, std::generic_category()), output.meantPath());
        throw;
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
    try {
        job.run();
    } catch (const VideoExportError& error) {
        if (error.kind() == VideoExportError::Kind::failed && output.diskFull())
            throw WriteError(std::system_error(ENOSPC, std::generic_category()), output.meantPath());
        throw;
    }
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
    documents_.clear();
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

    // Documents: a copy of the open one for its session (unsaved edits
    // included; the open one is saved first), else opened from its folder.
    // The worker reads only these; the interface thread never waits for it.
    documents_.clear();
    std::vector<GuideDocument*> documents;
    try {
        for (const SessionSummary& summary : guides) {
            if (GuideDocument* open = openDocument_ ? openDocument_(summary.id) : nullptr) {
                if (open->isDirty())
                    open->save(); // a failure here is logged by the document; the export goes on
                documents_.push_back(std::make_unique<GuideDocument>(open->sessionID(), open->directory()));
                documents_.back()->setGuide(open->guide());
            } else {
                documents_.push_back(std::make_unique<GuideDocument>(summary.id, summary.directory));
            }
            documents.push_back(documents_.back().get());
        }
        if (format == ExportFormat::gif || format == ExportFormat::video || format == ExportFormat::html) {
            if (documents.empty())
                throw ExportError("There is no guide to export.");
        }
        renderfonts::ensureLoaded(); // on this thread, before any drawing
        const MotionSettings settings = MotionSettings::read(defaults_);
        auto cancel = cancel_;
        QPointer<ExportJobRunner> self(this);
        auto post = [self](Result result) {
            QMetaObject::invokeMethod(
                self.data(), [self, result] { if (self) self->finish(result); }, Qt::QueuedConnection);
        };
        // Failures as the run reports them; a cancelled drawing is no failure.
        auto guarded = [post](std::function<Result()> job) {
            try {
                post(job());
            } catch (const RenderCancelled&) {
                post({std::nullopt, {}, true});
            } catch (const GIFExportError& e) {
                post({std::nullopt, e.what(), e.kind() == GIFExportError::Kind::cancelled});
            } catch (const VideoExportError& e) {
                post({std::nullopt, e.what(), e.kind() == VideoExportError::Kind::cancelled});
            } catch (const std::exception& e) {
                post({std::nullopt, describeExportFailure(e), false});
            }
        };
        const UserDefaults* defaults = &defaults_;
        std::function<void()> work;
        if (format == ExportFormat::html) {
            GuideDocument* document = documents.front();
            work = [guarded, document, name, folder, progress, cancel, defaults] {
                guarded([&]() -> Result {
                    return {writeHTML(*document, name, folder, *defaults, progress, cancel.get()), {}, false};
                });
            };
        } else if (format != ExportFormat::gif && format != ExportFormat::video) {
            const bool asImages = format != ExportFormat::pdf;
            work = [guarded, documents, asImages, name, folder, progress, cancel, defaults] {
                guarded([&]() -> Result {
                    return {writePDFOrImages(documents, asImages, name, folder, *defaults, progress, cancel.get()),
                            {},
                            false};
                });
            };
        } else if (format == ExportFormat::gif) {
            // The steps are drawn first (the first part of the progress), then encoded.
            GuideDocument* document = documents.front();
            work = [guarded, document, settings, name, folder, progress, cancel, defaults] {
                guarded([&]() -> Result {
                    constexpr double kDrawing = 0.3;
                    GIFJobInput input;
                    {
                        const RenderWatch watch(
                            [&progress](std::size_t done, std::size_t total) {
                                if (progress && total > 0)
                                    progress(kDrawing * double(done) / double(total));
                            },
                            cancel.get());
                        input = prepareGIF(*document, settings, *defaults);
                    }
                    const bool drawn = input.options.style == GIFExportOptions::Style::steps;
                    const ExportProgress encoding = [&progress, drawn](double fraction) {
                        if (progress)
                            progress(drawn ? kDrawing + (1 - kDrawing) * fraction : fraction);
                    };
                    return {writeGIF(input, name, folder, encoding, cancel.get()), {}, false};
                });
            };
        } else {
            const bool hasAudio = !guides.empty() && guides.front().hasAudio;
            auto input = std::make_shared<VideoJobInput>(prepareVideo(*documents.front(), settings, hasAudio));
            work = [guarded, input, name, folder, progress, cancel] {
                guarded([&]() -> Result {
                    // A narration that can't be read gives a silent video, and the answer says so.
                    bool silent = false;
                    const fs::path file = writeVideo(*input, name, folder, progress, cancel.get(), &silent);
                    return {file, {}, false, silent};
                });
            };
        }
        worker_ = std::thread([this, work = std::move(work)] {
            workerThread_ = std::this_thread::get_id();
            work();
        });
    } catch (const std::exception& e) {
        finish({std::nullopt, describeExportFailure(e), false});
    }
}

} // namespace quorva
