#include "export/ExportSheetModel.h"

#include <gtest/gtest.h>

namespace quorva {
namespace {

ExportSheetGuide guide(std::string title, std::int64_t steps, bool audio = false)
{
    ExportSheetGuide g;
    g.summary.id = Uuid::random();
    g.summary.guideTitle = std::move(title);
    g.summary.stepCount = steps;
    g.summary.hasAudio = audio;
    return g;
}

TEST(ExportSheetModelTest, NoGuideAtAll)
{
    ExportSheetModel m;
    m.format = ExportFormat::pdf;
    EXPECT_EQ(m.subtitle(), "");
    EXPECT_EQ(m.defaultFileName(), "Quorva guides");
    EXPECT_EQ(m.fileExtension(), ".pdf");
    m.format = ExportFormat::video;
    EXPECT_FALSE(m.hasNarrationAudio());
    EXPECT_FALSE(m.narrationPickerValue()) << "the stored setting is not changed, only shown off";
    EXPECT_TRUE(m.settings.videoNarration);
}

TEST(ExportSheetModelTest, OneGuideTitlesCountsAndButtons)
{
    ExportSheetModel m;
    m.guides = {guide("Saved title", 1)};
    m.guides[0].openTitle = "   ";
    EXPECT_EQ(m.subtitle(), "\u201CSaved title\u201D \u00B7 1 steps");
    m.guides[0].openTitle = " Open title ";
    m.guides[0].openStepCount = 3;
    EXPECT_EQ(m.subtitle(), "\u201COpen title\u201D \u00B7 3 steps");
    EXPECT_EQ(m.defaultFileName(), "Open title");
    m.format = ExportFormat::images;
    EXPECT_EQ(m.fileExtension(), ".zip");
    EXPECT_EQ(m.buttonTitle(), "Download images");
    EXPECT_EQ(m.formatNote(ExportFormat::images), "One image per step, numbered step-01.png, step-02.png\u2026");
    m.format = ExportFormat::pdf;
    EXPECT_EQ(m.buttonTitle(), "Download PDF");
    m.guides[0].openTitle.reset();
    m.guides[0].summary.guideTitle.reset();
    EXPECT_EQ(m.guideTitle(0), "Untitled recording");
}

TEST(ExportSheetModelTest, SeveralGuides)
{
    ExportSheetModel m;
    m.guides = {guide("A", 1), guide("B", 2)};
    m.format = ExportFormat::pdf;
    EXPECT_EQ(m.subtitle(), "2 guides selected");
    EXPECT_EQ(m.fileExtension(), ".zip");
    EXPECT_EQ(m.buttonTitle(), "Download ZIP");
    EXPECT_EQ(m.formatNote(ExportFormat::pdf), "One file per guide, bundled in a single archive.");
    EXPECT_FALSE(m.isAvailable(ExportFormat::html));
    EXPECT_TRUE(m.isAvailable(ExportFormat::gif));
    EXPECT_EQ(m.formatNote(ExportFormat::gif), "GIF export works on one guide at a time.");
    const auto refusal = m.refusal(ExportFormat::gif);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->first, "One guide at a time");
    EXPECT_EQ(refusal->second, "GIF export works on a single guide. Select one guide and try again.");
    EXPECT_FALSE(m.refusal(ExportFormat::pdf));
}

TEST(ExportSheetModelTest, ProgressAndMotionNotes)
{
    ExportSheetModel m;
    m.guides = {guide("A", 1, true)};
    m.format = ExportFormat::gif;
    m.isWorking = true;
    m.progress = 0.999;
    EXPECT_EQ(m.buttonTitle(), "99%");
    m.progress = 1.0;
    EXPECT_EQ(m.buttonTitle(), "100%");
    m.isUploading = true;
    EXPECT_EQ(m.buttonTitle(), "Uploading\u2026");
    m.settings.gifStyle = "recording";
    EXPECT_EQ(m.formatNote(ExportFormat::gif), "Each step\u2019s plain screenshot for a few seconds, looping.");
    m.settings.gifStyle = "Recording";
    EXPECT_EQ(m.formatNote(ExportFormat::gif),
              "The whole recording, silent. Long recordings make big GIFs; Video is smaller.");
    m.settings.motionHighlights = true;
    EXPECT_EQ(m.formatNote(ExportFormat::video),
              "The whole recording with the pointer, clicks, circles and step labels.");
    EXPECT_TRUE(m.narrationPickerValue());
}

TEST(ExportSheetModelTest, CloudSwitchNeedsStorage)
{
    ExportSheetModel m;
    m.saveToCloud = true;
    EXPECT_FALSE(m.cloudSwitchValue());
    EXPECT_EQ(m.cloudSwitchCaption(), "Connect in Settings \u203A Cloud Storage");
    m.storageReady = true;
    m.providerName = "Google Drive";
    EXPECT_TRUE(m.cloudSwitchValue());
    EXPECT_EQ(m.cloudSwitchCaption(), "Google Drive \u203A Quorva \u203A guides");
}

TEST(ExportSheetModelTest, PublishModeTexts)
{
    ExportSheetModel m;
    m.purpose = ExportSheetPurpose::publish;
    m.guides = {guide("A", 2)};
    EXPECT_EQ(m.title(), "Publish guide");
    EXPECT_EQ(m.sectionHeading(ExportFormatGroup::main), "CHOOSE A FORMAT");
    EXPECT_EQ(m.sectionHeading(ExportFormatGroup::web), "WEB & CODE");
    m.format = ExportFormat::pdf;
    EXPECT_EQ(m.buttonTitle(), "Publish");
    EXPECT_EQ(m.destinationTail(), "Publishes to Google Drive \u203A Quorva \u203A guides");
    EXPECT_FALSE(m.mainButtonEnabled()) << "no storage";

    m.format.reset();
    m.published = PublishedGuideRecord{"pdf", "A", std::nullopt, PublishedGuideRecord::Audience::anyone};
    m.preselect();
    EXPECT_EQ(m.format, ExportFormat::pdf);
    EXPECT_EQ(m.title(), "Republish guide");
    EXPECT_EQ(m.buttonTitle(), "Republish");
    EXPECT_EQ(m.destinationTail(), "Same link, new content");
    EXPECT_FALSE(m.formatWarning());
    m.format = ExportFormat::html;
    EXPECT_EQ(m.buttonTitle(), "Publish");
    EXPECT_EQ(m.destinationTail(), "New format, so a new link");
    EXPECT_EQ(*m.formatWarning(),
              "This guide is published as PDF. Publishing it as HTML creates a new file with a new link; the PDF "
              "link keeps working until you delete that file in Google Drive. Choose PDF to update it in place.");

    m.format.reset();
    m.published->format = "slides";
    m.preselect();
    EXPECT_FALSE(m.format) << "an unknown stored format preselects nothing";
    m.format = ExportFormat::gif;
    EXPECT_EQ(m.buttonTitle(), "Republish");
    EXPECT_FALSE(m.formatWarning());
}

} // namespace
} // namespace quorva
