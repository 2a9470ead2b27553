#pragma once

// The keyboard shortcuts the desktop itself holds, read from where the
// desktop keeps them: GNOME's in its GSettings keybindings (the window
// manager's, the shell's, the settings daemon's media keys and the custom
// ones), KDE Plasma's in kglobalshortcutsrc, Xfce's in its xfconf channel
// of keyboard shortcuts. A key is named as a stored shortcut labels it
// ("T", "F4", "⇟", "Space"); keys without a label of their own (Print, the
// media keys) are not told.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorva {

struct DesktopShortcut {
    // The exact set of the stored modifier bits held: Control 0x1000,
    // Option (Alt) 0x800, Shift 0x200, Command (Super) 0x100.
    std::uint32_t carbonModifiers = 0;
    std::string key;    // the key's label, upper-cased
    std::string action; // what the desktop's settings call it
    friend bool operator==(const DesktopShortcut&, const DesktopShortcut&) = default;
};

// One accelerator as GTK writes it, and GNOME and Xfce keep it
// ("<Super><Shift>Page_Down", "<Primary><Alt>t"); none for an empty, a
// disabled or an unreadable one. The action is left empty.
std::optional<DesktopShortcut> gtkAccelerator(std::string_view accelerator);
// One key sequence as KDE writes it ("Meta+Shift+PgDown", "Ctrl+Alt+T").
std::optional<DesktopShortcut> kdeKeySequence(std::string_view sequence);

// The shortcuts in force in a kglobalshortcutsrc: each entry's first field
// ("active,default,description"), every sequence of it, entries set to
// "none" left out. The action is the entry's description, else its name.
std::vector<DesktopShortcut> kdeGlobalShortcuts(std::string_view kglobalshortcutsrc);
// The shortcuts in force in Xfce's keyboard-shortcuts channel: for the
// commands and for the window manager, the custom set where there is one,
// else the default set. The action is the command or the window manager's
// name for it.
std::vector<DesktopShortcut> xfceKeyboardShortcuts(std::string_view channelXml);

// Where the desktop's shortcuts are looked for.
struct DesktopShortcutPlaces {
    std::string currentDesktop; // as XDG_CURRENT_DESKTOP names it ("GNOME", "ubuntu:GNOME", "KDE", "XFCE")
    std::filesystem::path configHome;                // $XDG_CONFIG_HOME
    std::vector<std::filesystem::path> configDirs;   // $XDG_CONFIG_DIRS
    // GNOME's settings from a folder of compiled schemas and a key file of
    // values instead of the system's (for tests).
    std::optional<std::filesystem::path> gnomeSchemaFolder;
    std::optional<std::filesystem::path> gnomeKeyFile;

    static DesktopShortcutPlaces fromEnvironment();
};

// The shortcuts the running desktop's settings hold now; none when the
// desktop is none of the three, or it keeps no settings where they are
// looked for (the fixed table of the desktops' standard shortcuts then has
// to do).
std::optional<std::vector<DesktopShortcut>> readDesktopShortcuts(const DesktopShortcutPlaces& places);

// Whether one of `shortcuts` is the combination of exactly these modifiers
// and the key with this label (letters in either case).
bool holdsCombination(const std::vector<DesktopShortcut>& shortcuts, std::uint32_t carbonModifiers,
                      std::string_view keyLabel);

} // namespace quorva
