#pragma once

// The export sheet's state and everything it shows, worked out from it:
// the header, the cards' availability, the file name and extension, the
// button's label, the notes and, when publishing, the publish texts. Plain
// data, read by the sheet's widgets and by the tests.

#include "export/ExportFormat.h"
#include "export/ExportPublishing.h"
#include "model/SessionStore.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quorva {

class UserDefaults;

enum class ExportSheetPurpose { exportFile, publish };

struct ExportSheetGuide {
    SessionSummary summary;
    // When this guide is the open one: its title and step count now.
    std::optional<std::string> openTitle;
    std::optional<std::size_t> openStepCount;
};

struct ExportSheetSettings {
    std::string folderPath;          // "exportFolder"
    std::string videoSize = "900p";  // "videoExportQuality"
    bool videoNarration = true;      // "videoExportNarration"
    bool motionHighlights = false;   // "motionExportHighlights"
    std::string gifStyle = "Steps";  // "gifExportStyle"

    static ExportSheetSettings read(const UserDefaults& defaults);
    void write(UserDefaults& defaults) const;
};

struct ExportSheetModel {
    ExportSheetPurpose purpose = ExportSheetPurpose::exportFile;
    std::vector<ExportSheetGuide> guides; // the selected guides, request order
    std::optional<ExportFormat> format;
    std::string fileName;
    bool saveToCloud = false;
    bool isWorking = false;
    bool isUploading = false;
    std::optional<double> progress;
    ExportSheetSettings settings;
    bool storageReady = false;
    std::string providerName = "cloud storage";
    std::optional<PublishedGuideRecord> published; // the first guide's record

    bool isPublish() const { return purpose == ExportSheetPurpose::publish; }
    std::size_t count() const { return guides.size(); }
    std::string guideTitle(std::size_t i) const;
    std::size_t stepCount(std::size_t i) const;
    std::string defaultFileName() const;
    // ".pdf", ".zip", ".gif", ".mp4", ".html"
    std::string fileExtension() const;
    bool isAvailable(ExportFormat format) const;
    std::filesystem::path exportFolder() const;
    std::string folderDisplayName() const;

    std::string title() const;
    std::string subtitle() const;
    std::string sectionHeading(ExportFormatGroup group) const;
    std::string buttonTitle() const;
    std::string formatNote(ExportFormat format) const;
    std::string destinationTail() const;
    bool hasNarrationAudio() const;
    bool narrationPickerValue() const;
    bool cloudSwitchValue() const { return saveToCloud && storageReady; }
    std::string cloudSwitchCaption() const;
    std::string cloudSwitchHelp() const;
    bool mainButtonEnabled() const;

    // Publish mode.
    bool alreadyPublished() const;
    std::optional<ExportFormat> publishedFormat() const;
    bool formatChange() const;
    std::string publishExplanation() const;
    std::optional<std::string> formatWarning() const;
    // Sets the format a single guide was published in.
    void preselect();

    // The alert that refuses a start (GIF or video of several guides), as
    // title and message; nothing when the export may start.
    std::optional<std::pair<std::string, std::string>> refusal(ExportFormat format) const;
};

// The user's Downloads folder, else ~/Downloads.
std::filesystem::path defaultExportFolder();

} // namespace quorva
