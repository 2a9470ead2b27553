#include "model/AtomicFile.h"
#include "model/IsoDate.h"
#include "polish/PolishDebugLog.h"
#include "polish/StepPolisher.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quorva {
namespace {

void fillSample(PolishDebugLog& log)
{
    log.addCall({"steps", "Rewrite these steps:\n{\"pageAfter\":\"a/b\"}", "{\"steps\":[]}", 120, 48, 40, 1.5});
    log.addStep({4, "Click B", "Press B.", "accepted"});
    log.addStep({3, "Click A", "Press A.", "kept generated text: generic title"});
    log.addStep({3, "Click A", "Press the A control.", "retry: accepted"});
}

TEST(PolishDebugLog, FileKeysSortedStepsByNumberAndPlainSlashes)
{
    const auto created = *parseIsoDate("2026-03-04T09:15:27Z");
    PolishDebugLog log;
    fillSample(log);
    const std::string text = log.fileText(created);
    // Members of every object appear in alphabetical order.
    std::size_t last = 0;
    for (const char* key : {"\"calls\"", "\"kind\"", "\"outputTokens\"", "\"prompt\"", "\"promptTokens\"", "\"reply\"",
                            "\"seconds\"", "\"tokensPerSecond\"", "\"createdAt\"", "\"exampleCount\"",
                            "\"instructions\"", "\"model\"", "\"steps\"", "\"id\"", "\"modelDescription\"",
                            "\"modelTitle\"", "\"verdict\""}) {
        const std::size_t at = text.find(key, last);
        ASSERT_NE(at, std::string::npos) << key;
        last = at;
    }
    EXPECT_NE(text.find("a/b"), std::string::npos);
    EXPECT_EQ(text.find("\\/"), std::string::npos);
    EXPECT_NE(text.find("\n  \"calls\": ["), std::string::npos);

    const auto file = nlohmann::json::parse(text);
    EXPECT_EQ(file["createdAt"], "2026-03-04T09:15:27Z");
    EXPECT_EQ(file["model"], "mlx-community/Qwen2.5-1.5B-Instruct-4bit");
    EXPECT_EQ(file["instructions"], StepPolisher::instructions());
    EXPECT_EQ(file["exampleCount"], 3);
    EXPECT_EQ(file["calls"][0]["promptTokens"], 120);
    EXPECT_EQ(file["calls"][0]["tokensPerSecond"], 40.0);
    ASSERT_EQ(file["steps"].size(), 3u);
    EXPECT_EQ(file["steps"][0]["verdict"], "kept generated text: generic title");
    EXPECT_EQ(file["steps"][1]["verdict"], "retry: accepted");
    EXPECT_EQ(file["steps"][2]["id"], 4);
}

TEST(PolishDebugLog, WritesAtomicallyAndNeverFails)
{
    test::TempDir dir;
    PolishDebugLog log;
    fillSample(log);
    log.write(dir.path());
    const auto file = nlohmann::json::parse(readFile(dir.path() / "polish-debug.json"));
    EXPECT_EQ(file["steps"].size(), 3u);

    EXPECT_NO_THROW(log.write(dir.path() / "missing"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));

    PolishDebugLog bad;
    bad.addStep({1, "\xFF\xFE", "", "accepted"});
    test::TempDir other;
    EXPECT_NO_THROW(bad.write(other.path()));
    EXPECT_FALSE(std::filesystem::exists(other.path() / "polish-debug.json"));
}

TEST(PolishDebugLog, RedactionsHideSecrets)
{
    PolishDebugLog log;
    log.setRedactions({"secret@example.com", ""});
    log.addCall({"steps", "type secret@example.com", "ok secret@example.com", 0, 0, 0, 0});
    const std::string text = log.fileText(now());
    EXPECT_EQ(text.find("secret@example.com"), std::string::npos);
    EXPECT_NE(text.find("type \u2022\u2022\u2022"), std::string::npos);
}

TEST(RunObjects, RunStateRecordsTitlesOfUsableOutcomesOnly)
{
    const Uuid a = Uuid::random(), b = Uuid::random(), c = Uuid::random();
    StepPolisher::RunState state({"one", "two"}, {{a, 1}, {b, 2}, {c, 5}});
    state.record(StepPolisher::StepEvent{a, PolishCheck::Accept{"First", "d"}});
    state.record(StepPolisher::StepEvent{b, PolishCheck::Reject{"generic title"}});
    state.record(StepPolisher::StepEvent{c, PolishCheck::TitleOnly{"Far", "r"}});
    state.record(StepPolisher::GuideTitleEvent{"How to X"});
    EXPECT_EQ(state.titles(), (std::vector<std::string>{"First", "two"}));
    state.record(StepPolisher::StepEvent{b, PolishCheck::TitleOnly{"Second", "r"}});
    EXPECT_EQ(state.titles(), (std::vector<std::string>{"First", "Second"}));
}

} // namespace
} // namespace quorva
