#include "model/UserAnnotation.h"

#include <gtest/gtest.h>

using namespace quorva;

namespace {

UserAnnotation withHex(std::optional<std::string> hex, AnnotationColor color = AnnotationColor::green)
{
    UserAnnotation a;
    a.color = color;
    a.hex = std::move(hex);
    return a;
}

void expectColor(const RgbColor& c, double r, double g, double b)
{
    EXPECT_NEAR(c.red, r, 1e-9);
    EXPECT_NEAR(c.green, g, 1e-9);
    EXPECT_NEAR(c.blue, b, 1e-9);
    EXPECT_EQ(c.alpha, 1);
}

} // namespace

TEST(UserAnnotationColor, CustomHexRule)
{
    struct Case {
        const char* hex;
        double r, g, b;
    };
    const Case cases[] = {
        {"#FF8800", 1, 136 / 255.0, 0},
        {"FF8800", 1, 136 / 255.0, 0},
        {"##FF8800#", 1, 136 / 255.0, 0},
        {"#F80", 0, 15 / 255.0, 128 / 255.0},              // three digits are not expanded
        {"#FF880080", 0x88 / 255.0, 0, 0x80 / 255.0},     // the lowest 24 bits
        {"-1", 1, 1, 1},                                   // two's complement
        {"+FF0000", 1, 0, 0},
        {"7FFFFFFFFFFFFFFF", 1, 1, 1},                     // largest value still fits
        {"-8000000000000000", 0, 0, 0},                    // smallest value still fits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex);
        expectColor(withHex(c.hex).cgColor(), c.r, c.g, c.b);
    }
}

TEST(UserAnnotationColor, InvalidHexFallsBackToTheNamedColour)
{
    const RgbColor green = rgb(AnnotationColor::green);
    for (const char* bad : {"", "#", "# FF8800", "#GG0000", "0x12", "+", "-", "8000000000000000",
                            "12345678901234567" /* seventeen digits overflow */, "#FF#00"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(withHex(bad).cgColor(), green);
    }
    EXPECT_EQ(withHex(std::nullopt).cgColor(), green);
}

TEST(UserAnnotationColor, TextColourContrastsWithTheDrawingColour)
{
    const RgbColor dark{0.08, 0.08, 0.08, 1};
    const RgbColor white{1, 1, 1, 1};
    for (auto color : allCases<AnnotationColor>()) {
        const bool light = color == AnnotationColor::yellow || color == AnnotationColor::white;
        EXPECT_EQ(withHex(std::nullopt, color).contrastingTextColor(), light ? dark : white)
            << toString(color);
    }
    EXPECT_EQ(withHex("#FF8800", AnnotationColor::yellow).contrastingTextColor(), white); // L 0.6120
}

TEST(UserAnnotation, SizesFillAndPaintability)
{
    UserAnnotation counter;
    counter.kind = UserAnnotation::Kind::stepMarker;
    EXPECT_EQ(counter.effectiveSize(), 15);
    UserAnnotation text;
    text.kind = UserAnnotation::Kind::text;
    EXPECT_EQ(text.effectiveSize(), 12);
    EXPECT_FALSE(text.isPlainText());
    EXPECT_EQ(text.effectiveFill(), UserAnnotation::Fill::outline);

    struct Case {
        UserAnnotation::Kind kind;
        std::size_t points;
        bool paintable;
    };
    for (const auto& c : {Case{UserAnnotation::Kind::freehand, 1, false}, Case{UserAnnotation::Kind::line, 1, false},
                          Case{UserAnnotation::Kind::box, 1, false}, Case{UserAnnotation::Kind::box, 2, true},
                          Case{UserAnnotation::Kind::stepMarker, 1, true}, Case{UserAnnotation::Kind::text, 0, false},
                          Case{UserAnnotation::Kind::text, 1, true}}) {
        UserAnnotation a;
        a.kind = c.kind;
        a.points.assign(c.points, NormalizedPoint{0.5, 0.5});
        EXPECT_EQ(a.isPaintable(), c.paintable) << toString(c.kind) << " with " << c.points;
    }
}

TEST(UserAnnotation, SkyIsSharedAndMatches4EACE8)
{
    expectColor(skyColor(), 0x4E / 255.0, 0xAC / 255.0, 0xE8 / 255.0);
    EXPECT_EQ(&skyColor(), &skyColor());
    EXPECT_EQ(rgb(AnnotationColor::sky), skyColor());
}
