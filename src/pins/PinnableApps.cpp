#include "pins/PinnableApps.h"

#include "platform/SandboxedApps.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>

namespace quorva {

bool isPinnableApp(const std::optional<std::string>& bundleID)
{
    if (!bundleID || bundleID->empty())
        return false;
    // This application and the desktop's own parts. Comparisons are exact.
    static const std::array<const char*, 13> excluded = {
        "com.velmo.mac-quorva",    "com.apple.dock",          "com.apple.loginwindow",
        "com.apple.WindowManager", "com.apple.controlcenter", "com.apple.notificationcenterui",
        "com.apple.Spotlight",     "quorva",                  "org.gnome.Shell",
        "plasmashell",             "xfce4-panel",             "openbox",
        "xfdesktop"};
    return std::none_of(excluded.begin(), excluded.end(), [&](const char* id) { return *bundleID == id; });
}

std::optional<std::string> appVersion(const std::optional<std::filesystem::path>& desktopEntry)
{
    if (!desktopEntry)
        return std::nullopt;
    std::ifstream in(*desktopEntry);
    if (!in)
        return std::nullopt;
    std::optional<std::string> primary, secondary;
    bool inMainGroup = false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.front() == '[') {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup)
            continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = line.substr(0, eq);
        while (!key.empty() && key.back() == ' ')
            key.pop_back();
        std::string value = line.substr(eq + 1);
        if (!value.empty() && value.front() == ' ')
            value.erase(0, value.find_first_not_of(' ') == std::string::npos ? value.size()
                                                                              : value.find_first_not_of(' '));
        if (key == "X-AppVersion" && !primary)
            primary = value;
        else if (key == "X-AppImage-Version" && !secondary)
            secondary = value;
    }
    return primary ? primary : secondary;
}

AppTechnology detectAppTechnology(const std::optional<std::filesystem::path>& folder)
{
    if (!folder)
        return AppTechnology::native;
    std::error_code error;
    for (const char* marker : {"resources/electron.asar", "resources/app.asar", "libcef.so"})
        if (std::filesystem::exists(*folder / marker, error))
            return AppTechnology::chromium;
    return AppTechnology::native;
}

std::optional<std::filesystem::path> desktopEntryPath(const std::string& id,
                                                      const std::vector<std::filesystem::path>& dataFolders)
{
    // An id is one file name: nothing that could leave the folder.
    if (id.empty() || id.find('/') != std::string::npos || id == "." || id == "..")
        return std::nullopt;
    std::error_code error;
    for (const auto& folder : dataFolders) {
        const auto entry = folder / "applications" / (id + ".desktop");
        if (std::filesystem::is_regular_file(entry, error))
            return entry;
    }
    return std::nullopt;
}

std::vector<std::filesystem::path> desktopDataFolders()
{
    std::vector<std::filesystem::path> folders;
    const char* home = std::getenv("XDG_DATA_HOME");
    if (home && *home)
        folders.emplace_back(home);
    else if (const char* user = std::getenv("HOME"); user && *user)
        folders.push_back(std::filesystem::path(user) / ".local/share");
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(':', start), list.size());
        if (end > start)
            folders.emplace_back(list.substr(start, end - start));
        start = end + 1;
    }
    return folders;
}

std::optional<std::filesystem::path> applicationFolder(std::int64_t processID, const std::filesystem::path& procRoot)
{
    if (processID <= 0)
        return std::nullopt;
    std::error_code error;
    const auto program = std::filesystem::read_symlink(procRoot / std::to_string(processID) / "exe", error);
    if (error || program.empty() || !program.has_parent_path())
        return std::nullopt;
    return program.parent_path();
}

PinAppDetails pinAppDetails(const std::optional<std::string>& id, std::int64_t processID,
                            const std::vector<std::filesystem::path>& dataFolders,
                            const std::filesystem::path& procRoot)
{
    PinAppDetails details;
    if (id)
        details.version = appVersion(desktopEntryPath(*id, dataFolders));
    auto folder = applicationFolder(processID, procRoot);
    // A sandboxed program's path is one inside its sandbox: look at it there.
    if (folder && folder->is_absolute() && flatpakAppID(processID, procRoot))
        folder = procRoot / std::to_string(processID) / "root" / folder->relative_path();
    details.technology = detectAppTechnology(folder);
    return details;
}

} // namespace quorva
