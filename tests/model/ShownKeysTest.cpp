#include "model/ShownKeys.h"

#include <gtest/gtest.h>

namespace quorva {
namespace {

// The stored form keeps the recorded symbols; a person on Linux reads Ctrl,
// Alt, Shift, Super in that order, whatever order they were stored in.
TEST(ShownKeysTest, StoredKeysReadAsLinuxNames)
{
    struct Case {
        const char* stored;
        const char* label;
        const char* spoken;
    };
    const Case cases[] = {
        {"⌃⌥⌘R", "Ctrl+Alt+Super+R", "Ctrl + Alt + Super + R"},
        {"⌘⇧⌥⌃R", "Ctrl+Alt+Shift+Super+R", "Ctrl + Alt + Shift + Super + R"},
        {"⌃S", "Ctrl+S", "Ctrl + S"},
        {"⌃Return", "Ctrl+Enter", "Ctrl + Enter"},
        {"Esc", "Escape", "Escape"},
        // Special keys of recorded shortcuts keep their symbols when stored.
        {"⌥⇥", "Alt+Tab", "Alt + Tab"},
        {"⌃⌥⌦", "Ctrl+Alt+Delete", "Ctrl + Alt + Delete"},
        {"⌃⌫", "Ctrl+Backspace", "Ctrl + Backspace"},
        {"⌥⎋", "Alt+Escape", "Alt + Escape"},
        {"⌘⇞", "Super+Page Up", "Super + Page Up"},
        {"⌘⇟", "Super+Page Down", "Super + Page Down"},
        {"⌃↖", "Ctrl+Home", "Ctrl + Home"},
        {"⌃↘", "Ctrl+End", "Ctrl + End"},
        {"⇧", "Shift", "Shift"},
        {"", "", ""},
        {"A⌘", "A⌘", "A⌘"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shownShortcut(c.stored), c.label) << c.stored;
        EXPECT_EQ(spokenShortcut(c.stored), c.spoken) << c.stored;
    }
    EXPECT_EQ(shownKeyCaps("⇧⌃Z"), (std::vector<std::string>{"Ctrl", "Shift", "Z"}));
}

} // namespace
} // namespace quorva
