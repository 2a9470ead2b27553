#pragma once

#include "model/UIElementInfo.h"

#include <optional>
#include <string>

namespace quorva {

// The element's label when it names the thing acted on: not an advertisement
// marker, not the window's title, not a layout container's name, shorter than
// 80 characters and with at least one letter.
std::optional<std::string> usefulLabel(const std::optional<UIElementInfo>& element);
std::optional<std::string> usefulLabel(const UIElementInfo* element);

} // namespace quorva
