#include "generation/PipelineDebugLog.h"

#include "GenerationFixtures.h"
#include "model/IsoDate.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

namespace quorva {
namespace {

using Kind = UserAction::Kind;

Date fixedDate()
{
    return *parseIsoDate("2025-03-04T09:15:27Z");
}

Json fileOf(const PipelineDebugLog& log)
{
    return parseJsonText(log.encode(8, fixedDate()));
}

TEST(PipelineDebugLogTest, EmptyRunWritesEmptyListsAndNoGoal)
{
    PipelineDebugLog log;
    const std::string text = log.encode(8, fixedDate());
    const Json file = parseJsonText(text);
    EXPECT_EQ(file["createdAt"], "2025-03-04T09:15:27Z");
    EXPECT_EQ(file["generatorVersion"], 8);
    EXPECT_TRUE(file["generatorVersion"].is_number_integer());
    for (const char* list : {"actions", "rules", "steps", "utterances"})
        EXPECT_EQ(file[list], Json::array()) << list;
    EXPECT_FALSE(file.contains("goalHint"));
    // Keys in alphabetical order.
    EXPECT_LT(text.find("\"actions\""), text.find("\"createdAt\""));
    EXPECT_LT(text.find("\"createdAt\""), text.find("\"generatorVersion\""));
    EXPECT_LT(text.find("\"rules\""), text.find("\"steps\""));
    EXPECT_LT(text.find("\"steps\""), text.find("\"utterances\""));
}

// Every click and key says which element it was given and how; what was
// typed never appears, and keys hidden for want of a known focus are counted.
TEST(PipelineDebugLogTest, InputsSayWhichElementAndHow)
{
    auto key = [](double time, std::string text, std::optional<std::string> source, std::optional<UIElementInfo> element) {
        TimelineEvent e;
        e.kind = TimelineEvent::Kind::key;
        e.time = time;
        e.key = KeyInfo{KeyInfo::Kind::text, std::move(text), 0, false};
        e.elementSource = std::move(source);
        e.element = std::move(element);
        return e;
    };
    UIElementInfo name;
    name.role = "AXTextField";
    name.title = "Full name";
    TimelineEvent click;
    click.kind = TimelineEvent::Kind::down;
    click.time = 1.0;
    click.elementSource = "could not read";
    click.nameToldAfterPress = true;
    TimelineEvent move;
    move.kind = TimelineEvent::Kind::move;
    const std::vector<TimelineEvent> events{click, move, key(1.2, "Ada", "focus", name), key(1.5, "•", "none", std::nullopt),
                                            key(1.6, "••", "none", std::nullopt), key(2.0, "x", std::nullopt, std::nullopt)};
    PipelineDebugLog log;
    log.logInputs(events);
    const Json file = fileOf(log);
    ASSERT_EQ(file["inputs"].size(), 5u) << "moves are not inputs";
    const std::vector<std::pair<std::string, std::string>> expected{
        {"click", "could not read"}, {"key", "focus timeline"}, {"key", "none"}, {"key", "none"}, {"key", "none"}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(file["inputs"][i]["kind"], expected[i].first) << i;
        EXPECT_EQ(file["inputs"][i]["element"], expected[i].second) << i;
    }
    // A button the click may have renamed before it was read says so.
    EXPECT_EQ(file["inputs"][0]["nameToldAfterPress"], true);
    EXPECT_FALSE(file["inputs"][1].contains("nameToldAfterPress"));
    EXPECT_EQ(file["inputs"][1]["label"], "Full name");
    EXPECT_EQ(file["inputs"][1]["role"], "AXTextField");
    EXPECT_EQ(file["keysWithUnknownFocus"], 2);
    EXPECT_EQ(log.encode(8, fixedDate()).find("Ada"), std::string::npos) << "typed text stays out of the inputs";
}

// Every click says which element it got and how, and what became of it:
// a step, joined into another action's step, or no step and why.
TEST(PipelineDebugLogTest, EveryClickSaysHowItsElementWasFoundAndWhatBecameOfIt)
{
    auto down = [](double time, std::string source) {
        TimelineEvent e;
        e.kind = TimelineEvent::Kind::down;
        e.time = time;
        e.elementSource = std::move(source);
        return e;
    };
    PipelineDebugLog log;
    log.logInputs({down(1.0, "lookup"), down(1.3, "lookup"), down(2.0, "rest"), down(3.0, "none"), down(4.0, "focus")});
    UserAction twice = test::action(Kind::doubleClick, 1.0, 1.0, test::element("AXButton", "Open"));
    UserAction background = test::action(Kind::click, 2.0, 2.0, test::element("AXWebArea"));
    UserAction menu = test::action(Kind::click, 3.5, 4.0, test::element("AXMenuItem", "File › Open"));
    log.logActions({twice, background, menu}, {0, 2}, {{1, "a click on the background (AXWebArea) that changed less than 5 % of the screen"}});

    const auto inputs = log.inputs();
    ASSERT_EQ(inputs.size(), 5u);
    EXPECT_EQ(inputs[0].outcome, "step");
    EXPECT_EQ(inputs[1].outcome, "step (joined into the doubleClick at 1.00 s)");
    EXPECT_EQ(inputs[2].outcome, "no step: a click on the background (AXWebArea) that changed less than 5 % of the screen");
    EXPECT_EQ(inputs[3].outcome, "no step: dropped or joined by the clean-up (see the rules)");
    EXPECT_EQ(inputs[4].outcome, "step (joined into the click at 3.50 s)");

    const auto actions = log.actions();
    EXPECT_EQ(actions[0].element, "look-up");
    EXPECT_FALSE(actions[0].reason);
    EXPECT_EQ(actions[1].element, "rest");
    EXPECT_EQ(actions[1].reason, "a click on the background (AXWebArea) that changed less than 5 % of the screen");
    EXPECT_FALSE(actions[2].element) << "no press began the merged menu click at 3.5 s";

    const Json file = fileOf(log);
    EXPECT_EQ(file["actions"][1]["element"], "rest");
    EXPECT_EQ(file["actions"][1]["reason"], *actions[1].reason);
    EXPECT_EQ(file["inputs"][2]["outcome"], *inputs[2].outcome);
    EXPECT_EQ(file["inputs"][2]["element"], "rest");
}

TEST(PipelineDebugLogTest, ActionEntries)
{
    PipelineDebugLog log;
    UIElementInfo button = test::element("AXButton", "Open");
    button.website = "example.com";
    button.area = "navigation";
    UserAction click = test::action(Kind::click, 1, 1, button);
    click.note = "Menu clicks were joined into one step.";
    UserAction longTyping = test::action(Kind::typing, 2, 3, std::nullopt, std::string(200, 'x'));
    UserAction shortcut = test::action(Kind::shortcut, 4, 4, std::nullopt, std::string(90, 'y'));
    UserAction bare = test::action(Kind::scroll, 5, 6);

    log.logActions({click}, {0});
    log.logActions({click, longTyping, shortcut, bare}, {0, 3});
    const auto entries = log.actions();
    ASSERT_EQ(entries.size(), 4u); // the second call replaced the first
    EXPECT_EQ(entries[0].label, "Open");
    EXPECT_EQ(entries[0].outcome, "step");
    EXPECT_EQ(entries[1].text, std::string(80, 'x'));
    EXPECT_EQ(entries[1].outcome, "no step (no screen change, or folded into a neighbour)");
    EXPECT_EQ(entries[2].text, std::string(90, 'y'));

    const Json file = fileOf(log);
    EXPECT_EQ(file["actions"][0],
              (Json{{"area", "navigation"}, {"end", 1.0}, {"kind", "click"}, {"label", "Open"},
                    {"note", "Menu clicks were joined into one step."}, {"outcome", "step"}, {"role", "AXButton"},
                    {"start", 1.0}, {"website", "example.com"}}));
    EXPECT_EQ(file["actions"][3], (Json{{"end", 6.0}, {"kind", "scroll"}, {"outcome", "step"}, {"start", 5.0}}));
}

TEST(PipelineDebugLogTest, SignInTextIsNeverWrittenInTheClear)
{
    UIElementInfo password = test::element("AXTextField", "Password");
    password.subrole = "AXSecureTextField";
    UIElementInfo email = test::element("AXTextField", "Email address");
    UIElementInfo user = test::element("AXTextField", "Username");
    UIElementInfo search = test::element("AXSearchField", "Search");

    const std::vector<std::pair<UserAction, std::optional<std::string>>> cases{
        {test::action(Kind::typing, 1, 2, password, "hunter2"), "[password]"},
        {test::action(Kind::typing, 1, 2, std::nullopt, "••••"), "[password]"},
        {test::action(Kind::typing, 1, 2, email, "me@example.com"), "[email]"},
        {test::action(Kind::typing, 1, 2, search, "  someone@example.org "), "[email]"},
        {test::action(Kind::typing, 1, 2, user, "jdoe"), "[username]"},
        {test::action(Kind::typing, 1, 2, search, "weather"), "weather"},
    };
    for (const auto& [typing, expected] : cases) {
        PipelineDebugLog log;
        log.logActions({typing}, {});
        EXPECT_EQ(log.actions()[0].text, expected) << *typing.text;
        const std::string text = log.encode(8, fixedDate());
        if (expected != typing.text) {
            EXPECT_EQ(text.find(*typing.text), std::string::npos) << text;
        }
    }
}

TEST(PipelineDebugLogTest, UtterancesStepsAndGoal)
{
    PipelineDebugLog log;
    log.appendRule("merged menu path: File › Open");
    log.appendUtterance({"Click here", 1.0, 1.5, 2, "overlap 0.5s"});
    log.appendUtterance({"Thanks", 9.0, 9.5, std::nullopt, "no steps"});
    log.appendStep({1, "click", "Click “Open”", 1.0, 1.0, "", std::nullopt});
    log.appendStep({2, "typing", "Type “a/b”", 2.0, 3.0, "Type it.", "check this"});
    log.setGoal("Open a file");
    const std::string text = log.encode(8, fixedDate());
    const Json file = parseJsonText(text);
    EXPECT_EQ(file["rules"], Json::array({"merged menu path: File › Open"}));
    EXPECT_EQ(file["utterances"][0], (Json{{"end", 1.5}, {"reason", "overlap 0.5s"}, {"start", 1.0}, {"step", 2},
                                          {"text", "Click here"}}));
    EXPECT_FALSE(file["utterances"][1].contains("step"));
    EXPECT_EQ(file["steps"][0], (Json{{"end", 1.0}, {"kind", "click"}, {"narration", ""}, {"number", 1},
                                     {"start", 1.0}, {"title", "Click “Open”"}}));
    EXPECT_EQ(file["steps"][1]["reviewReason"], "check this");
    EXPECT_EQ(file["goalHint"], "Open a file");
    // Slashes stay plain in this file.
    EXPECT_NE(text.find("Type “a/b”"), std::string::npos);
    EXPECT_EQ(text.find("\\/"), std::string::npos);
}

TEST(PipelineDebugLogTest, WritesAtomicallyAndNeverFails)
{
    test::TempDir dir;
    PipelineDebugLog log;
    log.appendRule("first run");
    log.write(dir.path(), 8);
    const Json file = parseJsonText(readFile(dir / "pipeline-debug.json"));
    EXPECT_EQ(file["rules"], Json::array({"first run"}));

    PipelineDebugLog second;
    second.write(dir.path(), 8);
    EXPECT_EQ(parseJsonText(readFile(dir / "pipeline-debug.json"))["rules"], Json::array());

    // A folder that does not exist: nothing written, nothing thrown.
    EXPECT_NO_THROW(log.write(dir / "missing" / "deeper", 8));
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

TEST(PipelineDebugLogTest, ARecordThatCannotBeEncodedLeavesTheEarlierFile)
{
    test::TempDir dir;
    PipelineDebugLog first;
    first.appendRule("earlier run");
    first.write(dir.path(), 8);
    PipelineDebugLog broken;
    broken.logActions({test::action(Kind::click, std::numeric_limits<double>::quiet_NaN())}, {});
    EXPECT_NO_THROW(broken.write(dir.path(), 8));
    EXPECT_EQ(parseJsonText(readFile(dir / "pipeline-debug.json"))["rules"], Json::array({"earlier run"}));
}

TEST(PipelineDebugLogTest, StagesOnSeveralThreadsLoseNoNote)
{
    PipelineDebugLog log;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&log, t] {
            for (int i = 0; i < 250; ++i)
                log.appendRule(std::to_string(t) + ":" + std::to_string(i));
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(log.rules().size(), 1000u);
}

} // namespace
} // namespace quorva
