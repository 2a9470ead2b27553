#pragma once

// What happens after the export sheet's main button: in export mode the
// file is written into the export folder, optionally copied to cloud
// storage, and shown in the file manager; in publish mode it is written into
// a private temporary folder and handed to the publisher. Failures become
// alerts; the sheet closes only after a success.

#include "export/ExportJobs.h"
#include "export/ExportSheetModel.h"

#include <QObject>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quorva {

class ExportPublishing;
struct PublishedGuideRecord;
class PrivateWorkFolder;
class VideoProgress;

// The finished message of a video written silent though narration was asked for.
extern const char* const kVideoWithoutNarrationTitle;
extern const char* const kVideoWithoutNarrationMessage;

struct ExportRunHooks {
    std::function<void(const std::filesystem::path&)> reveal;
    std::function<void(const std::string& title, const std::string& message)> alert;
    std::function<void(const std::string&)> copyText;
    // Runs `work` after `milliseconds` on the interface thread.
    std::function<void(int milliseconds, std::function<void()> work)> later;
};

class ExportRun : public QObject {
    Q_OBJECT
public:
    ExportRun(ExportJobRunner& jobs, ExportPublishing& publishing, ExportRunHooks hooks, QObject* parent = nullptr);
    ~ExportRun() override;

    // Starts one run from the sheet's state. `uploading` is called when the
    // upload begins; `ended(closeSheet)` once, at the end of every path.
    void start(const ExportSheetModel& model, ExportFormat format, VideoProgress* progress,
               std::function<void()> uploading, std::function<void(bool closeSheet)> ended);
    void cancel();

private:
    void exportDone(ExportJobRunner::Result result);
    void publishDone(ExportJobRunner::Result result);
    void copyUploaded(const std::filesystem::path& file, const std::optional<std::string>& error);
    void published(bool replacing, const PublishedGuideRecord& record);
    void end(bool close);

    ExportJobRunner& jobs_;
    ExportPublishing& publishing_;
    ExportRunHooks hooks_;
    ExportSheetModel model_;
    ExportFormat format_ = ExportFormat::pdf;
    std::unique_ptr<PrivateWorkFolder> publishFolder_;
    std::function<void()> uploading_;
    std::function<void(bool)> ended_;
    // Uploads answer later; an answer for a run that has gone is dropped.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace quorva
