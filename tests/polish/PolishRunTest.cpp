#include "Printers.h"
#include "ScriptedEngine.h"
#include "model/AtomicFile.h"
#include "model/Logger.h"
#include "polish/PolishDebugLog.h"
#include "polish/StepPolisher.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quorva {
namespace {

using PolishCheck::Accept;
using PolishCheck::Reject;
using PolishCheck::TitleOnly;
using StepPolisher::Event;
using StepPolisher::GuideTitleEvent;
using StepPolisher::Job;
using StepPolisher::Request;
using StepPolisher::StepEvent;

const char* const kTargets[] = {"Save", "Export", "Print", "Share", "Copy", "Delete", "Rename", "Archive",
                                "Upload", "Download", "Refresh", "Search"};

std::string target(std::int64_t number) { return kTargets[(number - 1) % 12]; }

struct ModelStep {
    std::int64_t id;
    std::string title;
    std::string description;
};

ModelStep good(std::int64_t id)
{
    return {id, "Click " + target(id), "Press the " + target(id) + " control in the window."};
}
ModelStep generic(std::int64_t id) { return {id, "Click here", "Press the control."}; }
ModelStep noDescription(std::int64_t id) { return {id, "Click " + target(id), ""}; }

std::string reply(const std::vector<ModelStep>& steps, const std::string& chatter = "")
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& s : steps)
        list.push_back({{"id", s.id}, {"title", s.title}, {"description", s.description}});
    return chatter + nlohmann::ordered_json{{"steps", list}}.dump() + chatter;
}

Accept accepted(std::int64_t id)
{
    return Accept{"Click " + target(id), "Press the " + target(id) + " control in the window."};
}

// A guide of `count` click steps in the app Notes; every step is a job.
Request guide(std::int64_t count)
{
    Request r;
    for (std::int64_t n = 1; n <= count; ++n) {
        Job j;
        j.id = Uuid::random();
        j.number = n;
        j.facts.action = "click";
        j.facts.target = target(n);
        j.facts.app = "Notes";
        j.draftTitle = "Click \u201C" + target(n) + "\u201D";
        r.jobs.push_back(j);
        r.allTitles.push_back(j.draftTitle);
        r.allFacts.push_back(j.facts);
    }
    return r;
}

// The ids asked for in a chunk prompt.
std::vector<std::int64_t> askedIds(const GenerationRequest& request)
{
    const std::string head = "Rewrite these steps:\n";
    std::string json = request.prompt.substr(head.size());
    json = json.substr(0, json.find("\n\n"));
    std::vector<std::int64_t> ids;
    const auto parsed = nlohmann::json::parse(json);
    for (const auto& s : parsed["steps"])
        ids.push_back(s["id"].get<std::int64_t>());
    return ids;
}

class PolishRun : public ::testing::Test {
protected:
    test::ScriptedEngine engine;
    test::TempDir dir;
    std::vector<Event> events;

    void run(const Request& request, std::stop_token stop = {})
    {
        StepPolisher::polish(request, "/models/language", engine, [this](const Event& e) { events.push_back(e); },
                             stop);
    }

    Request withDebug(Request r)
    {
        r.debugDirectory = dir.path();
        return r;
    }

    nlohmann::json debugFile() const
    {
        return nlohmann::json::parse(readFile(dir.path() / "polish-debug.json"));
    }

    std::string outcomeOf(const Request& r, std::int64_t number, std::size_t occurrence = 0) const
    {
        const Uuid id = r.jobs.at(static_cast<std::size_t>(number - 1)).id;
        for (const auto& e : events)
            if (auto* s = std::get_if<StepEvent>(&e); s && s->id == id) {
                if (occurrence-- == 0)
                    return PolishCheck::describe(s->outcome);
            }
        return "none";
    }

    std::vector<std::int64_t> eventNumbers(const Request& r) const
    {
        std::vector<std::int64_t> out;
        for (const auto& e : events)
            if (auto* s = std::get_if<StepEvent>(&e))
                for (const auto& j : r.jobs)
                    if (j.id == s->id)
                        out.push_back(j.number);
        return out;
    }
};

TEST_F(PolishRun, CleanReplyIsAcceptedStepByStepInReplyOrder)
{
    const Request r = withDebug(guide(3));
    engine.add(reply({good(2), good(1), good(3)}));
    run(r);

    ASSERT_EQ(engine.requests.size(), 1u);
    const auto& call = engine.requests[0];
    EXPECT_EQ(call.maxTokens, 60 + 45 * 3);
    EXPECT_EQ(call.instructions, StepPolisher::instructions());
    EXPECT_EQ(call.examples, StepPolisher::examplePairs());
    EXPECT_EQ(call.prompt, StepPolisher::buildChunkPrompt(r.jobs, r, false));
    EXPECT_EQ(call.modelFolder, std::filesystem::path("/models/language"));
    EXPECT_EQ(eventNumbers(r), (std::vector<std::int64_t>{2, 1, 3}));
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(outcomeOf(r, n), PolishCheck::describe(accepted(n)));

    const auto file = debugFile();
    ASSERT_EQ(file["calls"].size(), 1u);
    EXPECT_EQ(file["calls"][0]["kind"], "steps");
    EXPECT_EQ(file["calls"][0]["reply"], reply({good(2), good(1), good(3)}));
    ASSERT_EQ(file["steps"].size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(file["steps"][i]["id"], i + 1);
        EXPECT_EQ(file["steps"][i]["verdict"], "accepted");
    }
}

TEST_F(PolishRun, EachStepIsDeliveredBeforeTheRestOfTheReplyStreams)
{
    const Request r = guide(2);
    engine.pieceSize = 1;
    engine.add(reply({good(1), good(2)}));
    std::vector<std::size_t> streamedAtEvent;
    StepPolisher::polish(r, "/m", engine, [&](const Event&) { streamedAtEvent.push_back(engine.streamed[0].size()); });
    ASSERT_EQ(streamedAtEvent.size(), 2u);
    EXPECT_LT(streamedAtEvent[0], reply({good(1)}).size());
}

TEST_F(PolishRun, GenerationStopsOnceEveryStepCameBack)
{
    const Request r = guide(2);
    engine.add(reply({good(1), good(2)}) + " and a long trailing explanation that is never needed");
    run(r);
    EXPECT_EQ(engine.streamed[0].find("explanation"), std::string::npos);
}

TEST_F(PolishRun, MissingStepsAreAskedAgainOnce)
{
    const Request r = withDebug(guide(3));
    engine.add(reply({good(1), good(3)}));
    engine.add(reply({good(2)}));
    run(r);
    ASSERT_EQ(engine.requests.size(), 2u);
    EXPECT_EQ(askedIds(engine.requests[1]), (std::vector<std::int64_t>{2}));
    EXPECT_EQ(engine.requests[1].maxTokens, 105);
    EXPECT_EQ(eventNumbers(r), (std::vector<std::int64_t>{1, 3, 2}));
    EXPECT_EQ(outcomeOf(r, 2), PolishCheck::describe(accepted(2)));
}

TEST_F(PolishRun, StepsMissingTwiceAreRejectedWithNoOutput)
{
    const Request r = withDebug(guide(2));
    engine.add(reply({good(1)}));
    engine.add("");
    run(r);
    EXPECT_EQ(engine.requests.size(), 2u);
    EXPECT_EQ(outcomeOf(r, 2), PolishCheck::describe(Reject{"no output"}));
    const auto file = debugFile();
    ASSERT_EQ(file["steps"].size(), 2u);
    EXPECT_EQ(file["steps"][1]["id"], 2);
    EXPECT_EQ(file["steps"][1]["verdict"], "no output");
    EXPECT_EQ(file["steps"][1]["modelTitle"], "");
    EXPECT_EQ(file["steps"][1]["modelDescription"], "");
}

TEST_F(PolishRun, BadRepliesNeverCrashAndNeverLoseAStep)
{
    struct Case {
        const char* name;
        std::string first;
        std::string second;
    } cases[] = {
        {"empty", "", ""},
        {"chatter only", "I cannot help with that.", "Sure!"},
        {"cut off mid-object", R"({"steps":[{"id":1,"title":"Click Save","descr)", R"({"steps":[{"id":1,"tit)"},
        {"unknown and string ids", R"({"steps":[{"id":7,"title":"x"},{"id":" +1 ","title":"Click Save","description":"Press the Save control in the window."}]})", ""},
        {"not an object", R"({"steps":[["id",1],{"id":"one"}]})", R"({"steps":[{}]})"},
    };
    for (const auto& c : cases) {
        test::ScriptedEngine local;
        local.add(c.first);
        local.add(c.second);
        const Request r = guide(1);
        std::vector<Event> got;
        StepPolisher::polish(r, "/m", local, [&](const Event& e) { got.push_back(e); });
        ASSERT_EQ(got.size(), 1u) << c.name;
        const auto& outcome = std::get<StepEvent>(got[0]).outcome;
        if (std::string(c.name) == "unknown and string ids")
            EXPECT_EQ(PolishCheck::describe(outcome), PolishCheck::describe(accepted(1))) << c.name;
        else
            EXPECT_EQ(PolishCheck::describe(outcome), PolishCheck::describe(Reject{"no output"})) << c.name;
    }
}

TEST_F(PolishRun, RejectedStepsAreRetriedAndTheBetterOutcomeKept)
{
    const Request r = withDebug(guide(6));
    // First call: 1 accepted, 2 rejected, 3 title only, 4 rejected, 5 title only, 6 rejected.
    engine.add(reply({good(1), generic(2), noDescription(3), generic(4), noDescription(5), generic(6)}));
    // Retry: 2 accepted, 3 rejected, 4 title only, 5 not returned, 6 rejected again.
    engine.add(reply({good(2), generic(3), noDescription(4), {6, "Open here", "x"}}));
    run(r);

    ASSERT_EQ(engine.requests.size(), 2u);
    EXPECT_EQ(askedIds(engine.requests[1]), (std::vector<std::int64_t>{2, 3, 4, 5, 6}));
    const std::string reasons = "Step 2: generic title\nStep 3: empty description\nStep 4: generic title\n"
                                "Step 5: empty description\nStep 6: generic title";
    EXPECT_EQ(engine.requests[1].prompt, StepPolisher::buildChunkPrompt({r.jobs[1], r.jobs[2], r.jobs[3], r.jobs[4], r.jobs[5]}, r, false) +
                                             std::string(StepPolisher::kRetryNoteStart) + reasons +
                                             std::string(StepPolisher::kRetryNoteEnd));

    EXPECT_EQ(eventNumbers(r), (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(outcomeOf(r, 2), PolishCheck::describe(accepted(2)));
    EXPECT_EQ(outcomeOf(r, 3), PolishCheck::describe(TitleOnly{"Click Print", "empty description"}));
    EXPECT_EQ(outcomeOf(r, 4), PolishCheck::describe(TitleOnly{"Click Share", "empty description"}));
    EXPECT_EQ(outcomeOf(r, 5), PolishCheck::describe(TitleOnly{"Click Copy", "empty description"}));
    EXPECT_EQ(outcomeOf(r, 6), PolishCheck::describe(Reject{"generic title"}));
    for (int n = 1; n <= 6; ++n)
        EXPECT_EQ(outcomeOf(r, n, 1), "none") << "step " << n << " delivered twice";

    const auto file = debugFile();
    std::vector<std::string> verdicts2;
    for (const auto& s : file["steps"])
        if (s["id"] == 2)
            verdicts2.push_back(s["verdict"]);
    EXPECT_EQ(verdicts2, (std::vector<std::string>{"kept generated text: generic title", "retry: accepted"}));
    EXPECT_EQ(file["calls"].size(), 2u);
}

TEST_F(PolishRun, EventOrderWithinAChunk)
{
    const Request r = guide(5);
    engine.add(reply({good(5), generic(2), good(1)}));
    engine.add(reply({good(3)}));
    engine.add(reply({noDescription(2)}));
    run(r);
    // Missing steps are asked again once only.
    ASSERT_EQ(engine.requests.size(), 3u);
    EXPECT_EQ(askedIds(engine.requests[1]), (std::vector<std::int64_t>{3, 4}));
    EXPECT_EQ(askedIds(engine.requests[2]), (std::vector<std::int64_t>{2}));
    // First-call accepts, missing-steps retry accepts, "no output", then the held steps.
    EXPECT_EQ(eventNumbers(r), (std::vector<std::int64_t>{5, 1, 3, 4, 2}));
    EXPECT_EQ(outcomeOf(r, 4), PolishCheck::describe(Reject{"no output"}));
    EXPECT_EQ(outcomeOf(r, 2), PolishCheck::describe(TitleOnly{"Click Export", "empty description"}));
}

TEST_F(PolishRun, LogLinesOfACallAndTheRun)
{
    const Request r = guide(10);
    std::vector<ModelStep> steps;
    for (int n = 1; n <= 10; ++n)
        steps.push_back(good(n));
    GenerationStats stats;
    stats.promptTokens = 2150;
    stats.outputTokens = 480;
    stats.promptSeconds = 1.234;
    stats.generateSeconds = 12;
    stats.firstTokenSeconds = 1.5;
    stats.seconds = 13.8;
    engine.add(reply(steps), stats);
    Logger::setStderrEnabled(true);
    testing::internal::CaptureStderr();
    run(r);
    const std::string logged = testing::internal::GetCapturedStderr();
    Logger::setStderrEnabled(false);
    EXPECT_NE(logged.find("Call: 10 step(s) \u00B7 prompt 2150 tok in 1.23s \u00B7 output 480 tok at 40 tok/s \u00B7 first "
                          "text after 1.50s \u00B7 total 13.80s"),
              std::string::npos)
        << logged;
    EXPECT_NE(logged.find("Polished 10 step(s) in 1 call(s), "), std::string::npos) << logged;
    EXPECT_EQ(logged.find("Retrying"), std::string::npos);
}

TEST_F(PolishRun, ChunksOfTenWithBudgets)
{
    engine.responder = [](const GenerationRequest& request) {
        std::vector<ModelStep> steps;
        for (auto id : askedIds(request))
            steps.push_back(good(id));
        return reply(steps);
    };
    for (auto [count, expected] : std::vector<std::pair<int, std::vector<std::size_t>>>{
             {10, {10}}, {11, {10, 1}}, {25, {10, 10, 5}}}) {
        engine.requests.clear();
        events.clear();
        const Request r = guide(count);
        run(r);
        std::vector<std::size_t> sizes;
        for (const auto& call : engine.requests) {
            sizes.push_back(askedIds(call).size());
            EXPECT_EQ(call.maxTokens, 60 + 45 * static_cast<int>(askedIds(call).size()));
        }
        EXPECT_EQ(sizes, expected) << count;
        EXPECT_EQ(events.size(), static_cast<std::size_t>(count));
    }
}

TEST_F(PolishRun, OnlyPolishableStepOfEight)
{
    Request full = guide(8);
    Request r = full;
    r.jobs = {full.jobs[4]};
    r.allFacts[2].reset();
    engine.add(reply({good(5)}));
    run(r);
    const auto parsed = nlohmann::json::parse(engine.requests[0].prompt.substr(21));
    EXPECT_EQ(parsed["steps"][0]["id"], 5);
    EXPECT_EQ(parsed["before"][0], r.allTitles[3]);
    EXPECT_EQ(parsed["after"][0], r.allTitles[5]);
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(PolishRun, EmptyRequestDoesNothing)
{
    Request r = withDebug(guide(2));
    r.jobs.clear();
    r.wantsGuideTitle = true;
    run(r);
    EXPECT_TRUE(engine.requests.empty());
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "polish-debug.json"));
}

TEST_F(PolishRun, GuideTitleAcceptedAfterEveryStep)
{
    Request r = withDebug(guide(3));
    r.wantsGuideTitle = true;
    engine.add(reply({good(1), good(2), {3, "Click Print", ""}}));
    engine.add(reply({good(3)}));
    engine.add(R"({"guideTitle": "how to print the report."} trailing)");
    run(r);

    ASSERT_EQ(engine.requests.size(), 3u);
    const auto& titleCall = engine.requests[2];
    EXPECT_EQ(titleCall.instructions, titleSystemPrompt());
    EXPECT_TRUE(titleCall.examples.empty());
    EXPECT_EQ(titleCall.maxTokens, 40);
    EXPECT_EQ(titleCall.prompt, "App: Notes\n"
                                "Names on screen the user used, in order: \u201CSave\u201D, \u201CExport\u201D, \u201CPrint\u201D\n"
                                "Steps:\n1. Click Save\n2. Click Export\n3. Click Print");
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(std::get<GuideTitleEvent>(events.back()).title, "How to print the report");
    EXPECT_EQ(engine.streamed[2].find("trailing"), std::string::npos);
    const auto file = debugFile();
    EXPECT_EQ(file["calls"][2]["kind"], "guide title");
}

TEST_F(PolishRun, GuideTitleRetriedOnceWithANote)
{
    Request r = withDebug(guide(3));
    r.wantsGuideTitle = true;
    r.goalHint = "make things";
    engine.add(reply({good(1), good(2), good(3)}));
    engine.add(R"({"guideTitle":"How to Make Things"})");
    engine.add(R"({"guideTitle":"How to Export Files"})");
    run(r);
    ASSERT_EQ(engine.requests.size(), 3u);
    EXPECT_EQ(engine.requests[2].prompt,
              engine.requests[1].prompt +
                  "\n\nYour last title, \"How to Make Things\", doesn't say where the user ends up. Use one of these "
                  "names as a name: \u201CSave\u201D, \u201CExport\u201D, \u201CPrint\u201D.");
    EXPECT_NE(engine.requests[1].prompt.find("What the user said and typed: make things\n"), std::string::npos);
    EXPECT_EQ(std::get<GuideTitleEvent>(events.back()).title, "How to Export Files");
    EXPECT_EQ(debugFile()["calls"][2]["kind"], "guide title retry");
}

TEST_F(PolishRun, GuideTitleFallsBackToTheLastNames)
{
    Request r = guide(3);
    r.wantsGuideTitle = true;
    r.jobs[2].facts.website = "notes.example.com";
    r.allFacts[2] = r.jobs[2].facts;
    engine.add(reply({good(1), good(2), good(3)}));
    engine.add(R"({"guideTitle":"Click here"})");
    engine.add("no title at all");
    run(r);
    EXPECT_EQ(engine.requests.size(), 3u);
    EXPECT_EQ(engine.requests[2].prompt,
              engine.requests[1].prompt + "\n\nYour last title wasn't usable. Reply with a short \"How to ...\" title "
                                          "using only names from the input.");
    EXPECT_EQ(std::get<GuideTitleEvent>(events.back()).title, "How to Open Save on notes.example.com");
}

TEST_F(PolishRun, NoGuideTitleWhenNotWanted)
{
    const Request r = guide(1);
    engine.add(R"({"guideTitle":"How to Save","steps":[{"id":1,"title":"Click Save","description":"Press the Save control in the window."}]})");
    run(r);
    EXPECT_EQ(engine.requests.size(), 1u);
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(PolishRun, EngineFailureMidStreamKeepsDeliveredStepsAndWritesTheDebugFile)
{
    const Request r = withDebug(guide(3));
    engine.pieceSize = 10;
    const std::string text = reply({good(1), good(2), good(3)});
    engine.addFailure(reply({good(1)}).size() / 10 + 2, text);
    EXPECT_THROW(run(r), test::ScriptedEngineError);
    EXPECT_EQ(eventNumbers(r), (std::vector<std::int64_t>{1}));
    const auto file = debugFile();
    EXPECT_TRUE(file["calls"].empty());
    ASSERT_EQ(file["steps"].size(), 1u);
    EXPECT_EQ(file["steps"][0]["verdict"], "accepted");
}

TEST_F(PolishRun, GuideTitleFailureFailsTheRunAfterTheSteps)
{
    Request r = withDebug(guide(2));
    r.wantsGuideTitle = true;
    engine.add(reply({good(1), good(2)}));
    engine.addFailure(0);
    EXPECT_THROW(run(r), test::ScriptedEngineError);
    EXPECT_EQ(events.size(), 2u);
    EXPECT_EQ(debugFile()["calls"].size(), 1u);
}

TEST_F(PolishRun, CancellationBeforeAChunk)
{
    const Request r = withDebug(guide(12));
    std::stop_source stop;
    engine.responder = [](const GenerationRequest& request) {
        std::vector<ModelStep> steps;
        for (auto id : askedIds(request))
            steps.push_back(good(id));
        return reply(steps);
    };
    StepPolisher::EventHandler handler = [&](const Event& e) {
        events.push_back(e);
        stop.request_stop();
    };
    EXPECT_THROW(StepPolisher::polish(r, "/m", engine, handler, stop.get_token()), PolishCancelledError);
    EXPECT_EQ(engine.requests.size(), 1u);
    EXPECT_EQ(events.size(), 10u);
    EXPECT_EQ(debugFile()["steps"].size(), 10u);

    std::stop_source already;
    already.request_stop();
    events.clear();
    engine.requests.clear();
    EXPECT_THROW(StepPolisher::polish(r, "/m", engine, handler, already.get_token()), PolishCancelledError);
    EXPECT_TRUE(engine.requests.empty());
    EXPECT_TRUE(debugFile()["steps"].empty());
}

TEST_F(PolishRun, PrivateTypedTextNeverReachesTheModelOrTheDebugFile)
{
    Request r = withDebug(guide(2));
    const std::string secret = "jane.doe@example.com";
    r.jobs[0].facts.action = "type";
    r.jobs[0].facts.typed = secret;
    r.jobs[0].facts.target = "Email";
    r.jobs[0].draftTitle = "Type \u201C" + secret + "\u201D";
    r.jobs[0].narration = "now I type " + secret;
    r.allTitles[0] = r.jobs[0].draftTitle;
    r.allFacts[0] = r.jobs[0].facts;
    r.jobs[1].facts.action = "type";
    r.jobs[1].facts.typed = "\u2022\u2022\u2022\u2022";
    r.jobs[1].facts.target = "Password";
    r.allFacts[1] = r.jobs[1].facts;
    r.goalHint = "sign in as " + secret;
    r.wantsGuideTitle = true;
    engine.add(reply({{1, "Type your email", "Type your email in the Email field."},
                      {2, "Type your password", "Type your password in the Password field."}}));
    engine.add(R"({"guideTitle":"How to Sign In"})");
    run(r);
    for (const auto& call : engine.requests)
        EXPECT_EQ(call.prompt.find(secret), std::string::npos) << call.prompt;
    EXPECT_EQ(engine.requests[0].prompt.find("typedText"), std::string::npos);
    const std::string file = readFile(dir.path() / "polish-debug.json");
    EXPECT_EQ(file.find(secret), std::string::npos);
    EXPECT_EQ(outcomeOf(r, 1), PolishCheck::describe(Accept{"Type your email", "Type your email in the Email field."}));

    // With sign-in details shown, an address is ordinary typed text.
    Request shown = r;
    shown.hideSignInDetails = false;
    shown.debugDirectory.reset();
    engine.requests.clear();
    engine.add(reply({}));
    engine.add(reply({}));
    engine.add(R"({"guideTitle":"x"})");
    engine.add(R"({"guideTitle":"x"})");
    run(shown);
    EXPECT_NE(engine.requests[0].prompt.find(secret), std::string::npos);
}

} // namespace
} // namespace quorva
