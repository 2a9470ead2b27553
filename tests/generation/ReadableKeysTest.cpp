#include "generation/ReadableKeys.h"

#include <gtest/gtest.h>

namespace quorva {
namespace {

TEST(ReadableKeysTest, SpellsKeyTextsInWords)
{
    // Linux names (Super is the stored Command, Alt the stored Option), read
    // in the order Ctrl, Alt, Shift, Super.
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
        {"⌘", "Super"},                          // modifiers alone
        {"⌥Tab", "Alt + Tab"},
        {"", ""},
        {"A⌘", "A⌘"},                            // only leading symbols are modifiers
        {"Returns", "Returns"},                  // names match whole texts only
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(readableKeys(text), expected) << text;
}

} // namespace
} // namespace quorva
