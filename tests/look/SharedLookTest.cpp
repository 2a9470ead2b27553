#include "look/SharedLook.h"

#include <gtest/gtest.h>

namespace quorva {
namespace {

TEST(SharedLook, AdaptiveColoursResolveByAppearance)
{
    EXPECT_EQ(Palette::ink().resolve(true), QColor(0xF2, 0xF2, 0xF5));
    EXPECT_EQ(Palette::ink().resolve(false), QColor(0x1D, 0x1D, 0x1F));
    EXPECT_EQ(Palette::ink().resolve(std::nullopt), QColor(0x1D, 0x1D, 0x1F)); // neither: light
    EXPECT_EQ(Palette::record().resolve(true), Palette::record().resolve(false));
    EXPECT_EQ(Palette::record().resolve(true), QColor(229, 55, 43));
    EXPECT_EQ(Palette::panel().resolve(true), Palette::rowHover().resolve(true));
    EXPECT_NE(Palette::track().resolve(true), Palette::placeholder().resolve(true));
    EXPECT_EQ(Palette::track().resolve(false), Palette::placeholder().resolve(false));
}

TEST(SharedLook, IconButtonStates)
{
    const auto onDisabled = iconButtonLook(true, false, true, false, false);
    EXPECT_EQ(onDisabled.glyph, Palette::selectionInk().resolve(false));
    EXPECT_EQ(onDisabled.fill, Palette::selection().resolve(false));
    EXPECT_DOUBLE_EQ(onDisabled.opacity, 0.45);
    const auto disabledHover = iconButtonLook(false, false, true, false, false);
    EXPECT_FALSE(disabledHover.fill);
    EXPECT_EQ(disabledHover.glyph, Palette::inkTertiary().resolve(false));
    const auto pressed = iconButtonLook(false, true, true, true, true);
    EXPECT_EQ(pressed.fill, Palette::hover().resolve(true));
    EXPECT_DOUBLE_EQ(pressed.opacity, 0.8);
    const QuorvaButtonStyle medium{QuorvaButtonStyle::Variant::primary, QuorvaButtonStyle::Size::medium, false};
    const QuorvaButtonStyle dialog{QuorvaButtonStyle::Variant::primary, QuorvaButtonStyle::Size::dialog, false};
    EXPECT_EQ(medium.height(), dialog.height());
}

} // namespace
} // namespace quorva
