#pragma once

// Which applications can take pins, and what a pin records of one. On this
// system an application is known by its desktop entry id ("org.gnome.TextEditor",
// "chromium"); its version and drawing technology come from its desktop entry
// and its installed files.

#include "pins/GuidePin.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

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

// The desktop entry "<id>.desktop" of an application, looked up in the
// "applications" folder of each data folder in order (the user's first,
// then the system's, as XDG_DATA_HOME and XDG_DATA_DIRS give them).
std::optional<std::filesystem::path> desktopEntryPath(const std::string& id,
                                                      const std::vector<std::filesystem::path>& dataFolders);
// The data folders of this desktop, the user's first.
std::vector<std::filesystem::path> desktopDataFolders();
// The folder of a running process's program (through /proc under `procRoot`).
std::optional<std::filesystem::path> applicationFolder(std::int64_t processID,
                                                       const std::filesystem::path& procRoot = "/proc");

// What an application pin records of its application: the version its
// desktop entry declares and its drawing technology (a sandboxed program's
// files are looked at inside its sandbox).
struct PinAppDetails {
    std::optional<std::string> version;
    AppTechnology technology = AppTechnology::native;
};
PinAppDetails pinAppDetails(const std::optional<std::string>& id, std::int64_t processID,
                            const std::vector<std::filesystem::path>& dataFolders,
                            const std::filesystem::path& procRoot = "/proc");

} // namespace quorva
