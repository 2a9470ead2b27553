#include "generation/UsefulLabel.h"

#include "generation/GenerationText.h"
#include "model/UnicodeText.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace quorva {

namespace {

constexpr std::array<std::string_view, 8> kAdWords{"ad",       "ads",           "sponsored", "sponsored ad",
                                                   "advertisement", "promoted", "adchoices", "ad choices"};
constexpr std::array<std::string_view, 6> kContainerRoles{"AXGroup",      "AXWebArea",    "AXScrollArea",
                                                          "AXSplitGroup", "AXLayoutArea", "AXWindow"};

constexpr std::array<std::string_view, 3> kNamedControlRoles{"AXButton", "AXMenuItem", "AXMenuBarItem"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& list, std::string_view value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

} // namespace

std::optional<std::string> usefulLabel(const UIElementInfo* element)
{
    if (!element)
        return std::nullopt;
    auto label = element->label();
    if (!label)
        return std::nullopt;
    const std::string key = gentext::trimmedWhere(text::lowercased(*label), [](char32_t c) {
        return gentext::isPunctuation(c) || gentext::isWhiteSpace(c);
    });
    if (contains(kAdWords, key))
        return std::nullopt;
    // A label that repeats the window's title names the window, except on a
    // button or menu item: a dialog titled "Save" has a "Save" button, and it
    // is named from itself, never from text read off the screen.
    if (element->windowTitle && *element->windowTitle == *label
        && !(element->role && contains(kNamedControlRoles, *element->role)))
        return std::nullopt;
    if (element->role && contains(kContainerRoles, *element->role))
        return std::nullopt;
    if (text::graphemeCount(*label) >= 80)
        return std::nullopt;
    if (!gentext::containsLetter(*label))
        return std::nullopt;
    return label;
}

std::optional<std::string> usefulLabel(const std::optional<UIElementInfo>& element)
{
    return usefulLabel(element ? &*element : nullptr);
}

} // namespace quorva
