#include "DocumentFixture.h"

#include "document/Backdrop.h"
#include "model/UserDefaults.h"

namespace quorva {
namespace {

class BackdropTest : public test::GuiTest {};

TEST_F(BackdropTest, NormalizeHex)
{
    const std::pair<const char*, std::optional<Rgb24>> cases[] = {
        {"#abc", 0xAABBCC}, {" 3366cc\n", 0x3366CC}, {"FF0000", 0xFF0000}, {"12345", std::nullopt},
        {"GG0000", std::nullopt}, {"##123456", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(normalizeHex(text), expected) << text;
}

TEST_F(BackdropTest, DecodesThePaletteText)
{
    struct Case {
        const char* palette;
        std::optional<Rgb24> sky;
    };
    const Case cases[] = {
        {"sky:#abc", 0xAABBCC},
        {"sky:12345", std::nullopt},
        {"sky:GG0000", std::nullopt},
        {"sky:00FF00,sky:FF0000", 0xFF0000},
        {"sky::00FF00", 0x00FF00},
        {"sky:00FF00:11", std::nullopt},
        {" sky:00FF00", std::nullopt},
        {",,sky:112233,,", 0x112233},
    };
    for (const Case& c : cases) {
        const auto map = decodeBackgroundPalette(c.palette);
        const auto it = map.find("sky");
        EXPECT_EQ(it == map.end() ? std::nullopt : std::optional(it->second), c.sky) << c.palette;
    }
    EXPECT_EQ(decodeBackgroundPalette(" sky:00FF00").count(" sky"), 1u);
}

TEST_F(BackdropTest, EncodesOnlyChangedSwatches)
{
    EXPECT_EQ(encodeBackgroundPalette(builtInBackdropColors()), "");
    EXPECT_EQ(encodeBackgroundPalette({{"sky", 0x3366CC}, {"mint", 0xC9F2DF}, {"other", 0x123456}}), "sky:3366CC");
    EXPECT_EQ(encodeBackgroundPalette({{"graphite", 0x00000A}, {"lavender", 0xFFFFFF}}), "lavender:FFFFFF,graphite:00000A");
}

TEST_F(BackdropTest, DerivedGradientStops)
{
    EXPECT_EQ(backgroundGradientColors(0x202020), (std::vector<Rgb24>{0x323232, 0x161616}));
    EXPECT_EQ(backgroundGradientColors(0xFF0000), (std::vector<Rgb24>{0xFF1414, 0xB30000}));
    EXPECT_EQ(backgroundGradientColors(0x3366CC), (std::vector<Rgb24>{0x7A9CDE, 0x3366CC, 0x5C85D6}));
    EXPECT_EQ(backgroundGradient("sky", "sky:3366CC"), backgroundGradientColors(0x3366CC));
    EXPECT_EQ(backgroundGradient("mint", "sky:3366CC"), builtInBackdropGradient("mint"));
    EXPECT_EQ(backgroundGradient("nonsense", ""), builtInBackdropGradient("lavender"));
    EXPECT_EQ(backgroundColor("nonsense", ""), 0xE3DEF7u);
    EXPECT_EQ(backgroundColor("peach", ""), 0xFBC6D8u);
}

TEST_F(BackdropTest, SettingsFromTheUserDefaults)
{
    UserDefaults defaults = UserDefaults::inMemory();
    EXPECT_EQ(currentBackdropSettings(defaults), (BackdropSettings{"lavender", 56}));
    defaults.setString("editor.background", "no");
    defaults.setString("editor.backgroundStyle", "mint");
    defaults.setString("editor.backgroundPadding", "L");
    EXPECT_EQ(currentBackdropSettings(defaults), (BackdropSettings{"mint", 84}));
    defaults.setBool("editor.background", false);
    EXPECT_FALSE(currentBackdropSettings(defaults));
    EXPECT_EQ(backdropPadding("S"), 32);
    EXPECT_EQ(backdropPadding("XL"), 56);
}

TEST_F(BackdropTest, PaddingScalesWithThePicture)
{
    const QImage picture = test::uniformPicture(1000, 500, qRgb(255, 0, 0));
    const std::pair<const char*, int> cases[] = {{"S", 1074}, {"M", 1137}, {"L", 1221}};
    for (const auto& [code, width] : cases) {
        const auto out = applyBackdrop(picture, "lavender", backdropPadding(code), "");
        ASSERT_TRUE(out);
        EXPECT_EQ(out->width(), width) << code;
    }
}

TEST_F(BackdropTest, ComposesCardOnTheGradient)
{
    const QImage picture = test::uniformPicture(200, 100, qRgb(255, 0, 0));
    const auto out = applyBackdrop(picture, "graphite", 56, "");
    ASSERT_TRUE(out);
    const double s = 200.0 / 816;
    const int P = static_cast<int>(56 * s);
    // The picture sits inside the padding, unchanged.
    EXPECT_EQ(out->pixel(P + 100, P + 50), qRgb(255, 0, 0));
    // The padding shows the dark graphite gradient (top edge, middle).
    const QRgb top = out->pixel(out->width() / 2, 2);
    EXPECT_LT(qRed(top), 80);
    EXPECT_EQ(qAlpha(top), 255);
    // Rounded corners leave the very corner transparent.
    EXPECT_EQ(qAlpha(out->pixel(0, 0)), 0);
    // A custom palette colour changes the gradient.
    const auto custom = applyBackdrop(picture, "graphite", 56, "graphite:FFFFFF");
    ASSERT_TRUE(custom);
    EXPECT_GT(qRed(custom->pixel(custom->width() / 2, 2)), 200);
    EXPECT_FALSE(applyBackdrop(QImage(), "sky", 56, ""));
}

} // namespace
} // namespace quorva
