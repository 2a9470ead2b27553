#include "capture/Shortcut.h"

#include "model/JsonCoding.h"
#include "model/JsonNesting.h"
#include "model/ShownKeys.h"
#include "model/UnicodeText.h"

#include <cctype>
#include <map>
#include <nlohmann/json.hpp>

namespace quorva {
namespace {

using Table = std::map<std::string, std::string, std::less<>>;

// Ctrl is the main shortcut key of Linux applications: what Ctrl plus one
// key does in most of them, by the upper-cased key label.
const Table& controlKeyUses()
{
    static const Table table{
        {"A", "Select All"}, {"B", "Bold"}, {"C", "Copy"}, {"D", "Duplicate or Bookmark"},
        {"E", "the search bar"}, {"F", "Find"}, {"G", "Find Next"}, {"H", "Replace or History"},
        {"I", "Italic or Properties"}, {"J", "Downloads"}, {"K", "Insert Link"}, {"L", "Go to Address"},
        {"N", "New"}, {"O", "Open"}, {"P", "Print"}, {"Q", "Quit"}, {"R", "Reload or Refresh"}, {"S", "Save"},
        {"T", "New Tab"}, {"U", "Underline"}, {"V", "Paste"}, {"W", "Close Window"}, {"X", "Cut"},
        {"Y", "Redo"}, {"Z", "Undo"}, {",", "Settings"}, {".", "inserting an emoji"}, {"?", "Keyboard Shortcuts"},
        {"=", "Zoom In"}, {"+", "Zoom In"}, {"-", "Zoom Out"}, {"0", "Actual Size"}, {"⇥", "switching tabs"},
        {"⇞", "switching tabs"}, {"⇟", "switching tabs"}, {"SPACE", "switching the input method"},
        {"←", "moving to the previous word"}, {"→", "moving to the next word"},
        {"↑", "moving to the previous paragraph"}, {"↓", "moving to the next paragraph"},
        {"↖", "moving to the top"}, {"↘", "moving to the bottom"}, {"⌫", "deleting a word"},
        {"⌦", "deleting the next word"}, {"↩", "sending or confirming"},
    };
    return table;
}

// What Ctrl+Shift plus one key does in most applications and terminals.
const Table& controlShiftKeyUses()
{
    static const Table table{
        {"Z", "Redo"}, {"S", "Save As"}, {"N", "New Folder or New Window"}, {"T", "Reopen Closed Tab"},
        {"W", "Close All"}, {"G", "Find Previous"}, {"C", "copying in a terminal"},
        {"V", "pasting in a terminal"}, {"I", "developer tools in browsers"}, {"R", "reloading without the cache"},
        {"⇥", "switching tabs"},
    };
    return table;
}

// Combinations the desktop itself takes before any application sees them:
// window management, workspaces, the overview, locking and logging out, as
// GNOME, KDE Plasma and Xfce bind them out of the box, and the X server's
// console switching. `modifiers` is the exact set held.
struct DesktopUse {
    std::uint32_t modifiers;
    std::string_view key; // upper-cased label
    std::string_view use;
};

constexpr std::uint32_t kSuper = Shortcut::command;
constexpr std::uint32_t kShift = Shortcut::shift;
constexpr std::uint32_t kAlt = Shortcut::option;
constexpr std::uint32_t kCtrl = Shortcut::control;

constexpr DesktopUse kDesktopUses[] = {
    {kAlt, "⇥", "switching apps"},
    {kAlt | kShift, "⇥", "switching apps"},
    {kAlt, "`", "switching between an app’s windows"},
    {kAlt | kShift, "`", "switching between an app’s windows"},
    {kAlt, "⎋", "switching windows"},
    {kAlt | kShift, "⎋", "switching windows"},
    {kAlt, "SPACE", "opening the window menu"},
    {kAlt, "F1", "opening the applications menu"},
    {kAlt, "F2", "running a command"},
    {kAlt, "F4", "closing the window"},
    {kAlt, "F7", "moving the window"},
    {kAlt, "F8", "resizing the window"},
    {kAlt, "F10", "maximizing the window"},

    {kSuper, "⇥", "switching apps"},
    {kSuper, "`", "switching between an app’s windows"},
    {kSuper, "SPACE", "switching the keyboard layout"},
    {kSuper, "A", "showing the applications"},
    {kSuper, "D", "showing the desktop"},
    {kSuper, "E", "opening the file manager"},
    {kSuper, "H", "hiding the window"},
    {kSuper, "L", "locking the screen"},
    {kSuper, "M", "showing the notifications"},
    {kSuper, "P", "switching displays"},
    {kSuper, "S", "opening the activities overview"},
    {kSuper, "V", "showing the notifications"},
    {kSuper, "1", "switching to a favourite app"},
    {kSuper, "2", "switching to a favourite app"},
    {kSuper, "3", "switching to a favourite app"},
    {kSuper, "4", "switching to a favourite app"},
    {kSuper, "5", "switching to a favourite app"},
    {kSuper, "6", "switching to a favourite app"},
    {kSuper, "7", "switching to a favourite app"},
    {kSuper, "8", "switching to a favourite app"},
    {kSuper, "9", "switching to a favourite app"},
    {kSuper, "↑", "maximizing the window"},
    {kSuper, "↓", "restoring the window"},
    {kSuper, "←", "placing the window on the left half"},
    {kSuper, "→", "placing the window on the right half"},
    {kSuper, "⇞", "switching workspaces"},
    {kSuper, "⇟", "switching workspaces"},
    {kSuper, "↖", "switching workspaces"},
    {kSuper, "↘", "switching workspaces"},

    {kSuper | kShift, "⇥", "switching apps"},
    {kSuper | kShift, "SPACE", "switching the keyboard layout"},
    {kSuper | kShift, "←", "moving the window to another display"},
    {kSuper | kShift, "→", "moving the window to another display"},
    {kSuper | kShift, "↑", "moving the window to another display"},
    {kSuper | kShift, "↓", "moving the window to another display"},
    {kSuper | kShift, "⇞", "moving the window to another workspace"},
    {kSuper | kShift, "⇟", "moving the window to another workspace"},
    {kSuper | kShift, "↖", "moving the window to another workspace"},
    {kSuper | kShift, "↘", "moving the window to another workspace"},

    {kSuper | kAlt, "←", "switching workspaces"},
    {kSuper | kAlt, "→", "switching workspaces"},
    {kSuper | kAlt, "↑", "the activities overview"},
    {kSuper | kAlt, "↓", "the activities overview"},
    {kSuper | kAlt, "S", "turning the screen reader on or off"},
    {kSuper | kAlt, "8", "turning the zoom on or off"},
    {kSuper | kAlt, "=", "zooming in"},
    {kSuper | kAlt, "-", "zooming out"},

    {kCtrl | kAlt, "⌦", "logging out"},
    {kCtrl | kAlt, "T", "opening a terminal"},
    {kCtrl | kAlt, "L", "locking the screen"},
    {kCtrl | kAlt, "←", "switching workspaces"},
    {kCtrl | kAlt, "→", "switching workspaces"},
    {kCtrl | kAlt, "↑", "switching workspaces"},
    {kCtrl | kAlt, "↓", "switching workspaces"},
    {kCtrl | kAlt, "F1", "switching to a text console"},
    {kCtrl | kAlt, "F2", "switching to a text console"},
    {kCtrl | kAlt, "F3", "switching to a text console"},
    {kCtrl | kAlt, "F4", "switching to a text console"},
    {kCtrl | kAlt, "F5", "switching to a text console"},
    {kCtrl | kAlt, "F6", "switching to a text console"},
    {kCtrl | kAlt, "F7", "switching to a text console"},
    {kCtrl | kAlt, "F8", "switching to a text console"},
    {kCtrl | kAlt, "F9", "switching to a text console"},
    {kCtrl | kAlt, "F10", "switching to a text console"},
    {kCtrl | kAlt, "F11", "switching to a text console"},
    {kCtrl | kAlt, "F12", "switching to a text console"},

    {kCtrl | kAlt | kShift, "R", "recording the screen"},
    {kCtrl | kAlt | kShift, "←", "moving the window to another workspace"},
    {kCtrl | kAlt | kShift, "→", "moving the window to another workspace"},
    {kCtrl | kAlt | kShift, "↑", "moving the window to another workspace"},
    {kCtrl | kAlt | kShift, "↓", "moving the window to another workspace"},
};

std::optional<std::string_view> desktopUse(std::uint32_t modifiers, std::string_view key)
{
    for (const auto& entry : kDesktopUses)
        if (entry.modifiers == modifiers && entry.key == key)
            return entry.use;
    return std::nullopt;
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
    const std::uint32_t held = carbonModifiers & (command | shift | option | control);
    const std::string key = text::uppercased(keyLabel);

    if (auto use = desktopUse(held, key))
        return "the desktop already uses it for " + std::string(*use);
    if (held == command)
        return std::string("the desktop uses Super plus a single key for its own shortcuts");

    // Alt with one printable character reaches into the application in front:
    // menus and buttons answer to their underlined letter, tabs to their
    // number. Special characters come from AltGr, which is not Alt.
    const bool hasOption = held & option;
    if (hasOption && !(held & (control | command)) && text::graphemeCount(keyLabel) == 1) {
        static const std::string navigation = "←→↑↓↩⇥⌫⌦⎋↖↘⇞⇟";
        if (navigation.find(keyLabel) == std::string::npos) {
            const bool ascii = key.size() == 1;
            if (ascii && std::isdigit(static_cast<unsigned char>(key[0])))
                return std::string("apps use it to switch to a tab by its number");
            if (ascii && !std::isalpha(static_cast<unsigned char>(key[0])))
                return std::string("apps use Alt plus a single key for their own commands");
            return std::string("apps use it to open a menu or press a button by its underlined letter");
        }
    }

    if (held == control) {
        if (auto use = lookUp(controlKeyUses(), key))
            return "apps use it for " + *use;
        return std::string("most apps use Ctrl plus a single key for their menu commands");
    }
    if (held == (control | shift)) {
        if (auto use = lookUp(controlShiftKeyUses(), key))
            return "apps use it for " + *use;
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
    if (!jsonNestingWithin(text, kMaxJsonNesting)) // a stored value: refuse a runaway nesting
        return std::nullopt;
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
