#include "platform/KeyCodeTable.h"
#include "platform/XkbKeyTranslator.h"

#include <gtest/gtest.h>

namespace quorva {
namespace {

constexpr std::uint32_t kShift = 1, kLock = 2, kControl = 4, kAlt = 8, kSuper = 64;

// X key codes are evdev codes + 8.
constexpr std::uint32_t x(std::uint32_t evdev)
{
    return evdev + 8;
}

TEST(KeyCodeTable, PositionsMapToTheStoredCodes)
{
    struct Case {
        std::uint32_t evdev;
        std::int64_t stored;
    };
    for (const Case& c : {Case{30, 0}, Case{19, 15}, Case{47, 9}, Case{28, 36}, Case{96, 76}, Case{15, 48},
                          Case{1, 53}, Case{14, 51}, Case{111, 117}, Case{105, 123}, Case{106, 124}, Case{108, 125},
                          Case{103, 126}, Case{102, 115}, Case{107, 119}, Case{104, 116}, Case{109, 121},
                          Case{59, 122}, Case{60, 120}, Case{61, 99}, Case{62, 118}, Case{63, 96}, Case{64, 97},
                          Case{65, 98}, Case{66, 100}, Case{67, 101}, Case{68, 109}, Case{87, 103}, Case{88, 111},
                          Case{57, 49}}) {
        EXPECT_EQ(keycodes::storedKeyCodeForX(x(c.evdev)), c.stored) << "evdev " << c.evdev;
        EXPECT_EQ(keycodes::xKeycodeForStored(c.stored), x(c.evdev)) << "stored " << c.stored;
    }
    EXPECT_FALSE(keycodes::storedKeyCodeForX(3)) << "below the evdev offset";
    EXPECT_FALSE(keycodes::storedKeyCodeForX(x(240))) << "a key without a stored code";
}

TEST(KeyCodeTable, ModifierBitsBothWays)
{
    EXPECT_EQ(keycodes::carbonModifiersFromX(kShift | kControl | kAlt | kSuper | kLock), carbon::all);
    EXPECT_EQ(keycodes::carbonModifiersFromX(kSuper), carbon::command);
    EXPECT_EQ(keycodes::carbonModifiersFromX(kAlt), carbon::option);
    EXPECT_EQ(keycodes::xStateFromCarbonModifiers(carbon::control | carbon::option | carbon::command),
              kControl | kAlt | kSuper);
}

class XkbTranslation : public ::testing::Test {
protected:
    void SetUp() override
    {
        us = XkbKeyTranslator::fromLayout("us");
        if (!us)
            GTEST_SKIP() << "the xkb keymap data (xkb-data) is not installed";
    }
    std::unique_ptr<XkbKeyTranslator> us;
};

TEST_F(XkbTranslation, LettersWithAndWithoutShift)
{
    auto a = us->translate(x(30), 0);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->keyCode, 0);
    EXPECT_EQ(a->characters, "a");
    auto shiftA = us->translate(x(30), kShift);
    EXPECT_EQ(shiftA->characters, "A");
    EXPECT_EQ(shiftA->modifiers, carbon::shift);
    auto caps = us->translate(x(30), kLock);
    EXPECT_EQ(caps->characters, "A");
}

TEST_F(XkbTranslation, ShortcutsKeepTheUnmodifiedCharacter)
{
    auto commandC = us->translate(x(46), kSuper);
    EXPECT_EQ(commandC->keyCode, 8);
    EXPECT_EQ(commandC->modifiers, carbon::command);
    EXPECT_EQ(commandC->charactersIgnoringModifiers, "c");
    auto controlC = us->translate(x(46), kControl);
    EXPECT_EQ(controlC->characters, "") << "control characters are not text";
    EXPECT_EQ(controlC->charactersIgnoringModifiers, "c");
    auto altF = us->translate(x(33), kAlt);
    EXPECT_EQ(altF->characters, "f");
    EXPECT_FALSE(altF->optionAltersCharacters) << "Alt types nothing of its own";
}

TEST_F(XkbTranslation, KeysWithoutCharactersAndModifierKeys)
{
    for (std::uint32_t evdev : {28u, 1u, 14u, 105u, 59u}) {
        auto press = us->translate(x(evdev), 0);
        ASSERT_TRUE(press) << evdev;
        EXPECT_EQ(press->characters, "") << evdev;
    }
    for (std::uint32_t evdev : {42u, 54u, 29u, 97u, 56u, 125u, 58u}) // shifts, controls, alt, super, caps lock
        EXPECT_FALSE(us->translate(x(evdev), 0)) << evdev;
}

TEST_F(XkbTranslation, OtherLayoutsTypeTheirOwnCharacters)
{
    auto de = XkbKeyTranslator::fromLayout("de");
    if (!de)
        GTEST_SKIP() << "no German layout";
    auto z = de->translate(x(21), 0); // the key at the US Y position
    EXPECT_EQ(z->characters, "z");
    EXPECT_EQ(z->keyCode, 16) << "stored codes stay positional";
}

} // namespace
} // namespace quorva
