#include "ScriptedEngine.h"
#include "model/JsonCoding.h"
#include "polish/ReplyCollector.h"

#include <gtest/gtest.h>

namespace quorva {
namespace {

const std::string kReply =
    R"({"guideTitle": "How to {Save} \"it\"", "steps": [{"id": 1, "title": "Open {a} tab", "description": "Use \\\"x\\\"."},)"
    R"({"id": "2", "title": "B", "description": "b", "extra": {"nested": {"deep": 1}}},{"id": 3, "title": "C"}]})";

TEST(JSONObjectScanner, CutsStepObjectsInAnySplit)
{
    for (std::size_t size : {1u, 2u, 3u, 7u, 1000u}) {
        JSONObjectScanner scanner;
        std::vector<std::string> objects;
        for (const auto& piece : test::splitIntoPieces(kReply, size))
            for (auto& o : scanner.feed(piece))
                objects.push_back(o);
        ASSERT_EQ(objects.size(), 3u) << size;
        EXPECT_EQ(objects[0], R"({"id": 1, "title": "Open {a} tab", "description": "Use \\\"x\\\"."})");
        EXPECT_EQ(objects[1], R"({"id": "2", "title": "B", "description": "b", "extra": {"nested": {"deep": 1}}})");
        EXPECT_EQ(objects[2], R"({"id": 3, "title": "C"})");
        EXPECT_EQ(scanner.text(), kReply);
    }
}

TEST(JSONObjectScanner, BareListYieldsObjectsAndLoneObjectNothing)
{
    JSONObjectScanner list;
    EXPECT_EQ(list.feed(R"([{"id":1},{"id":2}])").size(), 2u);
    JSONObjectScanner lone;
    EXPECT_TRUE(lone.feed(R"({"id":1,"title":"x"})").empty());
    JSONObjectScanner stray;
    EXPECT_TRUE(stray.feed("]]}}").empty());
    EXPECT_EQ(stray.feed(R"([{"id":1}])").size(), 1u);
}

TEST(PolishedItem, LenientReading)
{
    EXPECT_EQ(PolishedItem::decode(R"({"id":" 7 ","title":"T"})"), (PolishedItem{7, "T", ""}));
    EXPECT_EQ(PolishedItem::decode(R"({"id":"+7","description":"D","title":5})"), (PolishedItem{7, "", "D"}));
    EXPECT_EQ(PolishedItem::decode(R"({"id":"-3"})").id, -3);
    for (const char* bad : {R"({"id":"three"})", R"({"id":true})", R"({"title":"x"})", R"({"id":"7 x"})", "{oops"}) {
        try {
            PolishedItem::decode(bad);
            ADD_FAILURE() << bad;
        } catch (const DecodingError& e) {
            if (std::string(bad) != "{oops") {
                EXPECT_EQ(e.description(), "no id") << bad;
            }
        }
    }
}

TEST(FirstStringValue, FindsClosedValuesOnly)
{
    EXPECT_EQ(firstStringValue("guideTitle", R"({"guideTitle": "How to)"), std::nullopt);
    EXPECT_EQ(firstStringValue("guideTitle", R"({"guideTitle" :  "How to \"X\"")"), "How to \"X\"");
    EXPECT_EQ(firstStringValue("guideTitle", R"({"guideTitle": 5, "x": "y"})"), std::nullopt);
    EXPECT_EQ(firstStringValue("guideTitle", R"({"guideTitle": null})"), std::nullopt);
    EXPECT_EQ(firstStringValue("guideTitle", R"(chatter "guideTitle":"A\u00e9")"), "A\u00E9");
    EXPECT_EQ(firstStringValue("guideTitle", "nothing here"), std::nullopt);
}

TEST(ReplyCollector, TakesExpectedNumbersOnceAndReadsTheTitle)
{
    ReplyCollector collector({1, 2, 3}, true);
    EXPECT_FALSE(collector.isComplete());
    const std::string reply =
        R"(Sure! {"guideTitle":"How to X","steps":[{"id":1,"title":"A"},{"id":1,"title":"again"},{"id":9,"title":"other"},{"id":"2","title":"B"},{"broken":)";
    std::vector<PolishedItem> items;
    std::optional<std::string> title;
    for (const auto& piece : test::splitIntoPieces(reply, 4)) {
        auto result = collector.feed(piece);
        items.insert(items.end(), result.items.begin(), result.items.end());
        if (result.guideTitle) {
            EXPECT_FALSE(title.has_value());
            title = result.guideTitle;
        }
    }
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].title, "A");
    EXPECT_EQ(items[1].id, 2);
    EXPECT_EQ(title, "How to X");
    EXPECT_EQ(collector.guideTitle(), "How to X");
    EXPECT_FALSE(collector.isComplete());
    EXPECT_EQ(collector.received(), (std::set<std::int64_t>{1, 2}));
    collector.feed(R"(}, {"id":3}]})");
    EXPECT_TRUE(collector.isComplete());
}

TEST(ReplyCollector, CompletenessWithoutExpectations)
{
    EXPECT_TRUE(ReplyCollector({}, false).isComplete());
    ReplyCollector wantsTitle({}, true);
    EXPECT_FALSE(wantsTitle.isComplete());
    wantsTitle.feed(R"({"guideTitle": "How to Y)");
    EXPECT_FALSE(wantsTitle.isComplete());
    wantsTitle.feed("\"");
    EXPECT_TRUE(wantsTitle.isComplete());
}

TEST(ReplyCollector, CollectorFormStopsTheEngineWhenTheTitleIsRead)
{
    test::ScriptedEngine engine;
    engine.pieceSize = 3;
    engine.add(R"({"guideTitle": "How to Z"} and more text that is never read)");
    ReplyCollector collector({}, true);
    generateWithCollector(engine, GenerationRequest{"/m", "i", {}, "p", 40}, collector);
    EXPECT_EQ(collector.guideTitle(), "How to Z");
    EXPECT_EQ(engine.streamed.at(0).find("never"), std::string::npos);
}

} // namespace
} // namespace quorva
