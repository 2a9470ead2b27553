#include "pins/ScreenPixels.h"

#include <gtest/gtest.h>

namespace quorva {
namespace {

// Element frames come in the server's pixels; the overlay and the picker are
// placed in Qt's device-independent pixels.
struct PixelCase {
    const char* name;
    QRect native;
    QRect logical;
};

void PrintTo(const PixelCase& c, std::ostream* out)
{
    *out << c.name;
}

class NativeToLogical : public ::testing::TestWithParam<PixelCase> {};

TEST_P(NativeToLogical, KeepsTheScreenCornerAndDividesTheRest)
{
    // A 2x screen of 1920x1080 server pixels at the origin and a 1.5x one
    // right of it, 1200x900 device-independent pixels.
    const std::vector<ScreenScale> screens = {{QPoint(0, 0), QSize(960, 540), 2.0},
                                              {QPoint(1920, 0), QSize(1200, 900), 1.5}};
    EXPECT_EQ(logicalFromNative(GetParam().native, screens), GetParam().logical);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NativeToLogical,
    ::testing::Values(PixelCase{"ButtonOnTheDoubleScreen", QRect(44, 343, 200, 60), QRect(22, 172, 100, 30)},
                      PixelCase{"ButtonOnTheSecondScreen", QRect(2220, 300, 150, 60), QRect(2120, 200, 100, 40)},
                      PixelCase{"OutsideEveryScreenIsLeftAlone", QRect(-500, -500, 10, 10), QRect(-500, -500, 10, 10)}),
    [](const ::testing::TestParamInfo<PixelCase>& info) { return std::string(info.param.name); });

TEST(NativeToLogicalUnscaled, ChangesNothing)
{
    const std::vector<ScreenScale> screens = {{QPoint(0, 0), QSize(1920, 1080), 1.0}};
    EXPECT_EQ(logicalFromNative(QRect(44, 343, 200, 60), screens), QRect(44, 343, 200, 60));
}

} // namespace
} // namespace quorva
