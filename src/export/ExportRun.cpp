#include "export/ExportRun.h"

#include "document/PageWriters.h"
#include "export/ExportOutput.h"
#include "export/ExportPublishing.h"
#include "export/VideoProgress.h"

#include <QPointer>

namespace quorva {

namespace {
const char* const kExportFailed = "Export failed";
const char* const kPublishFailed = "Couldn\u2019t publish the guide";
} // namespace

const char* const kVideoWithoutNarrationTitle = "Video exported without narration";
const char* const kVideoWithoutNarrationMessage =
    "The narration of this recording couldn\u2019t be read, so the video has no sound.";

ExportRun::ExportRun(ExportJobRunner& jobs, ExportPublishing& publishing, ExportRunHooks hooks, QObject* parent)
    : QObject(parent), jobs_(jobs), publishing_(publishing), hooks_(std::move(hooks))
{
}

ExportRun::~ExportRun() = default;

void ExportRun::cancel()
{
    jobs_.cancel();
}

void ExportRun::end(bool close)
{
    publishFolder_.reset(); // the publish folder goes on every path
    auto ended = std::move(ended_);
    ended_ = nullptr;
    if (ended)
        ended(close);
}

void ExportRun::start(const ExportSheetModel& model, ExportFormat format, VideoProgress* progress,
                      std::function<void()> uploading, std::function<void(bool)> ended)
{
    model_ = model;
    format_ = format;
    uploading_ = std::move(uploading);
    ended_ = std::move(ended);
    QPointer<VideoProgress> target(progress);
    auto report = [target](double fraction) {
        if (target)
            VideoProgress::report(target.data(), fraction);
    };
    const std::string name = safeFileName(model.fileName.empty() ? model.defaultFileName() : model.fileName);
    std::vector<SessionSummary> guides;
    for (const ExportSheetGuide& g : model.guides)
        guides.push_back(g.summary);

    if (!model.isPublish()) {
        jobs_.start(format, guides, name, model.exportFolder(), report,
                    [this](ExportJobRunner::Result result) { exportDone(std::move(result)); });
        return;
    }
    if (guides.empty()) {
        hooks_.alert(kPublishFailed, "There is no guide to publish.");
        end(false);
        return;
    }
    try {
        publishFolder_ = std::make_unique<PrivateWorkFolder>("quorva-publish-");
    } catch (const std::exception& e) {
        hooks_.alert(kPublishFailed, describeExportFailure(e));
        end(false);
        return;
    }
    // Only the guide being published is written, never a bundle of all.
    jobs_.start(format, {guides.front()}, name, publishFolder_->path(), report,
                [this](ExportJobRunner::Result result) { publishDone(std::move(result)); });
}

void ExportRun::exportDone(ExportJobRunner::Result result)
{
    if (!result.file) {
        if (!result.cancelled)
            hooks_.alert(kExportFailed, result.error);
        end(false);
        return;
    }
    const std::filesystem::path file = *result.file;
    if (result.narrationLeftOut)
        hooks_.alert(kVideoWithoutNarrationTitle, kVideoWithoutNarrationMessage);
    if (!model_.saveToCloud) {
        hooks_.reveal(file);
        end(true);
        return;
    }
    if (uploading_)
        uploading_();
    if (!publishing_.hasStorage()) {
        copyUploaded(file, std::string(kNoStorageMessage)); // asked for, so never skipped silently
        return;
    }
    const std::string name = safeFileName(model_.fileName.empty() ? model_.defaultFileName() : model_.fileName);
    std::weak_ptr<bool> alive = alive_;
    publishing_.uploadCopy(file, name, [this, alive, file](ExportPublishing::Outcome outcome) {
        if (alive.lock())
            copyUploaded(file, outcome.error);
    });
}

void ExportRun::copyUploaded(const std::filesystem::path& file, const std::optional<std::string>& error)
{
    hooks_.reveal(file);
    if (error)
        hooks_.alert("Downloaded, but not saved to " + publishing_.cloudProviderName(),
                     "The file is in " + model_.folderDisplayName() + ". " + *error);
    end(true);
}

void ExportRun::publishDone(ExportJobRunner::Result result)
{
    if (!result.file) {
        if (!result.cancelled)
            hooks_.alert(kPublishFailed, result.error);
        end(false);
        return;
    }
    if (result.narrationLeftOut)
        hooks_.alert(kVideoWithoutNarrationTitle, kVideoWithoutNarrationMessage);
    if (uploading_)
        uploading_();
    const SessionSummary guide = model_.guides.front().summary;
    bool replacing = false;
    if (const auto record = publishing_.publishedGuide(guide.id)) {
        const auto previous = exportFormatFromRawValue(record->format);
        replacing = !(previous && *previous != format_);
    }
    const std::string name = safeFileName(model_.fileName.empty() ? model_.defaultFileName() : model_.fileName);
    std::weak_ptr<bool> alive = alive_;
    publishing_.publish(*result.file, name, format_, guide,
                        [this, alive, replacing](ExportPublishing::Outcome outcome) {
                            if (!alive.lock())
                                return;
                            if (outcome.error || !outcome.record) {
                                hooks_.alert(kPublishFailed, outcome.error.value_or("The guide wasn\u2019t published."));
                                end(false);
                                return;
                            }
                            published(replacing, *outcome.record);
                        });
}

void ExportRun::published(bool replacing, const PublishedGuideRecord& published)
{
    if (published.webURL && hooks_.copyText)
        hooks_.copyText(*published.webURL);
    const std::string audience = published.audience == PublishedGuideRecord::Audience::anyone
                                     ? "anyone with the link"
                                     : "people in your organization\u2019s Google Workspace";
    const std::string title = replacing ? "Guide republished" : "Guide published";
    const std::string message =
        replacing ? "\u201C" + published.name +
                        "\u201D replaced the earlier version. The link hasn\u2019t changed, so everyone who has it "
                        "now sees this version. The link is copied."
                  : "\u201C" + published.name + "\u201D is in Google Drive \u203A Quorva \u203A guides, and " +
                        audience + " can open it. The link is copied.";
    auto alert = hooks_.alert;
    end(true);
    if (hooks_.later)
        hooks_.later(400, [alert, title, message] { alert(title, message); });
    else
        alert(title, message);
}

} // namespace quorva
