#include "generation/ReadableKeys.h"

#include <array>
#include <utility>

namespace quorva {

namespace {

// The stored symbols as a Linux user reads them (Command is the Super key,
// Option is Alt), in the order they are read: Ctrl, Alt, Shift, Super.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kModifiers{{
    {"⌃", "Ctrl"},
    {"⌥", "Alt"},
    {"⇧", "Shift"},
    {"⌘", "Super"},
}};

constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kKeyNames{{
    {"Return", "Enter"},
    {"↓", "Down Arrow"},
    {"↑", "Up Arrow"},
    {"←", "Left Arrow"},
    {"→", "Right Arrow"},
    {"Esc", "Escape"},
}};

} // namespace

std::string readableKeys(std::string_view keyText)
{
    std::array<bool, kModifiers.size()> seen{};
    std::string_view rest = keyText;
    for (bool matched = true; matched && !rest.empty();) {
        matched = false;
        for (std::size_t i = 0; i < kModifiers.size(); ++i) {
            if (rest.starts_with(kModifiers[i].first)) {
                seen[i] = true;
                rest.remove_prefix(kModifiers[i].first.size());
                matched = true;
                break;
            }
        }
    }

    std::string result;
    const auto add = [&result](std::string_view word) {
        if (!result.empty())
            result += " + ";
        result += word;
    };
    for (std::size_t i = 0; i < kModifiers.size(); ++i)
        if (seen[i])
            add(kModifiers[i].second);
    if (!rest.empty()) {
        std::string_view name = rest;
        for (const auto& [key, word] : kKeyNames)
            if (rest == key)
                name = word;
        add(name);
    }
    return result;
}

} // namespace quorva
