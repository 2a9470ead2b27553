#include "generation/ReadableKeys.h"

#include <gtest/gtest.h>

namespace quorva {
namespace {

TEST(ReadableKeysTest, SpellsKeyTextsInWords)
{
    // Linux names, always in the order Ctrl, Alt, Shift, Super.
    const std::pair<const char*, const char*> cases[] = {
        {"⌃⇧S", "Ctrl + Shift + S"},
        {"⇧⌃S", "Ctrl + Shift + S"},             // read order, not typed order
        {"⇧⌥⌃⌘Z", "Ctrl + Alt + Shift + Super + Z"},
        {"⌃⌃K", "Ctrl + K"},                     // each modifier once
        {"Return", "Enter"},
        {"⌃Return", "Ctrl + Enter"},
        {"↑", "Up Arrow"},
        {"↓", "Down Arrow"},
        {"←", "Left Arrow"},
        {"→", "Right Arrow"},
        {"Esc", "Escape"},
        {"Delete", "Delete"},
        {"⌃,", "Ctrl + ,"},
        {"⌃", "Ctrl"},                           // modifiers alone
        {"", ""},
        {"A⌘", "A⌘"},                            // only leading symbols are modifiers
        {"Returns", "Returns"},                  // names match whole texts only
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(readableKeys(text), expected) << text;
}

} // namespace
} // namespace quorva
