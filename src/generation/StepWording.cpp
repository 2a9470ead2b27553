#include "generation/StepWording.h"

#include "generation/PrivateTyping.h"
#include "generation/ReadableKeys.h"
#include "model/PrivateField.h"
#include "model/ShownKeys.h"
#include "model/TerminalEmulators.h"
#include "model/UnicodeText.h"

#include <algorithm>
#include <array>
#include <utility>

namespace quorva {

namespace {

// What well-known shortcuts do, by their shown form: Ctrl is the main
// shortcut key. Terminals keep Ctrl+C for stopping the running command and
// copy and paste with Ctrl+Shift.
constexpr std::array<std::pair<std::string_view, std::string_view>, 18> kShortcutMeanings{{
    {"Alt+Tab", "Switch apps"},
    {"Super", "Open the activities overview"},
    {"Ctrl+T", "Open a new tab"},
    {"Ctrl+N", "Open a new window"},
    {"Ctrl+W", "Close the window"},
    {"Ctrl+Q", "Quit the app"},
    {"Ctrl+S", "Save"},
    {"Ctrl+Z", "Undo"},
    {"Ctrl+Shift+Z", "Redo"},
    {"Ctrl+Y", "Redo"},
    {"Ctrl+C", "Copy"},
    {"Ctrl+V", "Paste"},
    {"Ctrl+X", "Cut"},
    {"Ctrl+A", "Select all"},
    {"Ctrl+F", "Find"},
    {"Ctrl+P", "Print"},
    {"Ctrl+O", "Open a file"},
    {"Ctrl+R", "Reload"},
}};

constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kTerminalShortcutMeanings{{
    {"Alt+Tab", "Switch apps"},
    {"Super", "Open the activities overview"},
    {"Ctrl+C", "Stop the running command"},
    {"Ctrl+Shift+C", "Copy"},
    {"Ctrl+Shift+V", "Paste"},
    {"Ctrl+Shift+T", "Open a new tab"},
    {"Ctrl+Shift+N", "Open a new window"},
}};

bool isTerminal(const UIElementInfo* element)
{
    if (!element)
        return false;
    for (const auto& name : {element->bundleID, element->appName}) {
        if (!name)
            continue;
        if (isTerminalEmulatorName(*name))
            return true;
    }
    return false;
}

constexpr std::array<std::string_view, 4> kFieldRoles{"AXTextField", "AXTextArea", "AXSearchField", "AXComboBox"};
constexpr std::array<std::string_view, 3> kToggleRoles{"AXCheckBox", "AXRadioButton", "AXSwitch"};
constexpr std::array<std::string_view, 2> kMenuButtonRoles{"AXPopUpButton", "AXMenuButton"};

constexpr std::string_view kPressEnter = " and press Enter";

template <std::size_t N>
bool isIn(const std::array<std::string_view, N>& list, std::string_view value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

std::string times(std::int64_t count)
{
    return " " + std::to_string(count) + " times";
}

// The first character lower-cased ("Save" reads "save" after "to").
std::string lowercasedFirst(std::string_view text)
{
    if (text.empty())
        return {};
    const std::string first = text::prefixGraphemes(text, 1);
    return text::lowercased(first) + std::string(text.substr(first.size()));
}

// "Ctrl+" for a click with Ctrl held, "Ctrl+Shift+" with both: empty without modifiers.
std::string heldKeys(const UserAction* action)
{
    std::string keys;
    if (action && action->modifiers)
        for (const std::string_view modifier : shownKeys(*action->modifiers).modifiers)
            keys += std::string(modifier) + "+";
    return keys;
}

std::string clickTitle(const UserAction* action, const std::optional<std::string>& label, const UIElementInfo* element)
{
    const std::string role = element ? element->role.value_or("") : "";
    // A click with a modifier held does more than a plain one (Ctrl adds the
    // row to a selection, Shift extends it, Ctrl opens a link in a new tab):
    // the keys are part of the instruction. A choice from a menu is a choice.
    if (const std::string keys = heldKeys(action);
        !keys.empty() && !(action->chosenFrom || role == "AXMenuItem")) {
        std::string title = keys + "click " + (label ? quotedLabel(*label) : std::string("here"));
        if (action->repeatCount >= 2)
            title += times(action->repeatCount);
        return title;
    }
    if (!label) {
        if (element && element->appName)
            return "Click in " + *element->appName;
        return "Click here";
    }
    const std::string quoted = quotedLabel(*label);
    std::string title;
    const bool isSwitch = role == "AXSwitch" || (element && element->subrole == "AXSwitch");
    if ((action && action->chosenFrom) || role == "AXMenuItem")
        title = "Choose " + quoted;
    else if (isSwitch && action && action->turnedOn)
        title = (*action->turnedOn ? "Turn on " : "Turn off ") + quoted;
    else if (isIn(kFieldRoles, role))
        title = "Click the " + quoted + " field";
    else if (isIn(kToggleRoles, role))
        title = "Select " + quoted;
    else if (isIn(kMenuButtonRoles, role))
        title = "Open the " + quoted + " menu";
    else
        title = "Click " + quoted;
    if (action && action->repeatCount >= 2)
        title += times(action->repeatCount);
    return title;
}

// Whether typing kept as bullets went where a password goes: a password
// field, or a terminal that did not echo it (a prompt for one). Keys the
// recorder could not place (no element, a tab, a window) are bullets too, and
// tell nothing of what they were.
bool typedWhereAPasswordGoes(const UserAction& action, bool hideSignInDetails)
{
    const auto& element = action.element;
    if (!element)
        return false;
    if (element->role.value_or("") == "AXSecureTextField" || element->subrole.value_or("") == "AXSecureTextField")
        return true;
    if (hideSignInDetails && classifyPrivateField(element) == PrivateField::Kind::password)
        return true;
    return isTerminal(&*element);
}

StepWording typingWording(const UserAction* action, const std::optional<std::string>& label, bool hideSignInDetails)
{
    const bool enter = action && action->submitKey;
    StepWording wording;
    if (enter)
        wording.keys = {"Enter"};
    if (isSecureTyping(action, hideSignInDetails)) {
        if (action && !typedWhereAPasswordGoes(*action, hideSignInDetails)) {
            const std::string role = action->element ? action->element->role.value_or("") : "";
            wording.callout = "Type the text";
            wording.title = label && isIn(kFieldRoles, role) && text::graphemeCount(*label) <= 32
                                ? "Type in the “" + *label + "” field"
                                : wording.callout;
            wording.title += enter ? std::string(kPressEnter) : "";
            return wording;
        }
        wording.callout = "Type your password";
        wording.title = wording.callout + (enter ? std::string(kPressEnter) : "");
        return wording;
    }
    if (const auto kind = privateKindOfTyping(action, hideSignInDetails)) {
        const std::string phrase = *kind == PrivateField::Kind::email ? "your email address" : "your username";
        wording.callout = "Type " + phrase;
        wording.title = wording.callout + (enter ? std::string(kPressEnter) : "");
        return wording;
    }
    const std::string typed = action ? action->text.value_or("") : "";
    const std::string shown = cutWithEllipsis(text::trimmed(typed), 41);
    wording.callout = "Type “" + shown + "”";
    wording.title = wording.callout;
    if (label && text::graphemeCount(*label) <= 32 && *label != typed)
        wording.title += " in the “" + *label + "” field";
    if (enter)
        wording.title += kPressEnter;
    return wording;
}

} // namespace

std::string cutWithEllipsis(std::string_view text, std::size_t limit)
{
    if (text::graphemeCount(text) < limit)
        return std::string(text);
    return text::prefixGraphemes(text, limit - 2) + "…";
}

std::string quotedLabel(std::string_view label)
{
    return "“" + cutWithEllipsis(label, 41) + "”";
}

std::optional<std::string> shortcutMeaning(std::string_view keyText, bool inTerminal)
{
    const std::string shown = shownShortcut(keyText);
    const auto find = [&shown](const auto& table) -> std::optional<std::string> {
        for (const auto& [keys, meaning] : table)
            if (keys == shown)
                return std::string(meaning);
        return std::nullopt;
    };
    return inTerminal ? find(kTerminalShortcutMeanings) : find(kShortcutMeanings);
}

std::vector<std::string> keyCaps(std::string_view keyText)
{
    const ShownKeys keys = shownKeys(keyText);
    std::vector<std::string> caps(keys.modifiers.begin(), keys.modifiers.end());
    if (!keyText.empty() && !keys.key.empty()) {
        // A cap keeps the key's own short name; only Return reads Enter.
        std::string_view rest = keyText;
        for (bool matched = true; matched && !rest.empty();) {
            matched = false;
            for (const auto& [symbol, name] : kShownModifiers)
                if (rest.starts_with(symbol)) {
                    rest.remove_prefix(symbol.size());
                    matched = true;
                }
        }
        caps.push_back(rest == "Return" ? "Enter" : std::string(rest));
    }
    return caps;
}

StepWording writeStepTitle(StepKind kind, const UserAction* action, const std::optional<std::string>& label,
                           const UIElementInfo* element, bool hideSignInDetails)
{
    const std::int64_t count = action ? action->repeatCount : 1;
    const auto sameCallout = [](std::string title) { return StepWording{title, title, {}}; };

    switch (kind) {
    case StepKind::click: return sameCallout(clickTitle(action, label, element));
    case StepKind::doubleClick: return sameCallout(label ? "Double-click " + quotedLabel(*label) : "Double-click here");
    case StepKind::rightClick: return sameCallout(label ? "Right-click " + quotedLabel(*label) : "Right-click here");
    case StepKind::drag: return sameCallout(label ? "Drag " + quotedLabel(*label) : "Drag to move");
    case StepKind::scroll: {
        const std::string direction = action && action->scrollDY < 0 ? "Scroll down" : "Scroll up";
        return StepWording{direction + (label ? " to find " + quotedLabel(*label) : " the page"), direction, {}};
    }
    case StepKind::shortcut: {
        const std::string keys = action ? action->text.value_or("") : "";
        StepWording wording{"Press " + readableKeys(keys), "", keyCaps(keys)};
        if (const auto meaning = shortcutMeaning(keys, isTerminal(element))) {
            wording.title += " to " + lowercasedFirst(*meaning);
            wording.callout = *meaning;
        }
        return wording;
    }
    case StepKind::typing: return typingWording(action, label, hideSignInDetails);
    case StepKind::key: {
        const std::string keys = action && action->text ? *action->text : "Enter";
        StepWording wording{"Press " + readableKeys(keys), "", keyCaps(keys)};
        if (count >= 2) {
            wording.title += times(count);
            if (!wording.keys.empty())
                wording.keys.back() += " ×" + std::to_string(count);
        }
        return wording;
    }
    case StepKind::select: {
        const std::string keys = action && action->text ? *action->text : "↓";
        StepWording wording;
        wording.keys = {keys + (count >= 2 ? " ×" + std::to_string(count) : ""), "Enter"};
        if (label) {
            wording.title = "Select " + quotedLabel(*label);
            wording.callout = wording.title;
        } else {
            wording.title = "Press " + readableKeys(keys) + (count >= 2 ? times(count) : "") + ", then Enter";
        }
        return wording;
    }
    case StepKind::point: {
        const std::string gesture = action ? action->text.value_or("") : "";
        if (gesture == "hover")
            return sameCallout(label ? "Hover over " + quotedLabel(*label) : "Hover here");
        if (gesture == "circle")
            return sameCallout(label ? "Look at " + quotedLabel(*label) : "Look here");
        return sameCallout(clickTitle(action, label, element));
    }
    case StepKind::screenChange: return StepWording{"Continue", "", {}};
    case StepKind::result: return StepWording{"Result", "", {}};
    }
    return StepWording{"Continue", "", {}};
}

} // namespace quorva
