#include "generation/GuideTitle.h"
#include "model/UnicodeText.h"

#include <gtest/gtest.h>

namespace quorva {
namespace {

std::vector<Step> stepsIn(std::initializer_list<std::pair<const char*, int>> apps)
{
    std::vector<Step> steps;
    for (const auto& [app, count] : apps)
        for (int i = 0; i < count; ++i) {
            Step step;
            if (app)
                step.appName = app;
            steps.push_back(step);
        }
    return steps;
}

std::vector<TranscriptWord> phrases(std::initializer_list<std::pair<const char*, double>> spoken)
{
    // One word per phrase, far enough apart to stay separate utterances.
    std::vector<TranscriptWord> words;
    for (const auto& [text, start] : spoken)
        words.push_back({text, start, start + 0.4});
    return words;
}

TEST(GuideTitleTest, MostFrequentApplication)
{
    const Date created = parseIsoDate("2026-03-04T09:15:27Z").value();
    EXPECT_EQ(guideTitle(stepsIn({{"Safari", 5}, {"Finder", 2}, {"Dock", 3}}), created), "Safari guide");
    EXPECT_EQ(guideTitle(stepsIn({{"Dock", 6}, {"Mail", 1}, {nullptr, 4}}), created), "Mail guide");
    // The Linux shell, panels and window managers never title a guide.
    EXPECT_EQ(guideTitle(stepsIn({{"gnome-shell", 6}, {"xfce4-panel", 4}, {"openbox", 3}, {"FeatherPad", 1}}), created),
              "FeatherPad guide");
}

TEST(GuideTitleTest, TiesGoToTheApplicationMetFirst)
{
    const Date created = now();
    EXPECT_EQ(guideTitle(stepsIn({{"Numbers", 2}, {"Keynote", 2}}), created), "Numbers guide");
    EXPECT_EQ(guideTitle(stepsIn({{"Keynote", 2}, {"Numbers", 2}}), created), "Keynote guide");
    EXPECT_EQ(guideTitle(stepsIn({{"Zed", 1}, {"Alpha", 1}, {"Mid", 1}}), created), "Zed guide");
}

TEST(GuideTitleTest, DatedWithoutApplications)
{
    const Date created = parseIsoDate("2026-03-04T09:15:27Z").value();
    const std::string title = guideTitle(stepsIn({{"Dock", 2}, {"Spotlight", 1}, {"Control Center", 1}}), created);
    EXPECT_EQ(title, "Guide – " + guideTitleDate(created));
    // The Linux desktop's shell and panels, the window manager and this application name no guide either.
    EXPECT_EQ(guideTitle(stepsIn({{"gnome-shell", 3}, {"plasmashell", 1}, {"xfce4-panel", 1}, {"openbox", 1},
                                  {"Quorva", 2}, {"Firefox", 1}}),
                         created),
              "Firefox guide");
    EXPECT_EQ(guideTitle({}, created), title);
    // The date is the locale's medium date and short time.
    const std::string english = guideTitleDate(parseIsoDate("2026-03-04T12:00:00Z").value(), "en_US");
    EXPECT_NE(english.find("Mar"), std::string::npos) << english;
    EXPECT_NE(english.find("2026"), std::string::npos) << english;
}

TEST(GuideTitleTest, GoalHintFromOpeningAndClosing)
{
    // One opening utterance and five more: the first two, then the last two.
    const auto words = phrases({{"first", 0.0}, {"second", 3.0}, {"third", 6.0}, {"fourth", 9.0}, {"fifth", 12.0},
                                {"sixth", 15.0}});
    EXPECT_EQ(goalHint(words, 1.0, {}), "First. … Second. … Fifth. … Sixth.");
    // No repeats when the closing ones are among the chosen.
    EXPECT_EQ(goalHint(phrases({{"alpha", 0.0}, {"beta", 3.0}, {"gamma", 6.0}}), 1.0, {}),
              "Alpha. … Beta. … Gamma.");
    // Several opening utterances: the last three of them.
    EXPECT_EQ(goalHint(words, 20.0, {}), "Fourth. … Fifth. … Sixth.");
}

TEST(GuideTitleTest, GoalHintTypedPart)
{
    EXPECT_EQ(goalHint({}, std::nullopt, {"hello", "••••••", "  "}), "Typed: \"hello\"");
    EXPECT_EQ(goalHint({}, std::nullopt, {}), std::nullopt);
    const std::string sixty(60, 'x');
    EXPECT_EQ(goalHint({}, 2.0, {sixty, "b c"}), "Typed: \"" + std::string(40, 'x') + "\", \"b c\"");
    EXPECT_EQ(goalHint(phrases({{"start", 0.0}}), 2.0, {"ok"}), "Start. … Typed: \"ok\"");
}

TEST(GuideTitleTest, GoalHintIsCut)
{
    std::vector<std::string> typed(20, std::string(40, 'y'));
    const auto hint = goalHint({}, std::nullopt, typed);
    ASSERT_TRUE(hint);
    EXPECT_EQ(text::graphemeCount(*hint), 400u);
    EXPECT_TRUE(hint->ends_with("…"));
}

} // namespace
} // namespace quorva
