// What the pick's grab makes of the buttons and keys it swallows.

#include "platform/X11SelectionGrab.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorva {
namespace {

using Grab = X11SelectionGrab;
using Kind = Grab::Event::Kind;

struct TapCase {
    const char* name;
    std::vector<Grab::Event> events;
    std::optional<std::pair<int, int>> select; // of the last event
    bool cancel;
};

void PrintTo(const TapCase& c, std::ostream* out)
{
    *out << c.name;
}

class SelectionGrabRule : public ::testing::TestWithParam<TapCase> {};

TEST_P(SelectionGrabRule, LastEventDecides)
{
    std::optional<Grab::Point> pressed;
    Grab::Outcome outcome;
    for (const auto& event : GetParam().events)
        outcome = Grab::decide(pressed, event);
    ASSERT_EQ(outcome.select.has_value(), GetParam().select.has_value());
    if (outcome.select) {
        EXPECT_EQ(outcome.select->x, GetParam().select->first);
        EXPECT_EQ(outcome.select->y, GetParam().select->second);
        EXPECT_FALSE(pressed) << "the press is used once";
    }
    EXPECT_EQ(outcome.cancel, GetParam().cancel);
}

INSTANTIATE_TEST_SUITE_P(
    Pick, SelectionGrabRule,
    ::testing::Values(
        TapCase{"ClickPicksThePressPoint", {{Kind::leftDown, {10, 20}}, {Kind::leftUp, {10, 20}}}, {{10, 20}}, false},
        TapCase{"DragPicksWhereThePressWas", {{Kind::leftDown, {10, 20}}, {Kind::leftUp, {90, 70}}}, {{10, 20}}, false},
        TapCase{"ReleaseWithoutPressPicksWhereItIs", {{Kind::leftUp, {55, 66}}}, {{55, 66}}, false},
        TapCase{"SecondClickUsesItsOwnPress",
                {{Kind::leftDown, {1, 1}}, {Kind::leftUp, {1, 1}}, {Kind::leftUp, {7, 8}}},
                {{7, 8}},
                false},
        TapCase{"PressAloneWaits", {{Kind::leftDown, {10, 20}}}, std::nullopt, false},
        TapCase{"RightPressIsSwallowedAndWaits", {{Kind::rightDown, {3, 3}}}, std::nullopt, false},
        TapCase{"RightReleaseCancels", {{Kind::rightDown, {3, 3}}, {Kind::rightUp, {3, 3}}}, std::nullopt, true},
        TapCase{"EscapeCancels", {{Kind::escape, {}}}, std::nullopt, true},
        TapCase{"OtherKeysDoNothing", {{Kind::otherKey, {}}}, std::nullopt, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quorva
