#include "export/ExportFormat.h"

#include <gtest/gtest.h>

#include <set>

namespace quorva {
namespace {

TEST(ExportFormatTest, StoredNamesMatchExactlyAndRoundTrip)
{
    EXPECT_FALSE(exportFormatFromRawValue("PDF"));
    EXPECT_FALSE(exportFormatFromRawValue("pdf "));
    EXPECT_FALSE(exportFormatFromRawValue(""));
    EXPECT_EQ(exportFormatFromRawValue("powerPoint"), ExportFormat::powerPoint);
    for (ExportFormat format : kAllExportFormats)
        EXPECT_EQ(exportFormatFromRawValue(rawValue(format)), format) << rawValue(format);
    EXPECT_EQ(exportFormatGroupFromRawValue("Web & code"), ExportFormatGroup::web);
    EXPECT_FALSE(exportFormatGroupFromRawValue("web & code"));
}

TEST(ExportFormatTest, GroupsHoldEveryFormatOnceInCatalogueOrder)
{
    EXPECT_EQ(formats(ExportFormatGroup::main),
              (std::vector{ExportFormat::pdf, ExportFormat::images, ExportFormat::gif, ExportFormat::video,
                           ExportFormat::html}));
    // Keynote isn't offered on Linux: the documents group holds three.
    EXPECT_EQ(formats(ExportFormatGroup::documents),
              (std::vector{ExportFormat::word, ExportFormat::powerPoint, ExportFormat::handout}));
    EXPECT_FALSE(formatIsOfferedHere(ExportFormat::keynote));
    EXPECT_EQ(exportFormatFromRawValue("keynote"), ExportFormat::keynote);
    EXPECT_EQ(formats(ExportFormatGroup::web).size(), 3u);
    EXPECT_EQ(formats(ExportFormatGroup::training),
              (std::vector{ExportFormat::scorm, ExportFormat::tutorial}));
    std::set<std::string> titles;
    for (ExportFormat format : kAllExportFormats)
        titles.insert(formatTitle(format));
    EXPECT_EQ(titles.size(), 14u) << "two formats share a title";
}

TEST(ExportFormatTest, AvailabilityNewTagsAndSharedBadges)
{
    std::set<ExportFormat> available, fresh;
    for (ExportFormat format : kAllExportFormats) {
        if (formatIsAvailable(format))
            available.insert(format);
        if (formatIsNew(format))
            fresh.insert(format);
    }
    EXPECT_EQ(available, (std::set{ExportFormat::pdf, ExportFormat::images, ExportFormat::gif, ExportFormat::video,
                                   ExportFormat::html}));
    EXPECT_EQ(fresh, (std::set{ExportFormat::gif, ExportFormat::video, ExportFormat::html, ExportFormat::scorm}));
    EXPECT_EQ(formatBadge(ExportFormat::handout), formatBadge(ExportFormat::pdf));
    EXPECT_NE(formatColor(ExportFormat::handout), formatColor(ExportFormat::pdf));
    EXPECT_EQ(formatBadge(ExportFormat::tutorial), "HTML");
    EXPECT_EQ(formatSummary(ExportFormat::word), "Editable .docx with each step\u2019s title, text and image.");
    EXPECT_EQ(formatColor(ExportFormat::gif).name(), QColor::fromRgbF(0.42f, 0.31f, 0.85f).name());
}

} // namespace
} // namespace quorva
