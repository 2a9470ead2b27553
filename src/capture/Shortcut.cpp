#include "capture/Shortcut.h"

#include "model/ShownKeys.h"
#include "model/UnicodeText.h"

#include <map>
#include <nlohmann/json.hpp>

namespace quorva {
namespace {

using Table = std::map<std::string, std::string, std::less<>>;

const Table& commandKeyUses()
{
    static const Table table{
        {"A", "Select All"}, {"B", "Bold"}, {"C", "Copy"}, {"D", "Duplicate or Bookmark"},
        {"E", "Use Selection for Find"}, {"F", "Find"}, {"G", "Find Next"}, {"H", "Hide"},
        {"I", "Italic or Get Info"}, {"J", "Jump to Selection"}, {"K", "Insert Link"}, {"L", "Go to Address"},
        {"M", "Minimize"}, {"N", "New"}, {"O", "Open"}, {"P", "Print"}, {"Q", "Quit"},
        {"R", "Reload or Refresh"}, {"S", "Save"}, {"T", "New Tab"}, {"U", "Underline"}, {"V", "Paste"},
        {"W", "Close Window"}, {"X", "Cut"}, {"Y", "History"}, {"Z", "Undo"}, {",", "Settings"},
        {".", "Cancel"}, {"?", "Help"}, {"/", "Help"}, {"[", "Back"}, {"]", "Forward"}, {"=", "Zoom In"},
        {"+", "Zoom In"}, {"-", "Zoom Out"}, {"0", "Actual Size"}, {"`", "switching windows"},
        {"⇥", "switching apps"}, {"SPACE", "Spotlight"}, {"←", "moving to the start of a line"},
        {"→", "moving to the end of a line"}, {"↑", "moving to the top"}, {"↓", "moving to the bottom"},
        {"⌫", "deleting a line or moving to the Trash"}, {"↩", "sending or confirming"},
    };
    return table;
}

const Table& commandShiftKeyUses()
{
    static const Table table{
        {"Z", "Redo"}, {"S", "Save As or Duplicate"}, {"N", "New Folder or New Window"},
        {"T", "Reopen Closed Tab"}, {"W", "Close All"}, {"G", "Find Previous or Go to Folder"}, {"Q", "Log Out"},
        {"O", "Open Recent"}, {"P", "Page Setup"}, {"A", "Applications"}, {"D", "Desktop"}, {"H", "Home"},
        {"K", "Network"}, {"L", "Downloads"}, {"U", "Utilities"}, {"C", "Computer"}, {"F", "Recents"},
        {"I", "iCloud Drive"}, {"R", "AirDrop"}, {"[", "the previous tab"}, {"]", "the next tab"},
        {"/", "Help"}, {"?", "Help"}, {"3", "screenshots"}, {"4", "screenshots"}, {"5", "screenshots"},
        {"6", "Touch Bar screenshots"},
    };
    return table;
}

const Table& commandOptionKeyUses()
{
    static const Table table{
        {"⎋", "Force Quit"}, {"D", "showing or hiding the Dock"}, {"H", "Hide Others"}, {"M", "Minimize All"},
        {"W", "Close All"}, {"I", "developer tools in browsers"}, {"N", "New Smart Folder"}, {"V", "Move Here"},
        {"SPACE", "a Finder search window"}, {"T", "showing the toolbar"}, {"S", "the sidebar"},
        {"L", "Downloads"},
    };
    return table;
}

const Table& controlCommandKeyUses()
{
    static const Table table{
        {"F", "Full Screen"}, {"Q", "Lock Screen"}, {"SPACE", "Emoji & Symbols"}, {"D", "Look Up"},
    };
    return table;
}

const std::map<std::uint32_t, std::string>& specialKeyLabels()
{
    static const std::map<std::uint32_t, std::string> table{
        {36, "↩"}, {48, "⇥"}, {49, "Space"}, {51, "⌫"}, {53, "⎋"}, {96, "F5"}, {97, "F6"}, {98, "F7"},
        {99, "F3"}, {100, "F8"}, {101, "F9"}, {103, "F11"}, {109, "F10"}, {111, "F12"}, {115, "↖"},
        {116, "⇞"}, {117, "⌦"}, {118, "F4"}, {119, "↘"}, {120, "F2"}, {121, "⇟"}, {122, "F1"},
        {123, "←"}, {124, "→"}, {125, "↓"}, {126, "↑"},
    };
    return table;
}

std::optional<std::string> lookUp(const Table& table, const std::string& key)
{
    const auto it = table.find(key);
    if (it == table.end())
        return std::nullopt;
    return it->second;
}

} // namespace

std::vector<std::string> Shortcut::symbols() const
{
    std::vector<std::string> out;
    if (carbonModifiers & control)
        out.emplace_back("⌃");
    if (carbonModifiers & option)
        out.emplace_back("⌥");
    if (carbonModifiers & shift)
        out.emplace_back("⇧");
    if (carbonModifiers & command)
        out.emplace_back("⌘");
    out.push_back(keyLabel);
    return out;
}

std::string Shortcut::symbolText() const
{
    std::string out;
    for (const auto& symbol : symbols())
        out += symbol;
    return out;
}

std::string Shortcut::spokenDescription() const
{
    return spokenShortcut(symbolText());
}

std::optional<std::string> Shortcut::reservedReason() const
{
    const bool hasCommand = carbonModifiers & command;
    const bool hasShift = carbonModifiers & shift;
    const bool hasOption = carbonModifiers & option;
    const bool hasControl = carbonModifiers & control;

    // Option with one printable character types a special character in most layouts.
    if (hasOption && !hasControl && !hasCommand && text::graphemeCount(keyLabel) == 1) {
        static const std::string navigation = "←→↑↓↩⇥⌫⌦⎋↖↘⇞⇟";
        if (navigation.find(keyLabel) == std::string::npos)
            return "it types a special character";
    }

    const std::string key = text::uppercased(keyLabel);
    if (hasCommand && !hasShift && !hasOption && !hasControl) {
        if (auto use = lookUp(commandKeyUses(), key))
            return "apps use it for " + *use;
        return "most apps use ⌘ plus a single key for their menu commands";
    }
    if (hasCommand && hasShift && !hasOption && !hasControl) {
        if (auto use = lookUp(commandShiftKeyUses(), key))
            return "apps use it for " + *use;
        return std::nullopt;
    }
    if (hasCommand && hasOption && !hasShift && !hasControl) {
        if (auto use = lookUp(commandOptionKeyUses(), key))
            return "macOS uses it for " + *use;
        return std::nullopt;
    }
    if (hasCommand && hasControl && !hasShift && !hasOption) {
        if (auto use = lookUp(controlCommandKeyUses(), key))
            return "macOS uses it for " + *use;
        return std::nullopt;
    }
    return std::nullopt;
}

std::string Shortcut::toJson() const
{
    nlohmann::ordered_json json;
    json["keyCode"] = keyCode;
    json["carbonModifiers"] = carbonModifiers;
    json["keyLabel"] = keyLabel;
    return json.dump();
}

std::optional<Shortcut> Shortcut::fromJson(std::string_view text)
{
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    const auto code = json.find("keyCode");
    const auto modifiers = json.find("carbonModifiers");
    const auto label = json.find("keyLabel");
    if (code == json.end() || modifiers == json.end() || label == json.end())
        return std::nullopt;
    if (!code->is_number_unsigned() || !modifiers->is_number_unsigned() || !label->is_string())
        return std::nullopt;
    const auto codeValue = code->get<std::uint64_t>();
    const auto modifierValue = modifiers->get<std::uint64_t>();
    if (codeValue > UINT32_MAX || modifierValue > UINT32_MAX)
        return std::nullopt;
    return Shortcut{static_cast<std::uint32_t>(codeValue), static_cast<std::uint32_t>(modifierValue),
                    label->get<std::string>()};
}

std::string Shortcut::keyLabelFor(std::uint32_t keyCode, std::string_view charactersIgnoringModifiers)
{
    const auto& table = specialKeyLabels();
    if (const auto it = table.find(keyCode); it != table.end())
        return it->second;
    if (!charactersIgnoringModifiers.empty())
        return text::uppercased(charactersIgnoringModifiers);
    return "#" + std::to_string(keyCode);
}

std::optional<Shortcut> shortcutFromEvent(const ShortcutKeyEvent& event)
{
    if (event.type != ShortcutKeyEvent::Type::keyDown)
        return std::nullopt;
    const std::uint32_t modifiers =
        event.carbonModifiers & (Shortcut::command | Shortcut::option | Shortcut::control | Shortcut::shift);
    return Shortcut{event.keyCode, modifiers, Shortcut::keyLabelFor(event.keyCode, event.charactersIgnoringModifiers)};
}

std::vector<std::string> shortcutKeyNames(const Shortcut& shortcut)
{
    return shownKeyCaps(shortcut.symbolText());
}

std::string shortcutDisplayText(const Shortcut& shortcut)
{
    return shownShortcut(shortcut.symbolText());
}

} // namespace quorva
