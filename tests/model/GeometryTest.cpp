#include "model/NormalizedRect.h"
#include "model/SharedJsonCoders.h"

#include <gtest/gtest.h>

using namespace quorva;

TEST(NormalizedRect, ClampedToUnit)
{
    struct Case {
        NormalizedRect in, out;
    };
    const Case cases[] = {
        {{0.2, 0.3, 0.5, 0.4}, {0.2, 0.3, 0.5, 0.4}},
        {{-0.1, 0.5, 0.3, 0.8}, {0, 0.5, 0.2, 0.5}},
        {{1.2, 0.1, 0.3, 0.2}, {1, 0.1, 0, 0.2}},
        {{-0.5, -0.5, 0.2, 0.2}, {0, 0, 0, 0}},
        {{0.5, 0.5, -0.2, 0.1}, {0.5, 0.5, 0, 0.1}},
    };
    for (const auto& c : cases) {
        const auto r = c.in.clampedToUnit();
        EXPECT_DOUBLE_EQ(r.x, c.out.x);
        EXPECT_DOUBLE_EQ(r.y, c.out.y);
        EXPECT_NEAR(r.width, c.out.width, 1e-12);
        EXPECT_NEAR(r.height, c.out.height, 1e-12);
    }
}

TEST(NormalizedRect, ContainsIncludesEdges)
{
    const NormalizedRect r{0.25, 0.25, 0.5, 0.5};
    EXPECT_TRUE(r.contains({0.25, 0.25}));
    EXPECT_TRUE(r.contains({0.75, 0.75}));
    EXPECT_FALSE(r.contains({0.75001, 0.5}));
    const NormalizedRect point{0.3, 0.4, 0, 0};
    EXPECT_TRUE(point.contains({0.3, 0.4}));
    EXPECT_FALSE(point.contains({0.3, 0.40001}));
}

TEST(NormalizedRect, JsonRoundTripAndRequiredMembers)
{
    const NormalizedRect r{0.1, 0.2, 0.3, 0.4};
    const std::string text = writeJsonText(JsonCoder<NormalizedRect>::encode(r), false);
    EXPECT_EQ(text, R"({"height":0.4,"width":0.3,"x":0.1,"y":0.2})");
    EXPECT_EQ(JsonCoder<NormalizedRect>::decode(parseJsonText(text), ""), r);
    // Integral numbers read as floating point; unknown members are ignored.
    EXPECT_EQ(JsonCoder<NormalizedRect>::decode(parseJsonText(R"({"x":0,"y":1,"width":1,"height":0,"z":5})"), ""),
              (NormalizedRect{0, 1, 1, 0}));
    EXPECT_THROW(JsonCoder<NormalizedRect>::decode(parseJsonText(R"({"x":0,"y":1,"width":1})"), ""), DecodingError);
    EXPECT_THROW(JsonCoder<NormalizedPoint>::decode(parseJsonText(R"({"x":"0","y":1})"), ""), DecodingError);
}

TEST(NormalizedPoint, SignedZerosAreEqualAndHashAlike)
{
    const NormalizedPoint a{0.0, 0.5};
    const NormalizedPoint b{-0.0, 0.5};
    EXPECT_EQ(a, b);
    Hasher ha, hb;
    hashInto(ha, a);
    hashInto(hb, b);
    EXPECT_EQ(ha.finalize(), hb.finalize());
    const NormalizedPoint nan{std::nan(""), 0};
    EXPECT_NE(nan, nan);
}
