#include "Fixtures.h"

#include "model/SharedJsonCoders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>

using namespace quorva;

namespace {

Json minimalStep()
{
    return Json{{"kind", "click"}, {"title", "Click Save"}, {"time", 1.25}, {"frameIndex", 3}};
}

Json guideWithSteps(Json steps)
{
    return Json{{"id", "0A1B2C3D-0000-4000-8000-000000000001"}, {"recordingID", "0A1B2C3D-0000-4000-8000-0000000000AA"},
                {"title", "T"}, {"createdAt", "2025-03-04T09:15:27Z"}, {"updatedAt", "2025-03-04T09:15:27Z"},
                {"steps", std::move(steps)}, {"notes", Json::array()}, {"generatorVersion", 8}};
}

Guide decodeGuide(const Json& json)
{
    return sharedJSONDecoder().decode<Guide>(json.dump());
}

} // namespace

TEST(StepDecoding, FillsDefaultsForAMinimalStep)
{
    const Step s = JsonCoder<Step>::decode(minimalStep(), "");
    EXPECT_EQ(s.kind, StepKind::click);
    EXPECT_EQ(s.title, "Click Save");
    EXPECT_EQ(s.time, 1.25);
    EXPECT_EQ(s.frameIndex, 3);
    EXPECT_EQ(s.detail, "");
    EXPECT_EQ(s.callout, "");
    EXPECT_TRUE(s.keys.empty());
    EXPECT_TRUE(s.annotations.empty());
    EXPECT_TRUE(s.userAnnotations.empty());
    EXPECT_TRUE(s.showCallout);
    EXPECT_TRUE(s.showAnnotations);
    EXPECT_TRUE(s.showRedactions);
    EXPECT_FALSE(s.cropEnabled);
    EXPECT_FALSE(s.showMousePath);
    EXPECT_FALSE(s.editableHighlights);
    EXPECT_EQ(s.confidence, 1.0);
    EXPECT_FALSE(s.beforeFrameIndex || s.afterFrameIndex || s.crop || s.zoom || s.zoomCenter || s.lensCenter
                 || s.appName || s.source || s.imageFile || s.facts || s.templateTitle || s.narration || s.polish
                 || s.reviewReason);
}

TEST(StepDecoding, MissingIdGivesAFreshIdentifierEachRead)
{
    const Step a = JsonCoder<Step>::decode(minimalStep(), "");
    const Step b = JsonCoder<Step>::decode(minimalStep(), "");
    EXPECT_NE(a.id, b.id);
    // Once saved, the identifier stays.
    Guide g = decodeGuide(guideWithSteps(Json::array({minimalStep()})));
    const std::string saved = sharedJSONEncoder().encode(g);
    EXPECT_EQ(sharedJSONDecoder().decode<Guide>(saved).steps[0].id, g.steps[0].id);
}

TEST(StepDecoding, NullReadsAsTheDefault)
{
    Json step = minimalStep();
    step["showCallout"] = nullptr;
    step["cropEnabled"] = nullptr;
    step["zoom"] = nullptr;
    const Step s = JsonCoder<Step>::decode(step, "");
    EXPECT_TRUE(s.showCallout);
    EXPECT_FALSE(s.cropEnabled);
    EXPECT_FALSE(s.zoom);
}

// A stored zoom of 1e300 reached a rounding to int in the step inspector. A
// zoom beyond any view reads as none; the step and its guide read as usual.
struct StoredZoomCase {
    const char* name;
    const char* text; // the zoom exactly as stored
    bool kept;
};

void PrintTo(const StoredZoomCase& c, std::ostream* os) { *os << c.name; }

class StoredZoom : public ::testing::TestWithParam<StoredZoomCase> {};

TEST_P(StoredZoom, IsKeptOnlyWithinTheRangeOfAView)
{
    Json step = minimalStep();
    step["zoom"] = "@zoom@";
    std::string text = guideWithSteps(Json::array({step, minimalStep()})).dump();
    text.replace(text.find("\"@zoom@\""), 8, GetParam().text);
    const Guide guide = sharedJSONDecoder().decode<Guide>(text);
    ASSERT_EQ(guide.steps.size(), 2u);
    EXPECT_EQ(guide.steps[0].title, "Click Save");
    if (GetParam().kept) {
        ASSERT_TRUE(guide.steps[0].zoom);
        EXPECT_EQ(*guide.steps[0].zoom, std::strtod(GetParam().text, nullptr));
    } else {
        EXPECT_FALSE(guide.steps[0].zoom) << *guide.steps[0].zoom;
    }
}

INSTANTIATE_TEST_SUITE_P(StepDecoding, StoredZoom,
                         ::testing::Values(StoredZoomCase{"TwiceAndAHalf", "2.5", true},
                                           StoredZoomCase{"None", "1", true},
                                           StoredZoomCase{"TheLargest", "1000", true},
                                           StoredZoomCase{"Huge", "1e300", false},
                                           StoredZoomCase{"TheLargestDouble", "1.7976931348623157e308", false},
                                           StoredZoomCase{"Negative", "-2", false},
                                           StoredZoomCase{"HugeNegative", "-1e300", false}),
                         [](const ::testing::TestParamInfo<StoredZoomCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(GuideDecoding, UnreadableWhenARequiredMemberOrAKnownCaseIsMissing)
{
    struct Case {
        const char* name;
        std::function<void(Json&)> damage;
    };
    const Case cases[] = {
        {"step without title", [](Json& g) { g["steps"][0].erase("title"); }},
        {"step without kind", [](Json& g) { g["steps"][0].erase("kind"); }},
        {"step without time", [](Json& g) { g["steps"][0].erase("time"); }},
        {"step without frameIndex", [](Json& g) { g["steps"][0].erase("frameIndex"); }},
        {"unknown kind", [](Json& g) { g["steps"][0]["kind"] = "tap"; }},
        {"unknown polish", [](Json& g) { g["steps"][0]["polish"] = "done"; }},
        {"wrong type with a default", [](Json& g) { g["steps"][0]["showCallout"] = "yes"; }},
        {"fractional frame index", [](Json& g) { g["steps"][0]["frameIndex"] = 1.5; }},
        {"no notes", [](Json& g) { g.erase("notes"); }},
        {"no generatorVersion", [](Json& g) { g.erase("generatorVersion"); }},
        {"null title", [](Json& g) { g["title"] = nullptr; }},
        {"bad identifier", [](Json& g) { g["id"] = "not-a-uuid"; }},
        {"annotation without path",
         [](Json& g) { g["steps"][0]["annotations"] = Json::array({Json{{"kind", "click"}}}); }},
        {"drawing with unknown colour",
         [](Json& g) {
             g["steps"][0]["userAnnotations"] = Json::array({Json{{"id", "0A1B2C3D-0000-4000-8000-000000000009"},
                                                                  {"kind", "box"}, {"points", Json::array()},
                                                                  {"color", "pink"}, {"lineWidth", 2}}});
         }},
    };
    for (const auto& c : cases) {
        Json g = guideWithSteps(Json::array({minimalStep()}));
        c.damage(g);
        EXPECT_THROW(decodeGuide(g), DecodingError) << c.name;
    }
    // The same guide undamaged, with an empty notes list and an empty path, reads.
    Json g = guideWithSteps(Json::array({minimalStep()}));
    g["steps"][0]["annotations"] = Json::array({Json{{"kind", "click"}, {"path", Json::array()}}});
    EXPECT_NO_THROW(decodeGuide(g));
}

TEST(GuideEncoding, LeavesOutAbsentMembersButWritesEmptyOnes)
{
    Guide g = decodeGuide(guideWithSteps(Json::array({minimalStep()})));
    const Json written = parseJsonText(sharedJSONEncoder().encode(g));
    for (const char* absent : {"finalFrameIndex", "templateTitle", "goalHint"})
        EXPECT_FALSE(written.contains(absent)) << absent;
    const Json& step = written["steps"][0];
    for (const char* absent : {"beforeFrameIndex", "afterFrameIndex", "crop", "zoom", "zoomCenter", "lensCenter",
                               "appName", "source", "imageFile", "facts", "templateTitle", "narration", "polish",
                               "reviewReason"})
        EXPECT_FALSE(step.contains(absent)) << absent;
    for (const char* present : {"detail", "callout", "keys", "annotations", "userAnnotations", "showCallout",
                                "cropEnabled", "confidence", "id"})
        EXPECT_TRUE(step.contains(present)) << present;
}

TEST(GuideEncoding, RoundTripKeepsEverythingButFractionsOfSeconds)
{
    Guide g = test::sampleGuide();
    g.updatedAt += std::chrono::milliseconds(400);
    Guide back = sharedJSONDecoder().decode<Guide>(sharedJSONEncoder().encode(g));
    EXPECT_EQ(back.updatedAt, test::fixedDate("2025-03-04T09:20:00Z"));
    back.updatedAt = g.updatedAt;
    EXPECT_TRUE(back == g);
}

TEST(StepSourceCoding, OneKnownMemberNamesTheCase)
{
    auto decode = [](const char* text) { return JsonCoder<StepSource>::decode(parseJsonText(text), "source"); };
    EXPECT_EQ(decode(R"({"frame":{"time":3.5}})"), StepSource::frame(3.5));
    EXPECT_EQ(decode(R"({"capture":{}})"), StepSource::capture());
    EXPECT_EQ(decode(R"({"capture":{},"other":1})"), StepSource::capture());
    EXPECT_EQ(decode(R"({"upload":{"name":"a.png"}})"), StepSource::upload("a.png"));
    for (const char* bad : {R"({})", R"({"capture":{},"upload":{"name":"a"}})"}) {
        try {
            decode(bad);
            ADD_FAILURE() << bad;
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.description(), "Invalid number of keys found, expected one.");
        }
    }
    EXPECT_THROW(decode(R"({"upload":{}})"), DecodingError);
    EXPECT_THROW(decode(R"({"capture":true})"), DecodingError);
    EXPECT_EQ(writeJsonText(JsonCoder<StepSource>::encode(StepSource::capture()), false), R"({"capture":{}})");
    EXPECT_EQ(writeJsonText(JsonCoder<StepSource>::encode(StepSource::frame(2)), false), R"({"frame":{"time":2}})");
}

TEST(Enumerations, ConvertByExactCaseName)
{
    EXPECT_EQ(toString(StepKind::screenChange), "screenChange");
    EXPECT_EQ(enumFromString<StepKind>("doubleClick"), StepKind::doubleClick);
    EXPECT_FALSE(enumFromString<StepKind>("DoubleClick"));
    EXPECT_EQ(enumFromString<PolishState>("kept"), PolishState::kept);
    EXPECT_EQ(allCases<StepKind>().size(), 12u);
    EXPECT_EQ(allCases<AnnotationColor>().front(), AnnotationColor::sky);
}
