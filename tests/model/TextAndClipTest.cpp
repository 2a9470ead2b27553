#include "model/ClipSet.h"
#include "model/FrameFingerprint.h"
#include "model/UnicodeText.h"

#include <gtest/gtest.h>

using namespace quorva;

TEST(UnicodeText, CountsUserPerceivedCharacters)
{
    struct Case {
        const char* text;
        std::size_t characters;
    };
    for (const auto& c : {Case{"", 0}, Case{"hello", 5}, Case{"\r\n", 1}, Case{"e\xCC\x81", 1} /* e + accent */,
                          Case{"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", 1} /* family */,
                          Case{"\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", 1} /* flag */, Case{"Straße", 6}})
        EXPECT_EQ(text::graphemeCount(c.text), c.characters) << c.text;
    EXPECT_EQ(text::prefixGraphemes("e\xCC\x81tude", 2), "e\xCC\x81t");
    EXPECT_EQ(text::prefixGraphemes("ab", 5), "ab");
    EXPECT_EQ(text::utf16Length("\xF0\x9F\x98\x80"), 2u);
}

TEST(UnicodeText, FullCaseMappingAndTrimming)
{
    EXPECT_EQ(text::uppercased("Straße"), "STRASSE");
    EXPECT_EQ(text::lowercased("CONTRASEÑA"), "contraseña");
    EXPECT_EQ(text::lowercased("İ"), "i\xCC\x87");
    EXPECT_EQ(text::trimmed(" \t\n\xC2\xA0Save\xE2\x80\x83\r\n"), "Save");
    EXPECT_EQ(text::trimmed("   "), "");
    EXPECT_EQ(text::trimmed("a b"), "a b");
}

// How a password field shows typing: bullets alone, nothing else mixed in.
TEST(UnicodeText, BulletsOnly)
{
    EXPECT_TRUE(text::isBulletsOnly("\u2022"));
    EXPECT_TRUE(text::isBulletsOnly("\u2022\u2022\u2022\u2022"));
    for (const char* other : {"", "\u2022 \u2022", "\u2022\u2022a", "*****", "\u2023", "\u2022\xE2\x80"})
        EXPECT_FALSE(text::isBulletsOnly(other)) << other;
}

TEST(ClipSet, PlainTextJoinsTextPiecesOnly)
{
    EXPECT_EQ(ClipSet{}.plainText(), "\n");
    ClipSet onlyImages{"T", 1, {ClipPiece::image("png", "step-01.png")}};
    EXPECT_EQ(onlyImages.plainText(), "\n");
    ClipSet set{"T", 2,
                {ClipPiece::text("\n\n# Title\n\n"), ClipPiece::image("png", "step-01.png"), ClipPiece::text("a"),
                 ClipPiece::image("png", "step-02.png"), ClipPiece::text("\n\nb\n\n\n")}};
    EXPECT_EQ(set.plainText(), "# Title\n\na\n\nb\n");
    EXPECT_NE(ClipPiece::image("same", "step-01.png"), ClipPiece::image("same", "step-02.png"));
    EXPECT_EQ(ClipPiece::text("a"), ClipPiece::text("a"));
}

TEST(FrameFingerprint, HeightForCaptureSizes)
{
    EXPECT_EQ(fingerprint::heightFor(3840, 2160), 90);
    EXPECT_EQ(fingerprint::heightFor(3024, 1964), 104);
    EXPECT_EQ(fingerprint::heightFor(1920, 1080), 90);
    EXPECT_EQ(fingerprint::heightFor(0, 5), 800);
    EXPECT_EQ(fingerprint::heightFor(10000, 1), 1);
}

TEST(FrameFingerprint, GreyFormulaAreaAverageAndChangeTest)
{
    // 4x4 picture: left half pure red, right half pure blue (BGRA).
    std::vector<std::uint8_t> pixels(4 * 4 * 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            std::uint8_t* p = &pixels[(y * 4 + x) * 4];
            p[0] = x < 2 ? 0 : 255;
            p[1] = 0;
            p[2] = x < 2 ? 255 : 0;
            p[3] = 255;
        }
    const auto grey = fingerprint::make(pixels.data(), 4, 4, 16, 2, 1);
    ASSERT_TRUE(grey);
    EXPECT_EQ(*grey, (std::vector<std::uint8_t>{(77 * 255) >> 8, (29 * 255) >> 8}));
    // Averaging across the red/blue edge.
    const auto one = fingerprint::make(pixels.data(), 4, 4, 16, 1, 1);
    EXPECT_EQ(*one, (std::vector<std::uint8_t>{(29 * 128 + 77 * 128) >> 8}));
    EXPECT_FALSE(fingerprint::make(pixels.data(), 4, 4, 8, 2, 2)); // rows too short for the width

    const std::vector<std::uint8_t> a{10, 10, 10};
    EXPECT_FALSE(fingerprint::differ(a, {13, 7, 10}, 3));
    EXPECT_TRUE(fingerprint::differ(a, {14, 10, 10}, 3));
    EXPECT_TRUE(fingerprint::differ(a, {10, 10}, 3));
    EXPECT_FALSE(fingerprint::differ({}, {}, 3));
}
