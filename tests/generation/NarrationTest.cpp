#include "generation/Narration.h"

#include <gtest/gtest.h>

namespace quorva {
namespace {

using Narration::Anchor;
using Narration::Match;

std::vector<TranscriptWord> evenly(std::vector<std::string> texts, double start = 1.0, double step = 0.3)
{
    std::vector<TranscriptWord> words;
    for (std::size_t i = 0; i < texts.size(); ++i)
        words.push_back({texts[i], start + step * static_cast<double>(i), start + step * static_cast<double>(i) + 0.2});
    return words;
}

std::vector<std::string> texts(const std::vector<Utterance>& utterances)
{
    std::vector<std::string> out;
    for (const auto& u : utterances)
        out.push_back(u.text);
    return out;
}

TEST(NarrationUtterancesTest, PausesCloseAPhrase)
{
    const auto u = Narration::utterances({{"Click", 1.0, 1.2}, {"here", 1.3, 1.5}, {"now", 2.4, 2.6}}, 0.7);
    EXPECT_EQ(u, (std::vector<Utterance>{{"Click here", 1.0, 1.5}, {"now", 2.4, 2.6}}));
}

TEST(NarrationUtterancesTest, SequenceWordsAndSentenceEnds)
{
    EXPECT_EQ(texts(Narration::utterances(evenly({"First", "open", "settings", "then", "click", "save"}), 0.7)),
              (std::vector<std::string>{"First open settings", "then click save"}));
    EXPECT_EQ(texts(Narration::utterances(evenly({"Open", "settings", "then", "click", "save"}), 0.7)),
              (std::vector<std::string>{"Open settings then click save"}));
    EXPECT_EQ(texts(Narration::utterances(evenly({"That", "is", "done.", "Next"}), 0.7)),
              (std::vector<std::string>{"That is done.", "Next"}));
    EXPECT_EQ(texts(Narration::utterances(evenly({"Done.", "Good", "so"}), 0.7)),
              (std::vector<std::string>{"Done. Good so"}));
}

TEST(NarrationUtterancesTest, JoinsPunctuationAndSortsWords)
{
    EXPECT_EQ(texts(Narration::utterances(evenly({"Hello", ",", "world", "’s"}), 0.7)),
              (std::vector<std::string>{"Hello, world’s"}));
    const auto u = Narration::utterances({{"two", 1.5, 1.7}, {" ", 1.2, 1.3}, {"one", 1.0, 1.2}}, 0.7);
    EXPECT_EQ(u, (std::vector<Utterance>{{"one two", 1.0, 1.7}}));
    EXPECT_TRUE(Narration::utterances({}, 0.7).empty());
    EXPECT_TRUE(Narration::utterances({{" ", 1, 2}}, 0.7).empty());
}

TEST(AlignNarrationTest, PointingWordsGoToTheNearestPointingStep)
{
    const std::vector<Anchor> anchors{{4.0, 5.0, false}, {6.2, 7.0, true}};
    const auto near = Narration::alignNarration({{"Look at this", 4.0, 5.0}}, anchors);
    EXPECT_EQ(near.matches, (std::vector<Match>{{1, "pointing words → circle"}}));
    EXPECT_EQ(near.utterancesOfStep, (std::vector<std::vector<std::size_t>>{{}, {0}}));
    const auto far = Narration::alignNarration({{"Look at this", 4.0, 4.6}}, anchors);
    EXPECT_EQ(far.matches, (std::vector<Match>{{0, "overlap 0.6s"}}));
}

TEST(AlignNarrationTest, OverlapAndNearestRules)
{
    const auto overlap = Narration::alignNarration({{"Go", 10.0, 12.0}}, {{9.0, 10.5, false}, {11.9, 13.0, false}});
    EXPECT_EQ(overlap.matches, (std::vector<Match>{{0, "overlap 0.8s"}}));

    const auto after = Narration::alignNarration({{"Go", 5.0, 6.0}}, {{4.0, 4.5, false}, {6.8, 7.0, false}});
    EXPECT_EQ(after.matches, (std::vector<Match>{{0, "said just after"}}));
    const auto before = Narration::alignNarration({{"Go", 5.0, 6.0}}, {{3.5, 4.0, false}, {6.8, 7.0, false}});
    EXPECT_EQ(before.matches, (std::vector<Match>{{1, "said just before"}}));
}

TEST(AlignNarrationTest, NoStepsOrNoUtterances)
{
    const auto none = Narration::alignNarration({{"a", 1, 2}, {"b", 3, 4}}, {});
    EXPECT_EQ(none.matches, (std::vector<Match>{{std::nullopt, "no steps"}, {std::nullopt, "no steps"}}));
    EXPECT_TRUE(none.utterancesOfStep.empty());
    const auto quiet = Narration::alignNarration({}, {{1, 2, false}, {3, 4, false}});
    EXPECT_EQ(quiet.utterancesOfStep, (std::vector<std::vector<std::size_t>>{{}, {}}));
    EXPECT_TRUE(quiet.matches.empty());
}

TEST(NarrationCleanTest, SpokenTextToASentence)
{
    const std::vector<std::pair<std::string, std::string>> cases{
        {"um so okay so the the button, uh", "The button."},
        {"all right, click Save", "Click Save."},
        {"uh", ""},
        {"— wait", "Wait."},
        {"Is it done?", "Is it done?"},
        {"yes, yes", "Yes, yes."},
        {"and then open the file:", "Open the file."},
        {"", ""},
        {"wait for it…", "Wait for it…"},
    };
    for (const auto& [spoken, written] : cases)
        EXPECT_EQ(Narration::clean(spoken), written) << spoken;
}

TEST(NarrationSummaryTest, ShortPhrases)
{
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"Okay, now I’m going to click the Export button. Then pick PDF.", "Click the Export button"},
        {"so", std::nullopt},
        {"something new here", "Something new here"},
        {"Let's just go ahead and open settings", "Open settings"},
        {"we need to", std::nullopt},
        {"now ok", std::nullopt},
        {"Click the big blue button in the upper right corner of the settings window please",
         "Click the big blue button in the upper right corner of the"},
    };
    for (const auto& [spoken, phrase] : cases)
        EXPECT_EQ(Narration::summaryPhrase(spoken), phrase) << spoken;
}

} // namespace
} // namespace quorva
