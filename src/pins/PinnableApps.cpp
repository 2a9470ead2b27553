#include "pins/PinnableApps.h"

#include <algorithm>
#include <array>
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

} // namespace quorva
