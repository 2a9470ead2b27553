#pragma once

// Which applications can take pins, and what a pin records of one. On this
// system an application is known by its desktop entry id ("org.gnome.TextEditor",
// "chromium"); its version and drawing technology come from its desktop entry
// and its installed files.

#include "pins/GuidePin.h"

#include <filesystem>
#include <optional>
#include <string>

namespace quorva {

// Not this application, not the desktop's own parts (panels, docks, launchers).
bool isPinnableApp(const std::optional<std::string>& bundleID);

// The version a desktop entry declares for its application ("X-AppVersion",
// else "X-AppImage-Version"), as stored; nothing when it has none or can't be read.
std::optional<std::string> appVersion(const std::optional<std::filesystem::path>& desktopEntry);

// `chromium` when the application's folder holds an embedded Chromium
// (Electron's resources/electron.asar or resources/app.asar, or libcef.so);
// `native` otherwise, and for nothing.
AppTechnology detectAppTechnology(const std::optional<std::filesystem::path>& applicationFolder);

} // namespace quorva
