#include "model/AtomicFile.h"
#include "polish/StepPolisher.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>

namespace quorva {
namespace {

using StepPolisher::Job;
using StepPolisher::Request;

std::string data(const char* name) { return readFile(std::filesystem::path(QUORVA_TEST_DATA) / name); }

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

Job job(std::int64_t number, std::string action, std::string draftTitle)
{
    Job j;
    j.id = Uuid::random();
    j.number = number;
    j.facts.action = std::move(action);
    j.draftTitle = std::move(draftTitle);
    return j;
}

Request requestWithTitles(std::size_t count)
{
    Request r;
    for (std::size_t i = 0; i < count; ++i)
        r.allTitles.push_back("Title" + std::to_string(i + 1));
    r.allFacts.resize(count);
    return r;
}

std::string jsonPart(const std::string& prompt)
{
    const std::string head = "Rewrite these steps:\n";
    EXPECT_EQ(prompt.substr(0, head.size()), head);
    return prompt.substr(head.size());
}

TEST(PolisherTexts, InstructionsAreTheFixedText)
{
    EXPECT_EQ(StepPolisher::instructions(), data("instructions.txt"));
    EXPECT_EQ(StepPolisher::instructions().size(), 1495u); // "computer" where the text once said "Mac"
    EXPECT_EQ(titleSystemPrompt(), data("title-instructions.txt"));
    EXPECT_EQ(titleSystemPrompt().size(), 721u);
}

TEST(PolisherTexts, ExamplePairsAreTheFixedConversations)
{
    const auto expected = lines(data("example-pairs.txt"));
    const auto& pairs = StepPolisher::examplePairs();
    ASSERT_EQ(pairs.size(), 3u);
    ASSERT_EQ(expected.size(), 6u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(pairs[i].user, "Rewrite these steps:\n" + expected[2 * i]) << i;
        EXPECT_EQ(pairs[i].assistant, expected[2 * i + 1]) << i;
        // The user message reads back as a chunk input.
        EXPECT_TRUE(nlohmann::json::parse(jsonPart(pairs[i].user)).is_object());
    }
    EXPECT_EQ(pairs[2].assistant.find("guideTitle"), std::string::npos);
    EXPECT_EQ(pairs[0].assistant.rfind("{\"guideTitle\"", 0), 0u);
}

TEST(ChunkPrompt, FirstExampleBuiltFromJobs)
{
    Request r;
    r.allTitles = {"Click \u201CNew tab\u201D", "x", "Click \u201CTrash\u201D", "Type \u201Chdfc\u201D in the \u201CSearch mail\u201D field"};
    r.goalHint = "let's delete that hdfc mail from trash";
    r.allFacts.resize(4);
    auto j1 = job(1, "click", "Click \u201CNew tab\u201D");
    j1.facts.target = "New tab";
    j1.facts.role = "button";
    j1.facts.app = "Google Chrome";
    j1.narration = "okay so let's open a new tab first";
    auto j2 = job(2, "type", "Type \u201Cgmail.com\u201D in the \u201CAddress and search bar\u201D field and press Enter");
    j2.facts.target = "Address and search bar";
    j2.facts.role = "text field";
    j2.facts.typed = "gmail.com";
    j2.facts.pressedEnter = true;
    j2.facts.pageAfter = "Inbox (53) - Gmail";
    j2.facts.app = "Google Chrome";
    auto j3 = job(3, "click", "Click \u201CTrash\u201D");
    j3.facts.target = "Trash";
    j3.facts.role = "link";
    j3.facts.area = "sidebar";
    j3.facts.website = "mail.google.com";
    j3.facts.pageBefore = "Inbox (53) - Gmail";
    j3.facts.pageAfter = "Trash - Gmail";
    j3.facts.app = "Google Chrome";
    j3.narration = "click settings... no wait, trash";
    r.jobs = {j1, j2, j3};
    const auto expected = lines(data("example-pairs.txt"));
    const std::string prompt = StepPolisher::buildChunkPrompt(r.jobs, r, true);
    EXPECT_EQ(prompt, "Rewrite these steps:\n" + expected[0]);
}

TEST(ChunkPrompt, NeighboursCutsAndOptionalKeys)
{
    Request r = requestWithTitles(10);
    r.allTitles[1] = std::string(70, 'a');
    r.allTitles[7] = std::string(71, 'b');
    auto j3 = job(3, "click", "Click");
    j3.facts.target = std::string(81, 't');
    j3.facts.pageBefore = "docs/guide";
    j3.facts.app = "Safari";
    auto j7 = job(7, "type", "Type");
    j7.facts.typed = std::string(121, 'y');
    j7.facts.chosenFrom = "";
    j7.facts.app = "Finder";
    j7.narration = std::string(401, 'n');
    const std::string json = jsonPart(StepPolisher::buildChunkPrompt({j3, j7}, r, false));
    const auto parsed = nlohmann::json::parse(json);
    EXPECT_EQ(parsed["before"], nlohmann::json::array({std::string(70, 'a')}));
    EXPECT_EQ(parsed["after"], nlohmann::json::array({std::string(69, 'b') + "\u2026"}));
    EXPECT_FALSE(parsed.contains("goalHint"));
    EXPECT_EQ(parsed["steps"][0]["target"], std::string(79, 't') + "\u2026");
    EXPECT_EQ(parsed["steps"][1]["typedText"], std::string(119, 'y') + "\u2026");
    EXPECT_EQ(parsed["steps"][1]["narration"], std::string(399, 'n') + "\u2026");
    EXPECT_EQ(parsed["steps"][1]["chosenFrom"], "the menu opened in the previous step");
    EXPECT_FALSE(parsed["steps"][1].contains("pressedEnter"));
    EXPECT_NE(json.find("\"pageBefore\":\"docs/guide\""), std::string::npos);
    EXPECT_EQ(json.find("\\/"), std::string::npos);
    EXPECT_EQ(json.find("\\u"), std::string::npos);
}

TEST(ChunkPrompt, ChunkAppAndStepApps)
{
    Request r = requestWithTitles(4);
    r.goalHint = "";
    std::vector<Job> jobs;
    for (int i = 1; i <= 4; ++i) {
        auto j = job(i, "click", "Click");
        j.facts.app = i == 3 ? "Finder" : "Safari";
        jobs.push_back(j);
    }
    jobs[1].facts.chosenFrom = "Format";
    jobs[2].facts.pressedEnter = true;
    const auto parsed = nlohmann::json::parse(jsonPart(StepPolisher::buildChunkPrompt(jobs, r, false)));
    EXPECT_EQ(parsed["app"], "Safari");
    EXPECT_EQ(parsed["goalHint"], "");
    EXPECT_EQ(parsed["before"], nlohmann::json::array());
    EXPECT_EQ(parsed["after"], nlohmann::json::array());
    EXPECT_FALSE(parsed["steps"][0].contains("app"));
    EXPECT_EQ(parsed["steps"][2]["app"], "Finder");
    EXPECT_EQ(parsed["steps"][2]["pressedEnter"], true);
    EXPECT_EQ(parsed["steps"][1]["chosenFrom"], "the \u201CFormat\u201D menu opened in the previous step");

    for (auto& j : jobs)
        j.facts.app.reset();
    r.goalHint = std::string(301, 'g');
    const auto noApp = nlohmann::json::parse(jsonPart(StepPolisher::buildChunkPrompt(jobs, r, false)));
    EXPECT_FALSE(noApp.contains("app"));
    EXPECT_EQ(noApp["goalHint"], std::string(299, 'g') + "\u2026");
}

TEST(ChunkPrompt, UnwritableTextGivesEmptyObject)
{
    Request r = requestWithTitles(1);
    auto j = job(1, "click", "Click \xFF\xFE");
    EXPECT_EQ(StepPolisher::buildChunkPrompt({j}, r, false), "Rewrite these steps:\n{}");
}

} // namespace
} // namespace quorva
