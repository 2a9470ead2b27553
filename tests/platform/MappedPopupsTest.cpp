#include "platform/MappedPopups.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace quorva {
namespace {

using Box = MappedPopups::Box;

struct PopupCase {
    std::string name;
    std::function<void(MappedPopups&)> events;
    double x;
    double y;
    std::uint32_t expected; // the pop-up under the point, 0 when none
};

std::ostream& operator<<(std::ostream& out, const PopupCase& c) { return out << c.name; }

class MappedPopupsTable : public ::testing::TestWithParam<PopupCase> {};

TEST_P(MappedPopupsTable, PopupUnderThePoint)
{
    MappedPopups popups;
    GetParam().events(popups);
    EXPECT_EQ(popups.at(GetParam().x, GetParam().y), GetParam().expected);
}

const PopupCase kPopupCases[] = {
    {"ShownPopupHoldsThePoint", [](MappedPopups& p) { p.placed(7, {100, 100, 50, 40}, true); p.mapped(7, true); },
     120, 120, 7},
    {"PointBesideItsBox", [](MappedPopups& p) { p.placed(7, {100, 100, 50, 40}, true); p.mapped(7, true); }, 150, 120,
     0},
    {"CreatedButNeverShown", [](MappedPopups& p) { p.placed(7, {100, 100, 50, 40}, true); }, 120, 120, 0},
    {"TakenDown", [](MappedPopups& p) { p.placed(7, {100, 100, 50, 40}, true); p.mapped(7, true); p.unmapped(7); },
     120, 120, 0},
    {"DestroyedWhileShown",
     [](MappedPopups& p) { p.placed(7, {100, 100, 50, 40}, true); p.mapped(7, true); p.destroyed(7); }, 120, 120, 0},
    {"ManagedWindowIsNoPopup", [](MappedPopups& p) { p.placed(7, {100, 100, 50, 40}, false); p.mapped(7, false); },
     120, 120, 0},
    {"MovedAfterShowing",
     [](MappedPopups& p) {
         p.placed(7, {100, 100, 50, 40}, true);
         p.mapped(7, true);
         p.placed(7, {300, 300, 50, 40}, true);
     },
     320, 320, 7},
    {"OldPlaceAfterMoving",
     [](MappedPopups& p) {
         p.placed(7, {100, 100, 50, 40}, true);
         p.mapped(7, true);
         p.placed(7, {300, 300, 50, 40}, true);
     },
     120, 120, 0},
    {"ShownAgainWithTheBoxAskedFor", [](MappedPopups& p) { p.mapped(9, true, Box{10, 10, 20, 20}); }, 15, 15, 9},
    {"ShownWithoutAnyBoxKnown", [](MappedPopups& p) { p.mapped(9, true); }, 15, 15, 0},
    {"LastShownIsOnTop",
     [](MappedPopups& p) {
         p.placed(1, {0, 0, 100, 100}, true);
         p.placed(2, {50, 50, 100, 100}, true);
         p.mapped(2, true);
         p.mapped(1, true);
     },
     60, 60, 1},
    {"SubmenuOverItsMenu",
     [](MappedPopups& p) {
         p.placed(1, {0, 0, 100, 100}, true);
         p.placed(2, {50, 50, 100, 100}, true);
         p.mapped(1, true);
         p.mapped(2, true);
     },
     60, 60, 2},
    {"EmptyBoxHoldsNothing", [](MappedPopups& p) { p.placed(7, {100, 100, 0, 0}, true); p.mapped(7, true); }, 100,
     100, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, MappedPopupsTable, ::testing::ValuesIn(kPopupCases),
                         [](const auto& info) { return info.param.name; });

TEST(MappedPopups, ManyWindowsKeepTheShownOnesKnown)
{
    MappedPopups popups;
    popups.placed(1, {0, 0, 10, 10}, true);
    popups.mapped(1, true);
    for (std::uint32_t w = 100; w < 20000; ++w)
        popups.placed(w, {500, 500, 10, 10}, true);
    EXPECT_EQ(popups.at(5, 5), 1u) << "the shown list survives the forgetting";
    EXPECT_TRUE(popups.needsBox(150)) << "long gone windows were forgotten";
}

} // namespace
} // namespace quorva
