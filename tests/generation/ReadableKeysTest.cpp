#include "generation/ReadableKeys.h"

#include <gtest/gtest.h>

namespace quorva {
namespace {

TEST(ReadableKeysTest, SpellsKeyTextsInWords)
{
    const std::pair<const char*, const char*> cases[] = {
        {"⌘⇧S", "Command + Shift + S"},
        {"⇧⌘S", "Command + Shift + S"},          // read order, not typed order
        {"⇧⌥⌃⌘Z", "Command + Control + Option + Shift + Z"},
        {"⌘⌘K", "Command + K"},                  // each modifier once
        {"Return", "Enter"},
        {"⌘Return", "Command + Enter"},
        {"↑", "Up Arrow"},
        {"↓", "Down Arrow"},
        {"←", "Left Arrow"},
        {"→", "Right Arrow"},
        {"Esc", "Escape"},
        {"Delete", "Delete"},
        {"⌘,", "Command + ,"},
        {"⌃", "Control"},                        // modifiers alone
        {"", ""},
        {"A⌘", "A⌘"},                            // only leading symbols are modifiers
        {"Returns", "Returns"},                  // names match whole texts only
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(readableKeys(text), expected) << text;
}

} // namespace
} // namespace quorva
