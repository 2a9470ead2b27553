#include "platform/DesktopShortcuts.h"

#include "model/UnicodeText.h"
#include "platform/GnomeKeybindings.h"

#include <QString>
#include <QXmlStreamReader>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace quorva {

namespace {

constexpr std::uint32_t kSuper = 0x100;
constexpr std::uint32_t kShift = 0x200;
constexpr std::uint32_t kAlt = 0x800;
constexpr std::uint32_t kControl = 0x1000;

// Settings files larger than this are no settings of a desktop's.
constexpr std::uintmax_t kLargestSettingsFile = 4 * 1024 * 1024;

struct KeyName {
    std::string_view name; // GTK's key name (the X keysym's) or KDE's
    std::string_view label;
};

// The keys whose names are not their labels, by GTK's and KDE's names.
constexpr std::array<KeyName, 58> kKeyNames{{
    {"Return", "↩"},        {"KP_Enter", "↩"},       {"Enter", "↩"},         {"Tab", "⇥"},
    {"ISO_Left_Tab", "⇥"},  {"Backtab", "⇥"},        {"space", "SPACE"},     {"Space", "SPACE"},
    {"BackSpace", "⌫"},     {"Backspace", "⌫"},      {"Escape", "⎋"},        {"Esc", "⎋"},
    {"Delete", "⌦"},        {"Del", "⌦"},            {"KP_Delete", "⌦"},     {"Home", "↖"},
    {"KP_Home", "↖"},       {"End", "↘"},            {"KP_End", "↘"},        {"Page_Up", "⇞"},
    {"Prior", "⇞"},         {"PgUp", "⇞"},           {"KP_Page_Up", "⇞"},    {"Page_Down", "⇟"},
    {"Next", "⇟"},          {"PgDown", "⇟"},         {"KP_Page_Down", "⇟"},  {"Left", "←"},
    {"KP_Left", "←"},       {"Right", "→"},          {"KP_Right", "→"},      {"Up", "↑"},
    {"KP_Up", "↑"},         {"Down", "↓"},           {"KP_Down", "↓"},       {"grave", "`"},
    {"Above_Tab", "`"},     {"QuoteLeft", "`"},      {"minus", "-"},         {"equal", "="},
    {"plus", "+"},          {"comma", ","},          {"period", "."},        {"slash", "/"},
    {"backslash", "\\"},    {"semicolon", ";"},      {"apostrophe", "'"},    {"bracketleft", "["},
    {"bracketright", "]"},  {"question", "?"},       {"exclam", "!"},        {"numbersign", "#"},
    {"asterisk", "*"},      {"KP_Add", "+"},         {"KP_Subtract", "-"},   {"KP_Multiply", "*"},
    {"KP_Divide", "/"},     {"less", "<"},
}};

bool isFunctionKey(std::string_view name)
{
    if (name.size() < 2 || name.size() > 3 || (name[0] != 'F' && name[0] != 'f'))
        return false;
    return std::all_of(name.begin() + 1, name.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// The upper-cased label of a key by its name; none for a key without one.
std::optional<std::string> labelOfKey(std::string_view name)
{
    for (const KeyName& key : kKeyNames)
        if (key.name == name)
            return std::string(key.label);
    if (isFunctionKey(name))
        return "F" + std::string(name.substr(1));
    // A letter, a digit or a sign stands for itself (KDE writes "Meta+`").
    if (name.size() == 1 && std::isgraph(static_cast<unsigned char>(name[0])))
        return text::uppercased(name);
    return std::nullopt;
}

std::string asciiLowered(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::optional<DesktopShortcut> withKey(std::uint32_t modifiers, std::string_view key)
{
    const auto label = labelOfKey(key);
    if (!label)
        return std::nullopt;
    // Shift with Tab has a name of its own.
    if (key == "ISO_Left_Tab" || key == "Backtab")
        modifiers |= kShift;
    return DesktopShortcut{modifiers, *label, {}};
}

std::optional<std::string> readSettingsFile(const std::filesystem::path& file)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    if (error || size > kLargestSettingsFile)
        return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A value of a KDE configuration file as a list: fields separated by
// commas, with KDE's escapes undone ("\," a comma, "\t" a tab, "\s" a
// blank, "\\" a backslash).
std::vector<std::string> kdeList(std::string_view value)
{
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\\' && i + 1 < value.size()) {
            const char next = value[++i];
            fields.back() += next == 't' ? '\t' : next == 's' ? ' ' : next == 'n' ? '\n' : next;
        } else if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

std::vector<std::string> desktopNames(const std::string& currentDesktop)
{
    std::vector<std::string> names;
    std::string name;
    for (char c : currentDesktop + ":") {
        if (c == ':') {
            if (!name.empty())
                names.push_back(asciiLowered(name));
            name.clear();
        } else {
            name += c;
        }
    }
    return names;
}

std::filesystem::path xfceChannelFile(const std::filesystem::path& configFolder)
{
    return configFolder / "xfce4" / "xfconf" / "xfce-perchannel-xml" / "xfce4-keyboard-shortcuts.xml";
}

} // namespace

std::optional<DesktopShortcut> gtkAccelerator(std::string_view accelerator)
{
    std::string text = text::trimmed(accelerator);
    if (text.empty() || text == "disabled")
        return std::nullopt;
    std::uint32_t modifiers = 0;
    std::string_view rest = text;
    while (!rest.empty() && rest.front() == '<') {
        const std::size_t close = rest.find('>');
        if (close == std::string_view::npos)
            return std::nullopt;
        const std::string name = asciiLowered(rest.substr(1, close - 1));
        if (name == "shift")
            modifiers |= kShift;
        else if (name == "control" || name == "ctrl" || name == "ctl" || name == "primary")
            modifiers |= kControl;
        else if (name == "alt" || name == "mod1")
            modifiers |= kAlt;
        else if (name == "super" || name == "mod4" || name == "meta" || name == "hyper")
            modifiers |= kSuper;
        else
            return std::nullopt; // a modifier this computer's shortcuts never hold
        rest.remove_prefix(close + 1);
    }
    return withKey(modifiers, rest);
}

std::optional<DesktopShortcut> kdeKeySequence(std::string_view sequence)
{
    std::string text = text::trimmed(sequence);
    if (text.empty() || text == "none")
        return std::nullopt;
    // The key is what follows the last "+" (itself a "+" in "Meta++").
    std::string key;
    std::string held;
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "++") == 0) {
        key = "+";
        held = text.substr(0, text.size() - 2);
    } else if (const std::size_t plus = text.rfind('+'); plus != std::string::npos) {
        key = text.substr(plus + 1);
        held = text.substr(0, plus);
    } else {
        key = text;
    }
    std::uint32_t modifiers = 0;
    std::stringstream parts(held);
    for (std::string part; std::getline(parts, part, '+');) {
        const std::string name = asciiLowered(part);
        if (name == "meta")
            modifiers |= kSuper;
        else if (name == "ctrl")
            modifiers |= kControl;
        else if (name == "alt")
            modifiers |= kAlt;
        else if (name == "shift")
            modifiers |= kShift;
        else
            return std::nullopt;
    }
    return withKey(modifiers, key);
}

std::vector<DesktopShortcut> kdeGlobalShortcuts(std::string_view kglobalshortcutsrc)
{
    std::vector<DesktopShortcut> out;
    std::stringstream lines{std::string(kglobalshortcutsrc)};
    for (std::string line; std::getline(lines, line);) {
        line = text::trimmed(line);
        if (line.empty() || line.front() == '#' || line.front() == '[')
            continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string name = text::trimmed(line.substr(0, equals));
        if (name.rfind("_k_friendly_name", 0) == 0)
            continue;
        const std::vector<std::string> fields = kdeList(line.substr(equals + 1));
        const std::string action = fields.size() >= 3 && !text::trimmed(fields[2]).empty() ? text::trimmed(fields[2]) : name;
        std::stringstream sequences(fields[0]);
        for (std::string sequence; std::getline(sequences, sequence, '\t');)
            if (auto shortcut = kdeKeySequence(sequence)) {
                shortcut->action = action;
                out.push_back(*shortcut);
            }
    }
    return out;
}

std::vector<DesktopShortcut> xfceKeyboardShortcuts(std::string_view channelXml)
{
    // By group ("commands", "xfwm4"): its "custom" and "default" sets.
    struct Group {
        std::vector<DesktopShortcut> custom;
        std::vector<DesktopShortcut> standard;
        bool hasCustom = false;
    };
    std::map<std::string, Group> groups;
    std::vector<std::string> path; // the names of the open properties
    QXmlStreamReader xml(QByteArray(channelXml.data(), qsizetype(channelXml.size())));
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement() && xml.name() == QLatin1String("property")) {
            if (!path.empty())
                path.pop_back();
            continue;
        }
        if (!xml.isStartElement() || xml.name() != QLatin1String("property"))
            continue;
        const std::string name = xml.attributes().value("name").toString().toStdString();
        path.push_back(name);
        if (path.size() == 2 && (path[1] == "custom" || path[1] == "default")) {
            if (path[1] == "custom")
                groups[path[0]].hasCustom = true;
            continue;
        }
        if (path.size() != 3 || name == "override")
            continue;
        const std::string action = xml.attributes().value("value").toString().toStdString();
        if (action.empty())
            continue;
        if (auto shortcut = gtkAccelerator(name)) {
            shortcut->action = action;
            Group& group = groups[path[0]];
            (path[1] == "custom" ? group.custom : group.standard).push_back(*shortcut);
        }
    }
    std::vector<DesktopShortcut> out;
    for (const auto& [name, group] : groups) {
        const auto& held = group.hasCustom ? group.custom : group.standard;
        out.insert(out.end(), held.begin(), held.end());
    }
    return out;
}

DesktopShortcutPlaces DesktopShortcutPlaces::fromEnvironment()
{
    DesktopShortcutPlaces places;
    const auto variable = [](const char* name) -> std::string {
        const char* value = std::getenv(name);
        return value ? std::string(value) : std::string();
    };
    places.currentDesktop = variable("XDG_CURRENT_DESKTOP");
    const std::string configHome = variable("XDG_CONFIG_HOME");
    const std::string home = variable("HOME");
    places.configHome = !configHome.empty() ? std::filesystem::path(configHome)
                        : !home.empty()     ? std::filesystem::path(home) / ".config"
                                            : std::filesystem::path();
    std::string dirs = variable("XDG_CONFIG_DIRS");
    if (dirs.empty())
        dirs = "/etc/xdg";
    std::stringstream list(dirs);
    for (std::string dir; std::getline(list, dir, ':');)
        if (!dir.empty())
            places.configDirs.emplace_back(dir);
    return places;
}

std::optional<std::vector<DesktopShortcut>> readDesktopShortcuts(const DesktopShortcutPlaces& places)
{
    for (const std::string& desktop : desktopNames(places.currentDesktop)) {
        if (desktop == "gnome" || desktop == "unity")
            return gnomeKeybindings(places.gnomeSchemaFolder, places.gnomeKeyFile);
        if (desktop == "kde") {
            if (places.configHome.empty())
                return std::nullopt;
            const auto text = readSettingsFile(places.configHome / "kglobalshortcutsrc");
            if (!text)
                return std::nullopt;
            return kdeGlobalShortcuts(*text);
        }
        if (desktop == "xfce") {
            // The user's own channel, else the one the system starts everyone with.
            std::vector<std::filesystem::path> folders;
            if (!places.configHome.empty())
                folders.push_back(places.configHome);
            folders.insert(folders.end(), places.configDirs.begin(), places.configDirs.end());
            for (const auto& folder : folders)
                if (const auto text = readSettingsFile(xfceChannelFile(folder)))
                    return xfceKeyboardShortcuts(*text);
            return std::nullopt;
        }
    }
    return std::nullopt;
}

bool holdsCombination(const std::vector<DesktopShortcut>& shortcuts, std::uint32_t carbonModifiers,
                      std::string_view keyLabel)
{
    const std::uint32_t held = carbonModifiers & (kSuper | kShift | kAlt | kControl);
    const std::string key = text::uppercased(keyLabel);
    return std::any_of(shortcuts.begin(), shortcuts.end(),
                       [&](const DesktopShortcut& s) { return s.carbonModifiers == held && s.key == key; });
}

} // namespace quorva
