#pragma once

#include <optional>
#include <string>

namespace quorva {

// Whether an application is part of the desktop rather than a program a guide
// is about: the macOS system components recordings may name, and the Linux
// shells, panels, trays and window managers (and this application).
bool isDesktopComponent(const std::optional<std::string>& appName, const std::optional<std::string>& bundleID);

} // namespace quorva
