#include "PinFixtures.h"
#include "pins/GuidePin.h"
#include "pins/LocalGuidePinRepository.h"
#include "support/TempDir.h"

#include "model/AtomicFile.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace quorva {
namespace {

using test::samplePagePin;
using test::sampleAppPin;

Json encode(const GuidePin& pin) { return JsonCoder<GuidePin>::encode(pin); }
GuidePin decode(const Json& json) { return JsonCoder<GuidePin>::decode(json, ""); }

TEST(GuidePin, GoldenFileReadsAndWritesTheSameText)
{
    PinsFileContents contents;
    contents.pins = {samplePagePin(), sampleAppPin()};
    contents.deleted["00000000-0000-0000-0000-0000000000AB"] = test::at("2025-03-12T10:00:00Z");
    const std::string golden = readFile(std::string(QUORVA_TEST_DATA) + "/pins-golden.json");
    EXPECT_EQ(encodePinsFile(contents), golden);
    EXPECT_EQ(decodePinsFile(golden), contents);
}

TEST(GuidePin, AbsentOptionalsAreLeftOutAndReadBackEqual)
{
    GuidePin pin = samplePagePin();
    pin.app.reset();
    pin.placement.reset();
    pin.element = {};
    const Json json = encode(pin);
    EXPECT_FALSE(json.contains("app"));
    EXPECT_FALSE(json.contains("placement"));
    EXPECT_EQ(json["element"], Json::object());
    EXPECT_EQ(decode(json), pin);
}

TEST(GuidePin, NullOptionalReadsAsAbsentAndExtraKeysAreDropped)
{
    Json json = encode(samplePagePin());
    json["element"]["domClasses"] = nullptr;
    json["element"]["somethingNew"] = 5;
    json["page"]["future"] = "x";
    const GuidePin pin = decode(json);
    EXPECT_FALSE(pin.element.domClasses);
    const Json again = encode(pin);
    EXPECT_FALSE(again["element"].contains("somethingNew"));
    EXPECT_FALSE(again["page"].contains("future"));
}

TEST(GuidePin, EmptyAnchorsAreWrittenAsAnEmptyArray)
{
    GuidePin pin = sampleAppPin();
    pin.app->anchors.clear();
    EXPECT_EQ(encode(pin)["app"]["anchors"], Json::array());
}

struct BadPin {
    const char* name;
    std::function<void(Json&)> spoil;
};

void PrintTo(const BadPin& c, std::ostream* out)
{
    *out << c.name;
}

class GuidePinDecodingFails : public ::testing::TestWithParam<BadPin> {};

TEST_P(GuidePinDecodingFails, WholePinIsRejected)
{
    Json json = encode(sampleAppPin());
    GetParam().spoil(json);
    EXPECT_THROW(decode(json), DecodingError);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GuidePinDecodingFails,
    ::testing::Values(
        BadPin{"AnchorsMissing", [](Json& j) { j["app"].erase("anchors"); }},
        BadPin{"StrengthCapitalised", [](Json& j) { j["strength"] = "Strong"; }},
        BadPin{"ScopeInOtherCase", [](Json& j) { j["page"]["match"]["scope"] = "similarpages"; }},
        BadPin{"PathStepWithoutIndex", [](Json& j) { j["element"]["axPath"] = Json::array({{{"role", "AXButton"}}}); }},
        BadPin{"IdNotAUuid", [](Json& j) { j["id"] = "not-a-uuid"; }},
        BadPin{"DateWithFraction", [](Json& j) { j["createdAt"] = "2025-03-10T08:00:00.5Z"; }},
        BadPin{"DateInOtherForm", [](Json& j) { j["updatedAt"] = "10 March 2025"; }},
        BadPin{"RequiredNull", [](Json& j) { j["revision"] = nullptr; }},
        BadPin{"WrongType", [](Json& j) { j["schemaVersion"] = "2"; }},
        BadPin{"RootUnknown", [](Json& j) { j["app"]["root"] = "dock"; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GuidePin, PathStepWithoutNameDecodes)
{
    const auto step = JsonCoder<AXPathStep>::decode(Json{{"role", "AXGroup"}, {"index", 4}}, "");
    EXPECT_EQ(step, (AXPathStep{"AXGroup", std::nullopt, 4}));
}

TEST(GuidePin, PageAddressIsNotNormalisedAgainWhenRead)
{
    GuidePin pin = samplePagePin();
    pin.page.domain = "WWW.Example.COM";
    pin.page.normalizedURL = "WWW.Example.COM/a/";
    EXPECT_EQ(decode(encode(pin)).page, pin.page);
}

TEST(GuidePin, EqualityAndHashCoverRevisionAndDates)
{
    const GuidePin a = samplePagePin();
    GuidePin b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<GuidePin>{}(a), std::hash<GuidePin>{}(b));
    b.revision = 2;
    EXPECT_NE(a, b);
    GuidePin c = a;
    c.updatedAt += std::chrono::seconds(1);
    EXPECT_NE(a, c);
    std::unordered_set<GuidePin> set{a, b, c, a};
    EXPECT_EQ(set.size(), 3u);
}

} // namespace
} // namespace quorva
