#pragma once

#include <optional>
#include <string>

namespace quorva {

// What a picked element is called in the interface, as plain text.
struct PageElementInspector {
    // The role description; else the role ("AXButton" reads "button"); else
    // "element"; then the label in quotes, cut to 40 characters.
    static std::string summary(const std::optional<std::string>& role, const std::optional<std::string>& roleDescription,
                               const std::optional<std::string>& label);
};

} // namespace quorva
