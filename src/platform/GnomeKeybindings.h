#pragma once

// GNOME's keyboard shortcuts as its GSettings hold them: the window
// manager's (org.gnome.desktop.wm.keybindings, org.gnome.mutter.keybindings,
// org.gnome.mutter.wayland.keybindings), the shell's
// (org.gnome.shell.keybindings) and the settings daemon's media keys with
// the shortcuts set up by hand among them.

#include "platform/DesktopShortcuts.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace quorva {

// Read through the system's settings (its schemas and its backend, dconf
// in a GNOME session), or through the compiled schemas of `schemaFolder`
// and the values of the key file `keyFile` when given. None when no schema
// of GNOME's keybindings is installed.
std::optional<std::vector<DesktopShortcut>> gnomeKeybindings(const std::optional<std::filesystem::path>& schemaFolder,
                                                             const std::optional<std::filesystem::path>& keyFile);

} // namespace quorva
