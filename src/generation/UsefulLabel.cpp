#include "generation/UsefulLabel.h"

#include "generation/GenerationText.h"
#include "model/UnicodeText.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace quorva {

namespace {

constexpr std::array<std::string_view, 8> kAdWords{"ad",       "ads",           "sponsored", "sponsored ad",
                                                   "advertisement", "promoted", "adchoices", "ad choices"};
constexpr std::array<std::string_view, 6> kContainerRoles{"AXGroup",      "AXWebArea",    "AXScrollArea",
                                                          "AXSplitGroup", "AXLayoutArea", "AXWindow"};

// Controls named by their own text even where the window repeats it: a
// dialog's button, and a sidebar's row or tab whose window shows the page it
// selects under its name.
constexpr std::array<std::string_view, 13> kNamedControlRoles{
    "AXButton", "AXMenuButton",  "AXPopUpButton", "AXCheckBox", "AXRadioButton", "AXSwitch", "AXLink",
    "AXTab",    "AXMenuItem",    "AXMenuBarItem", "AXListItem", "AXCell",        "AXRow"};

constexpr std::array<std::string_view, 11> kActionableRoles{
    "AXButton", "AXMenuButton", "AXPopUpButton", "AXCheckBox",    "AXRadioButton", "AXSwitch",
    "AXLink",   "AXTab",        "AXMenuItem",    "AXMenuBarItem", "AXListItem"};

// Marks that name a key of a keypad or an operation without a letter: the
// punctuation of numbers and arithmetic. Dashes, dots of ellipsis, bullets
// and bars are not among them: on their own they are decoration.
constexpr std::u32string_view kOperatorPunctuation = U"%./*-,()#!?&@";

template <std::size_t N>
bool labelListContains(const std::array<std::string_view, N>& list, std::string_view value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

// A letterless label that still names a key: it holds a digit, a symbol
// (mathematical, currency, arrows and the like) or the punctuation of
// numbers and arithmetic.
bool namesAKey(const std::string& label)
{
    for (char32_t c : gentext::toU32(label)) {
        if (c == U'|' || c == U'¦')
            continue; // a bar separates, it names nothing
        const auto category = U_GET_GC_MASK(static_cast<UChar32>(c));
        if ((category & (U_GC_ND_MASK | U_GC_NO_MASK | U_GC_S_MASK)) != 0)
            return true;
        if (kOperatorPunctuation.find(c) != std::u32string_view::npos)
            return true;
    }
    return false;
}

// A GTK label as written without its mnemonic marks: "_" before the letter
// underlined, "__" for an underscore shown.
std::u32string withoutMnemonics(std::u32string_view written)
{
    std::u32string shown;
    for (std::size_t i = 0; i < written.size(); ++i) {
        if (written[i] == U'_' && i + 1 < written.size())
            ++i;
        shown.push_back(written[i]);
    }
    return shown;
}

} // namespace

bool isActionableRole(std::string_view role)
{
    return labelListContains(kActionableRoles, role);
}

std::string withoutRepeat(const std::string& label)
{
    const std::u32string chars = gentext::toU32(label);
    // Halves of equal text around one run of white space in the middle.
    for (std::size_t cut = 1; cut + 1 < chars.size(); ++cut) {
        if (!gentext::isWhiteSpace(chars[cut]) || gentext::isWhiteSpace(chars[cut - 1]))
            continue;
        std::size_t after = cut;
        while (after < chars.size() && gentext::isWhiteSpace(chars[after]))
            ++after;
        const std::u32string_view first(chars.data(), cut);
        const std::u32string_view second(chars.data() + after, chars.size() - after);
        // GTK 4.8 names a button with a mnemonic by its label as written,
        // then as shown ("_Close Close"): the one shown stands.
        if (first == second || withoutMnemonics(first) == second)
            return gentext::toUtf8(second);
    }
    return label;
}

std::string withoutLabelColon(const std::string& label)
{
    std::string_view text = label;
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    for (std::string_view colon : {std::string_view(":"), std::string_view("："), std::string_view("∶")}) {
        if (text.size() > colon.size() && text.ends_with(colon)) {
            const std::string name = gentext::trimmedBlanks(std::string(text.substr(0, text.size() - colon.size())));
            return name.empty() ? label : name;
        }
    }
    return label;
}

std::optional<std::string> usefulLabel(const UIElementInfo* element)
{
    if (!element)
        return std::nullopt;
    auto label = element->label();
    if (!label)
        return std::nullopt;
    label = withoutLabelColon(withoutRepeat(*label));
    const std::string key = gentext::trimmedWhere(text::lowercased(*label), [](char32_t c) {
        return gentext::isPunctuation(c) || gentext::isWhiteSpace(c);
    });
    if (labelListContains(kAdWords, key))
        return std::nullopt;
    // A label that repeats the window's title names the window, except on a
    // control: a dialog titled "Save" has a "Save" button, and a window
    // titled after the page its sidebar shows has a row of that name; they
    // are named from themselves, never from text read off the screen.
    if (element->windowTitle && *element->windowTitle == *label
        && !(element->role && labelListContains(kNamedControlRoles, *element->role)))
        return std::nullopt;
    if (element->role && labelListContains(kContainerRoles, *element->role))
        return std::nullopt;
    if (text::graphemeCount(*label) >= 80)
        return std::nullopt;
    if (!gentext::containsLetter(*label)) {
        // Keys of a keypad and calculator buttons are named by what they
        // show ("7", "×", "="); elsewhere (a field's value, a bare dash on
        // an unnamed background) a label without a letter names nothing.
        const bool pressable = element->role && isActionableRole(*element->role);
        if (!pressable || !namesAKey(*label))
            return std::nullopt;
    }
    return label;
}

std::optional<std::string> usefulLabel(const std::optional<UIElementInfo>& element)
{
    return usefulLabel(element ? &*element : nullptr);
}

} // namespace quorva
