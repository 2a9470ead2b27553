#include "model/SharedJsonCoders.h"
#include "model/TimelineEvent.h"

#include <gtest/gtest.h>

using namespace quorva;

namespace {

TimelineEvent decodeEvent(const char* text)
{
    return JsonCoder<TimelineEvent>::decode(parseJsonText(text), "");
}

} // namespace

TEST(TimelineEventCoding, MinimalEventKeepsOnlyItsThreeMembers)
{
    const auto e = decodeEvent(R"({"kind":"move","time":0.5,"location":{"x":0.1,"y":0.2}})");
    EXPECT_FALSE(e.button || e.clickCount || e.modifiers || e.scrollDX || e.scrollDY || e.key || e.element || e.gesture
                 || e.pointingCursor || e.area || e.gestureStart || e.elementSource || e.controlChanged);
    EXPECT_EQ(writeJsonText(JsonCoder<TimelineEvent>::encode(e), false),
              R"({"kind":"move","location":{"x":0.1,"y":0.2},"time":0.5})");
}

TEST(TimelineEventCoding, EnumerationsAndRequiredMembers)
{
    const auto up = decodeEvent(R"({"kind":"up","time":1,"location":{"x":0,"y":0},"button":"other"})");
    EXPECT_EQ(up.button, MouseButton::other);
    EXPECT_EQ(JsonCoder<TimelineEvent>::encode(up)["button"], "other");
    const auto ctrlClick = decodeEvent(R"({"kind":"down","time":1,"location":{"x":0,"y":0},"modifiers":"⌃⇧"})");
    EXPECT_EQ(ctrlClick.modifiers, "⌃⇧");
    EXPECT_EQ(JsonCoder<TimelineEvent>::encode(ctrlClick)["modifiers"], "⌃⇧");
    const auto popup = decodeEvent(R"({"kind":"down","time":1,"location":{"x":0,"y":0},"element":{"opensPopup":false}})");
    EXPECT_EQ(popup.element->opensPopup, false);
    const auto ticked = decodeEvent(R"({"kind":"down","time":1,"location":{"x":0,"y":0},"controlChanged":true})");
    EXPECT_EQ(ticked.controlChanged, true);
    EXPECT_EQ(JsonCoder<TimelineEvent>::encode(ticked)["controlChanged"], true);

    for (const char* bad : {
             R"({"kind":"up","time":1,"location":{"x":0,"y":0},"button":"middle"})",
             R"({"kind":"wheel","time":1,"location":{"x":0,"y":0}})",
             R"({"time":1,"location":{"x":0,"y":0}})",
             R"({"kind":"move","location":{"x":0,"y":0}})",
             R"({"kind":"move","time":1})",
             R"({"kind":"key","time":1,"location":{"x":0,"y":0},"key":{"kind":"text","text":"a","keyCode":0}})",
             R"({"kind":"down","time":1,"location":{"x":0,"y":0},"clickCount":"2"})",
             R"({"kind":"down","time":1,"location":{"x":0,"y":0},"controlChanged":"yes"})",
             R"({"kind":"hover","time":1,"location":{"x":0,"y":0},"gesture":"wiggle"})",
             R"({"kind":"down","time":1,"location":{"x":0,"y":0},"element":{"privateFields":[{"kind":"pin","frame":{"x":0,"y":0,"width":1,"height":1}}]}})",
         })
        EXPECT_THROW(decodeEvent(bad), DecodingError) << bad;
}

TEST(TimelineEventCoding, OneBadEventFailsTheWholeFileAndAnEmptyFileIsValid)
{
    EXPECT_TRUE(sharedJSONDecoder().decode<std::vector<TimelineEvent>>("[]").empty());
    EXPECT_THROW(sharedJSONDecoder().decode<std::vector<TimelineEvent>>(
                     R"([{"kind":"move","time":0,"location":{"x":0,"y":0}},{"kind":"move","time":1}])"),
                 DecodingError);
}

TEST(UIElementInfo, LabelIsTheFirstNonBlankTrimmedText)
{
    UIElementInfo e;
    EXPECT_FALSE(e.label());
    e.title = "   ";
    e.elementDescription = " Save\n";
    EXPECT_EQ(e.label(), "Save");
    e.title = " \t";
    e.elementDescription = "\n";
    e.placeholder = " ";
    e.help = "  ";
    EXPECT_FALSE(e.label());
    e.help = "Opens the file";
    EXPECT_EQ(e.label(), "Opens the file");
}

TEST(UIElementInfo, ShortRole)
{
    struct Case {
        std::optional<std::string> role;
        std::optional<std::string> expected;
    };
    for (const auto& c : {Case{std::nullopt, std::nullopt}, Case{"AX", std::nullopt}, Case{"", std::nullopt},
                          Case{"AXButton", "button"}, Case{"button", "button"}, Case{"AXTextField", "textfield"},
                          Case{"AXÉtiquette", "étiquette"}}) {
        UIElementInfo e;
        e.role = c.role;
        EXPECT_EQ(e.shortRole(), c.expected) << c.role.value_or("(none)");
    }
}

TEST(UIElementInfo, PrivateFieldsTakePartInEquality)
{
    UIElementInfo a;
    UIElementInfo b;
    b.privateFields = std::vector<PrivateField>{};
    EXPECT_NE(a, b);
}
