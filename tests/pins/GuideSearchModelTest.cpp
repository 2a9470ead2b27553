#include "PinFixtures.h"
#include "pins/GuideSearchModel.h"
#include "support/TempDir.h"

#include "model/Guide.h"
#include "model/SharedJsonCoders.h"

#include <gtest/gtest.h>

namespace quorva {
namespace {

GuideSearchEntry entry(const char* title, std::vector<std::string> steps, int day)
{
    GuideSearchEntry e;
    e.id = Uuid::random();
    e.title = title;
    e.stepTitles = std::move(steps);
    e.createdAt = test::at("2025-01-01T00:00:00Z") + std::chrono::hours(24 * day);
    return e;
}

struct RankCase {
    const char* name;
    std::string query;
    std::vector<std::string> expectedTitles;
};

void PrintTo(const RankCase& c, std::ostream* out)
{
    *out << c.name;
}

const std::vector<GuideSearchEntry>& library()
{
    static const std::vector<GuideSearchEntry> entries{
        entry("Export invoice as PDF", {"Open Billing", "Click Export"}, 1),
        entry("Invoice PDF setup", {}, 2),
        entry("Foo bar", {}, 3),
        entry("Bar", {"Click foo"}, 4),
        entry("Unrelated", {"Open settings"}, 5),
        entry("Same score older", {"foo"}, 0),
        entry("Café menu", {}, 6),
    };
    return entries;
}

class GuideRanking : public ::testing::TestWithParam<RankCase> {};

TEST_P(GuideRanking, OrdersTitles)
{
    std::vector<std::string> titles;
    for (const auto& e : GuideSearchModel::rank(GetParam().query, library(), 50))
        titles.push_back(e.title);
    EXPECT_EQ(titles, GetParam().expectedTitles);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GuideRanking,
    ::testing::Values(
        RankCase{"EmptyQueryNewestFirst", "",
                 {"Café menu", "Unrelated", "Bar", "Foo bar", "Invoice PDF setup", "Export invoice as PDF",
                  "Same score older"}},
        RankCase{"SpacesOnlyLikeEmpty", "  \t ",
                 {"Café menu", "Unrelated", "Bar", "Foo bar", "Invoice PDF setup", "Export invoice as PDF",
                  "Same score older"}},
        RankCase{"PhraseInTitleBeatsWords", "invoice pdf", {"Invoice PDF setup", "Export invoice as PDF"}},
        RankCase{"TitleBeforeStepsEqualScoresNewerFirst", "FOO", {"Foo bar", "Bar", "Same score older"}},
        RankCase{"WordsSplitOverTitleAndSteps", "export billing", {"Export invoice as PDF"}},
        RankCase{"PhraseDoesNotCrossSteps", "billing click", {"Export invoice as PDF"}},
        RankCase{"AccentsNotFolded", "cafe", {}},
        RankCase{"NoMatch", "zebra", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GuideRanking, ScoresOfTheWorkedExample)
{
    const std::vector<std::string> words{"invoice", "pdf"};
    EXPECT_EQ(GuideSearchModel::score(library()[0], words, "invoice pdf"), 20);
    EXPECT_EQ(GuideSearchModel::score(library()[1], words, "invoice pdf"), 140);
    EXPECT_EQ(GuideSearchModel::score(library()[2], {"foo"}, "foo"), 130);
    EXPECT_EQ(GuideSearchModel::score(library()[3], {"foo"}, "foo"), 15);
    EXPECT_EQ(GuideSearchModel::score(library()[2], {"foo", "foo"}, "foo foo"), 20) << "a word typed twice counts twice";
}

TEST(GuideRanking, LimitsToFifty)
{
    std::vector<GuideSearchEntry> many;
    for (int i = 0; i < 60; ++i)
        many.push_back(entry("Match", {}, i));
    EXPECT_EQ(GuideSearchModel::rank("match", many, 50).size(), 50u);
    EXPECT_EQ(GuideSearchModel::rank("", many, 50).front().createdAt, many.back().createdAt);
}

TEST(GuideSearchModelTest, SelectionStopsAtEndsAndTypingResetsIt)
{
    GuideSearchModel model(CapturedElement{});
    model.moveSelection(1);
    EXPECT_EQ(model.selectedIndex(), 0);
    model.setEntries({library()[0], library()[1], library()[2]});
    model.setLoading(false);
    model.moveSelection(-1);
    EXPECT_EQ(model.selectedIndex(), 0);
    model.moveSelection(5);
    EXPECT_EQ(model.selectedIndex(), 2);
    model.setQuery("i");
    EXPECT_EQ(model.selectedIndex(), 0);
}

TEST(GuideSearchModelTest, PickHandsTheSelectedResultUnlessSaving)
{
    CapturedElement captured;
    captured.page.match.scope = URLMatchScope::similarPages;
    GuideSearchModel model(captured);
    EXPECT_EQ(model.scope(), URLMatchScope::similarPages);
    std::vector<std::string> picked;
    model.onPick = [&](const GuideSearchEntry& e) { picked.push_back(e.title); };
    model.pick(); // no results
    model.setEntries({library()[0], library()[1]});
    model.moveSelection(1);
    model.setSaving(true);
    model.pick();
    model.setSaving(false);
    model.pick();
    EXPECT_EQ(picked, std::vector<std::string>{"Export invoice as PDF"});
}

TEST(GuideSearchEntryTest, BuiltFromSummaryAndGuideFile)
{
    test::TempDir dir;
    SessionSummary withGuide;
    withGuide.id = Uuid::random();
    withGuide.directory = dir / "a";
    withGuide.guideTitle = "Summary title";
    withGuide.stepCount = 9;
    withGuide.thumbnailFile = "frames/0.jpg";
    Guide guide;
    guide.title = "  Pay a bill \n";
    guide.steps.resize(2);
    guide.steps[0].title = "Open Billing";
    guide.steps[1].title = "Click Pay";
    std::filesystem::create_directories(withGuide.directory);
    sharedJSONEncoder().write(guide, withGuide.directory / "guide.json");

    SessionSummary broken;
    broken.id = Uuid::random();
    broken.directory = dir / "b";
    test::writeText(broken.directory / "guide.json", "{ broken");
    broken.guideTitle = "   ";
    broken.stepCount = 4;

    const auto entries = loadGuideSearchEntries({withGuide, broken});
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].title, "Pay a bill");
    EXPECT_EQ(entries[0].stepTitles, (std::vector<std::string>{"Open Billing", "Click Pay"}));
    EXPECT_EQ(entries[0].stepCount, 2);
    EXPECT_EQ(entries[0].thumbnailURL, dir / "a" / "frames/0.jpg");
    EXPECT_EQ(entries[1].title, "Untitled recording");
    EXPECT_EQ(entries[1].stepCount, 4);
    EXPECT_TRUE(entries[1].stepTitles.empty());
    EXPECT_EQ(entries[1].thumbnailURL, std::nullopt);
}

// The row picture: the recording's chosen frame, inside its folder only.
struct ThumbnailCase {
    const char* name;
    std::optional<std::string> thumbnailFile;
    std::optional<std::string> expected; // relative to the recording folder
};

void PrintTo(const ThumbnailCase& c, std::ostream* out)
{
    *out << c.name;
}

class GuideSearchThumbnail : public ::testing::TestWithParam<ThumbnailCase> {};

TEST_P(GuideSearchThumbnail, FollowsTheSummarysFrameInsideTheFolder)
{
    SessionSummary summary;
    summary.id = Uuid::random();
    summary.directory = "/recordings/one";
    summary.thumbnailFile = GetParam().thumbnailFile;
    const auto entry = GuideSearchEntry::fromSummary(summary);
    if (GetParam().expected)
        EXPECT_EQ(entry.thumbnailURL, summary.directory / *GetParam().expected);
    else
        EXPECT_EQ(entry.thumbnailURL, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GuideSearchThumbnail,
    ::testing::Values(ThumbnailCase{"NoFrame", std::nullopt, std::nullopt},
                      ThumbnailCase{"FrameInTheFolder", "frames/0003.jpg", "frames/0003.jpg"},
                      ThumbnailCase{"FrameBesideTheManifest", "0.jpg", "0.jpg"},
                      // A stored name that leads out of the folder shows no picture.
                      ThumbnailCase{"ClimbsOut", "../other/frames/0.jpg", std::nullopt},
                      ThumbnailCase{"ClimbsOutHalfway", "frames/../../x.jpg", std::nullopt},
                      ThumbnailCase{"Absolute", "/etc/passwd", std::nullopt},
                      ThumbnailCase{"Empty", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quorva
