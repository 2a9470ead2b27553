#include "generation/DesktopComponents.h"

#include "model/UnicodeText.h"

#include <array>
#include <string_view>

namespace quorva {
namespace {

// Compared in lower case with the application's name and identity.
constexpr std::array<std::string_view, 27> kComponents{
    "dock", "window server", "spotlight", "control centre", "control center",
    "gnome-shell", "org.gnome.shell", "plasmashell", "org.kde.plasmashell", "kwin", "kwin_x11", "xfce4-panel",
    "xfwm4", "lxpanel", "lxqt-panel", "mate-panel", "marco", "budgie-panel", "cinnamon", "openbox", "tint2",
    "polybar", "stalonetray", "trayer", "muffin", "mutter", "quorva",
};

bool matches(const std::optional<std::string>& name)
{
    if (!name)
        return false;
    const std::string lower = text::lowercased(*name);
    for (auto component : kComponents)
        if (lower == component)
            return true;
    return false;
}

} // namespace

bool isDesktopComponent(const std::optional<std::string>& appName, const std::optional<std::string>& bundleID)
{
    return matches(appName) || matches(bundleID);
}

} // namespace quorva
