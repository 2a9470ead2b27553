#include "polish/WordHelpers.h"
#include "polish/WordingChecks.h"

#include <gtest/gtest.h>

namespace quorva {
namespace {

TEST(WordingChecks, TablesHaveTheirSizes)
{
    EXPECT_EQ(genericPhraseList().size(), 23u);
    EXPECT_EQ(keyAndScreenWordList().size(), 32u);
    EXPECT_EQ(minorWordList().size(), 13u);
    EXPECT_EQ(purposeStopWordList().size(), 41u);
}

TEST(WordingChecks, IsGenericText)
{
    const std::optional<std::string> safari("Safari");
    struct Case {
        const char* text;
        std::optional<std::string> app;
        bool expected;
    } cases[] = {
        {"Guide", std::nullopt, true},
        {"Steps.", std::nullopt, true},
        {"Step 12", std::nullopt, true},
        {"Step 12a", std::nullopt, false},
        {"Export the report guide", std::nullopt, true},
        {"How to export the report guide", std::nullopt, false},
        {"\u201CClick here!\u201D", std::nullopt, true},
        {"Click in the sidebar", std::nullopt, true},
        {"click the button in safari", safari, false},
        {"click it in safari", safari, true},
        {"click it in safari", std::nullopt, false},
        {"click it in safari", std::string(""), false},
        {"Open Settings", safari, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isGenericText(c.text, c.app), c.expected) << c.text;
}

TEST(WordingChecks, NewNameInStepText)
{
    const std::string known = "click save in the toolbar";
    EXPECT_EQ(newNameInStepText("Click Save in the toolbar", known), std::nullopt);
    EXPECT_EQ(newNameInStepText("Open DataGrid settings", known), "DataGrid");
    EXPECT_EQ(newNameInStepText("Open DataGrid settings", "datagrid"), std::nullopt);
    EXPECT_EQ(newNameInStepText("Save it now", known), std::nullopt);
    EXPECT_EQ(newNameInStepText("Done. Export it", known), std::nullopt);
    EXPECT_EQ(newNameInStepText("Send it to @jane", known), "@jane");
    EXPECT_EQ(newNameInStepText("Open report.pdf now", known), "report.pdf");
    EXPECT_EQ(newNameInStepText("Open the Q3 file", known), "Q3");
    EXPECT_EQ(newNameInStepText("Click Save's menu", known), std::nullopt);
    EXPECT_EQ(newNameInStepText("Open the Setings", "open settings"), std::nullopt);
    EXPECT_EQ(newNameInStepText("Open the Sets", "open settings"), "Sets");
    EXPECT_EQ(newNameInStepText("Press Enter, then Tab", known), std::nullopt);
}

TEST(WordingChecks, NewNameInGuideTitle)
{
    EXPECT_EQ(newNameInGuideTitle("How to Export the Invoices Report", "export"), std::nullopt);
    EXPECT_EQ(newNameInGuideTitle("How to Sync an iPhone", "sync"), "iPhone");
    EXPECT_EQ(newNameInGuideTitle("How to Sync an iPhone", "sync iphone"), std::nullopt);
    EXPECT_EQ(newNameInGuideTitle("How to Send PDFs", ""), "PDFs");
    EXPECT_EQ(newNameInGuideTitle("How to Open report.pdf", ""), "report.pdf");
    EXPECT_EQ(newNameInGuideTitle("How to Find Q3 Results", ""), "Q3");
    EXPECT_EQ(newNameInGuideTitle("How to Do X", ""), std::nullopt);
}

TEST(WordingChecks, MentionsTarget)
{
    EXPECT_TRUE(mentionsTarget("\u201CSave\u201D", "click \"save\" now"));
    EXPECT_FALSE(mentionsTarget("Export", "click save"));
    // 40 characters of short and minor words only.
    const std::string shortWords = "the app for you and me by us to go at it";
    ASSERT_GT(shortWords.size(), 28u);
    EXPECT_FALSE(mentionsTarget(shortWords, shortWords));
    EXPECT_TRUE(mentionsTarget("Quarterly results for the finance team", "open the finance folder"));
}

TEST(WordingChecks, AppNameAsAction)
{
    StepFacts dock;
    dock.action = "click";
    dock.app = "Safari";
    dock.target = "Safari";
    dock.role = "dock item";
    EXPECT_FALSE(appNameAsAction("Open Safari", dock));
    StepFacts bookmarks;
    bookmarks.action = "click";
    bookmarks.app = "Safari";
    bookmarks.target = "Bookmarks";
    EXPECT_TRUE(appNameAsAction("Open Safari", bookmarks));
    EXPECT_TRUE(appNameAsAction("\u201CSwitch to Safari.\u201D", bookmarks));
    EXPECT_FALSE(appNameAsAction("Click Bookmarks in Safari", bookmarks));
    bookmarks.keyMeaning = "Open Spotlight";
    EXPECT_FALSE(appNameAsAction("Open Safari", bookmarks));
}

TEST(WordingChecks, OtherStepTarget)
{
    const std::vector<std::string> others{"Save", "Q3 Report", "report.pdf", "page"};
    EXPECT_EQ(otherStepTarget("Click Save", others, ""), std::nullopt);
    EXPECT_EQ(otherStepTarget("Open the Q3 report", others, ""), "Q3 Report");
    EXPECT_EQ(otherStepTarget("Open the Q3 report", others, "q3 report"), std::nullopt);
    EXPECT_EQ(otherStepTarget("Download report.pdf", others, ""), "report.pdf");
}

TEST(WordingChecks, TrimUnsupportedPurpose)
{
    StepFacts f;
    f.action = "click";
    f.target = "Export";
    EXPECT_EQ(trimUnsupportedPurpose("Click Export to download your invoices.", f, "", ""), "Click Export.");
    EXPECT_EQ(trimUnsupportedPurpose("Click Continue to proceed.", f, "", ""), "Click Continue.");
    EXPECT_EQ(trimUnsupportedPurpose("Go to Settings", f, "", ""), "Go to Settings");
    EXPECT_EQ(trimUnsupportedPurpose("", f, "", ""), "");
    StepFacts typed = f;
    typed.typed = "monthly invoices";
    EXPECT_EQ(trimUnsupportedPurpose("Click Export to download your invoices.", typed, "", ""),
              "Click Export to download your invoices.");
    // Five shared first letters count as support ("invoice" / "invoices").
    EXPECT_EQ(trimUnsupportedPurpose("Click Export to get the invoice.", f, "the invoices", ""),
              "Click Export to get the invoice.");
    // A connector inside quotes is skipped; the one before it decides.
    EXPECT_EQ(trimUnsupportedPurpose("Type \"go to bed\" here", f, "", ""), "Type \"go to bed\" here");
    EXPECT_EQ(trimUnsupportedPurpose("Click Export so that reports appear \u201Cnow to go\u201D", f, "", ""),
              "Click Export.");
}

TEST(WordingChecks, SaysInsideChoice)
{
    EXPECT_FALSE(saysInsideChoice("Click Bold in the Format menu", "Format"));
    EXPECT_TRUE(saysInsideChoice("Click Bold in Format", "Format"));
    EXPECT_TRUE(saysInsideChoice("Bold is inside the Format", "Format"));
    EXPECT_FALSE(saysInsideChoice("Click Bold in Format", ""));
    EXPECT_TRUE(saysInsideChoice("Pick it on your Page Setup", "Page Setup"));
}

TEST(WordingChecks, PrefixesAndDistance)
{
    EXPECT_TRUE(anyWordHasPrefix("She typed it", {"type"}));
    EXPECT_TRUE(anyWordHasPrefix("entering", {"enter"}));
    EXPECT_FALSE(anyWordHasPrefix("retype", {"type"}));
    EXPECT_EQ(editDistance("", "abc"), 3);
    EXPECT_EQ(editDistance("setings", "settings"), 1);
    EXPECT_EQ(editDistance("kitten", "sitting"), 3);
    EXPECT_EQ(editDistance("\u00E9t\u00E9", "ete"), 2);
}

} // namespace
} // namespace quorva
