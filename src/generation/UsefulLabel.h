#pragma once

#include "model/UIElementInfo.h"

#include <optional>
#include <string>
#include <string_view>

namespace quorva {

// The element's label when it names the thing acted on: not an advertisement
// marker, not the window's title, not a layout container's name, shorter than
// 80 characters and with at least one letter. Controls a person presses
// (buttons, keys, check boxes, links, tabs, menu and list items) may be named
// by digits and symbols alone ("7", "×", "=", "%"); a label a toolkit gives
// twice over ("7 7": the button's name and its text) is given once, and a
// label's closing colon is left out.
std::optional<std::string> usefulLabel(const std::optional<UIElementInfo>& element);
std::optional<std::string> usefulLabel(const UIElementInfo* element);

// Whether a role is that of a control a person presses to act: a button,
// check box, radio button, switch, link, tab, menu item or list item.
bool isActionableRole(std::string_view role);

// A label without the colon that ends it ("Spread tabs:" gives "Spread
// tabs"): a form's label leads to its field, the colon is no part of the
// name. A colon inside ("16:9") stays.
std::string withoutLabelColon(const std::string& label);

// A label said twice over, separated by white space ("7 7", "Save Save"),
// once; any other label unchanged.
std::string withoutRepeat(const std::string& label);

} // namespace quorva
