#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorva {

// The one table from the stored form of keys (modifier symbols ⌃ ⌥ ⇧ ⌘ and
// key names, as recordings and settings keep them) to what a person on Linux
// reads: Ctrl, Alt, Shift, Super, in that order.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kShownModifiers{{
    {"⌃", "Ctrl"},
    {"⌥", "Alt"},
    {"⇧", "Shift"},
    {"⌘", "Super"},
}};

// Stored key names read under another name.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kShownKeyNames{{
    {"Return", "Enter"},
    {"↩", "Enter"},
    {"↓", "Down Arrow"},
    {"↑", "Up Arrow"},
    {"←", "Left Arrow"},
    {"→", "Right Arrow"},
    {"Esc", "Escape"},
    {"⎋", "Escape"},
    {"⇥", "Tab"},
    {"⌫", "Backspace"},
    {"⌦", "Delete"},
    {"↖", "Home"},
    {"↘", "End"},
    {"⇞", "Page Up"},
    {"⇟", "Page Down"},
}};

// A stored key text split into its modifiers (in the table's order, whatever
// order they were stored in) and the key.
struct ShownKeys {
    std::vector<std::string_view> modifiers; // "Ctrl", "Alt", ...
    std::string key;                         // the key's shown name; empty for modifiers alone
};
ShownKeys shownKeys(std::string_view stored);

// "⌃⌥⌘R" gives "Ctrl+Alt+Super+R": labels in menus, the record picker, messages.
std::string shownShortcut(std::string_view stored);
// "⌃⇧Z" gives "Ctrl + Shift + Z": step texts.
std::string spokenShortcut(std::string_view stored);
// "⌃S" gives the caps "Ctrl" and "S".
std::vector<std::string> shownKeyCaps(std::string_view stored);

} // namespace quorva
