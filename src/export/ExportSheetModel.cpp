#include "export/ExportSheetModel.h"

#include "document/PageWriters.h"
#include "model/UnicodeText.h"
#include "model/UserDefaults.h"

#include <QDir>
#include <QStandardPaths>

namespace quorva {

ExportSheetSettings ExportSheetSettings::read(const UserDefaults& defaults)
{
    ExportSheetSettings s;
    s.folderPath = defaults.string("exportFolder").value_or("");
    s.videoSize = defaults.string("videoExportQuality").value_or("900p");
    s.videoNarration = defaults.boolValue("videoExportNarration").value_or(true);
    s.motionHighlights = defaults.boolValue("motionExportHighlights").value_or(false);
    s.gifStyle = defaults.string("gifExportStyle").value_or("Steps");
    return s;
}

void ExportSheetSettings::write(UserDefaults& defaults) const
{
    if (defaults.string("exportFolder").value_or("") != folderPath)
        defaults.setString("exportFolder", folderPath);
    if (defaults.string("videoExportQuality").value_or("900p") != videoSize)
        defaults.setString("videoExportQuality", videoSize);
    if (defaults.boolValue("videoExportNarration").value_or(true) != videoNarration)
        defaults.setBool("videoExportNarration", videoNarration);
    if (defaults.boolValue("motionExportHighlights").value_or(false) != motionHighlights)
        defaults.setBool("motionExportHighlights", motionHighlights);
    if (defaults.string("gifExportStyle").value_or("Steps") != gifStyle)
        defaults.setString("gifExportStyle", gifStyle);
}

std::filesystem::path defaultExportFolder()
{
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!downloads.isEmpty())
        return downloads.toStdString();
    return std::filesystem::path(QDir::homePath().toStdString()) / "Downloads";
}

std::string ExportSheetModel::guideTitle(std::size_t i) const
{
    const ExportSheetGuide& g = guides[i];
    if (g.openTitle) {
        const std::string t = text::trimmed(*g.openTitle);
        if (!t.empty())
            return t;
    }
    return g.summary.guideTitle.value_or("Untitled recording");
}

std::size_t ExportSheetModel::stepCount(std::size_t i) const
{
    const ExportSheetGuide& g = guides[i];
    if (g.openStepCount)
        return *g.openStepCount;
    return std::size_t(std::max<std::int64_t>(0, g.summary.stepCount.value_or(0)));
}

std::string ExportSheetModel::defaultFileName() const
{
    return count() == 1 ? safeFileName(guideTitle(0)) : "Quorva guides";
}

std::string ExportSheetModel::fileExtension() const
{
    if (!format)
        return {};
    switch (*format) {
    case ExportFormat::pdf: return count() < 2 ? ".pdf" : ".zip";
    case ExportFormat::gif: return ".gif";
    case ExportFormat::video: return ".mp4";
    case ExportFormat::html: return ".html";
    default: return ".zip";
    }
}

bool ExportSheetModel::isAvailable(ExportFormat f) const
{
    return formatIsAvailable(f) && (f != ExportFormat::html || count() < 2);
}

std::filesystem::path ExportSheetModel::exportFolder() const
{
    return settings.folderPath.empty() ? defaultExportFolder() : std::filesystem::path(settings.folderPath);
}

std::string ExportSheetModel::folderDisplayName() const
{
    std::filesystem::path folder = exportFolder();
    if (folder.filename().empty())
        folder = folder.parent_path();
    const std::string name = folder.filename().string();
    return name.empty() ? folder.string() : name;
}

std::string ExportSheetModel::title() const
{
    if (!isPublish())
        return "Choose export format";
    return alreadyPublished() ? "Republish guide" : "Publish guide";
}

std::string ExportSheetModel::subtitle() const
{
    if (count() == 0)
        return {};
    if (count() == 1)
        return "\u201C" + guideTitle(0) + "\u201D \u00B7 " + std::to_string(stepCount(0)) + " steps";
    return std::to_string(count()) + " guides selected";
}

std::string ExportSheetModel::sectionHeading(ExportFormatGroup group) const
{
    if (isPublish() && group == ExportFormatGroup::main)
        return "CHOOSE A FORMAT";
    return text::uppercased(rawValue(group));
}

std::string ExportSheetModel::buttonTitle() const
{
    if (isUploading)
        return "Uploading\u2026";
    if (isWorking && progress)
        return std::to_string(int(*progress * 100)) + "%";
    if (isWorking)
        return "";
    if (isPublish())
        return !alreadyPublished() || formatChange() ? "Publish" : "Republish";
    if (!format)
        return "Download";
    switch (*format) {
    case ExportFormat::html: return "Download HTML";
    case ExportFormat::video: return "Download video";
    case ExportFormat::gif: return "Download GIF";
    default:
        if (count() >= 2)
            return "Download ZIP";
        return *format == ExportFormat::pdf ? "Download PDF" : "Download images";
    }
}

std::string ExportSheetModel::formatNote(ExportFormat f) const
{
    const bool several = count() >= 2;
    switch (f) {
    case ExportFormat::gif:
        if (several)
            return "GIF export works on one guide at a time.";
        if (settings.gifStyle == "Recording")
            return "The whole recording, silent. Long recordings make big GIFs; Video is smaller.";
        return settings.motionHighlights ? "Each step\u2019s screenshot for a few seconds, looping."
                                         : "Each step\u2019s plain screenshot for a few seconds, looping.";
    case ExportFormat::video:
        if (several)
            return "Video export works on one guide at a time.";
        return settings.motionHighlights ? "The whole recording with the pointer, clicks, circles and step labels."
                                         : "The whole recording with the pointer, without highlights.";
    case ExportFormat::html:
        if (several)
            return "The HTML page works on one guide at a time.";
        if (isPublish())
            return "One .html file with the screenshots inside. Drive shows it as code; people open it in a browser "
                   "after downloading.";
        return "One .html file with every step and screenshot inside, to open in any browser or send.";
    default:
        if (several)
            return "One file per guide, bundled in a single archive.";
        if (f == ExportFormat::pdf)
            return "One document with every step.";
        return "One image per step, numbered step-01.png, step-02.png\u2026";
    }
}

std::string ExportSheetModel::destinationTail() const
{
    if (!isPublish())
        return "Saves to " + folderDisplayName();
    if (!alreadyPublished())
        return "Publishes to Google Drive \u203A Quorva \u203A guides";
    return formatChange() ? "New format, so a new link" : "Same link, new content";
}

bool ExportSheetModel::hasNarrationAudio() const
{
    return count() > 0 && guides.front().summary.hasAudio;
}

bool ExportSheetModel::narrationPickerValue() const
{
    return hasNarrationAudio() && settings.videoNarration;
}

std::string ExportSheetModel::cloudSwitchCaption() const
{
    return storageReady ? providerName + " \u203A Quorva \u203A guides" : "Connect in Settings \u203A Cloud Storage";
}

std::string ExportSheetModel::cloudSwitchHelp() const
{
    return storageReady ? "Also save a copy of the downloaded file to your " + providerName +
                              ", in Quorva \u203A guides. Only you can open it."
                        : std::string(kNoStorageMessage);
}

bool ExportSheetModel::mainButtonEnabled() const
{
    if (!format || isWorking || isUploading)
        return false;
    return !isPublish() || storageReady;
}

bool ExportSheetModel::alreadyPublished() const
{
    return isPublish() && count() > 0 && published.has_value();
}

std::optional<ExportFormat> ExportSheetModel::publishedFormat() const
{
    if (!isPublish() || count() == 0 || !published)
        return std::nullopt;
    return exportFormatFromRawValue(published->format);
}

bool ExportSheetModel::formatChange() const
{
    const auto previous = publishedFormat();
    return previous && format && *previous != *format;
}

std::string ExportSheetModel::publishExplanation() const
{
    return alreadyPublished() ? "Updates the published file in Quorva \u203A guides. In the same format the link stays "
                                "the same, so everyone who has it sees the new version."
                              : "Saved in Quorva \u203A guides. Republishing later in the same format keeps the same "
                                "link.";
}

std::optional<std::string> ExportSheetModel::formatWarning() const
{
    if (!formatChange())
        return std::nullopt;
    const std::string was = formatBadge(*publishedFormat());
    const std::string now = formatBadge(*format);
    return "This guide is published as " + was + ". Publishing it as " + now +
           " creates a new file with a new link; the " + was +
           " link keeps working until you delete that file in Google Drive. Choose " + was + " to update it in place.";
}

void ExportSheetModel::preselect()
{
    if (isPublish() && count() == 1)
        if (const auto previous = publishedFormat())
            format = previous;
}

std::optional<std::pair<std::string, std::string>> ExportSheetModel::refusal(ExportFormat f) const
{
    if ((f == ExportFormat::gif || f == ExportFormat::video) && count() >= 2)
        return std::pair<std::string, std::string>{
            "One guide at a time", std::string(f == ExportFormat::gif ? "GIF" : "Video") +
                                       " export works on a single guide. Select one guide and try again."};
    return std::nullopt;
}

} // namespace quorva
