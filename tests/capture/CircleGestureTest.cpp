#include "capture/CircleGesture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quorva {
namespace {

std::vector<PointerPoint> loop(int count, double width, double height, double turns = 1.0)
{
    std::vector<PointerPoint> points;
    for (int i = 0; i < count; ++i) {
        const double angle = turns * 2 * std::numbers::pi * i / (count - 1);
        points.push_back({200 + width / 2 * std::cos(angle), 300 + height / 2 * std::sin(angle)});
    }
    return points;
}

TEST(CircleGesture, BoundingBoxOfNothingIsNone)
{
    EXPECT_FALSE(boundingBox({}).has_value());
    const auto box = boundingBox({{1, 5}, {4, 2}, {3, 9}});
    ASSERT_TRUE(box);
    EXPECT_EQ(*box, (ScreenRect{1, 2, 3, 7}));
}

TEST(CircleGesture, ClosedLoopOfFortyPointsIsACircle)
{
    const auto box = circleBounds(loop(40, 100, 90));
    ASSERT_TRUE(box);
    EXPECT_NEAR(box->width, 100, 0.5);
    EXPECT_NEAR(box->height, 90, 0.5);
}

TEST(CircleGesture, ShapesThatAreNotCircles)
{
    EXPECT_FALSE(circleBounds(loop(7, 100, 90)).has_value()) << "seven points";
    std::vector<PointerPoint> straight;
    for (int i = 0; i < 40; ++i)
        straight.push_back({10.0 + 5 * i, 10.0});
    EXPECT_FALSE(circleBounds(straight).has_value()) << "straight drag";
    EXPECT_FALSE(circleBounds(loop(80, 100, 24, 4)).has_value()) << "flat loop";
    EXPECT_FALSE(circleBounds(loop(40, 17, 17, 2)).has_value()) << "too small";
    EXPECT_FALSE(circleBounds(loop(40, 100, 90, 0.5)).has_value()) << "half a turn";
}

} // namespace
} // namespace quorva
