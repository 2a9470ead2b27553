#pragma once

#include "platform/PermissionPlatform.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorva {

// The permissions as a Linux desktop has them:
// - screen recording: the X display accepts us and hands out its pixels;
// - input monitoring: the display offers the input extensions the recorder
//   listens through (XInput 2 and RECORD);
// - accessibility: the accessibility bus reports itself enabled
//   (org.a11y.Status.IsEnabled on the session bus); asking switches it on;
// - microphone: the sound server offers at least one recording source.
class LinuxPermissions final : public PermissionPlatform {
public:
    // Starts a program from an argument vector (never through a shell);
    // answers whether it started.
    using Launcher = std::function<bool(const std::vector<std::string>& argv)>;

    explicit LinuxPermissions(Launcher launcher = {});

    PermissionStatus status(PermissionKind kind) override;
    bool request(PermissionKind kind) override;
    std::optional<std::string> openSettings(PermissionKind kind) override;

    // The sentence shown when no settings page can be opened for `kind`.
    static std::string instruction(PermissionKind kind);
    // The settings programs tried for `kind`, first found on PATH wins.
    static std::vector<std::vector<std::string>> settingsCommands(PermissionKind kind);

private:
    Launcher launcher_;
};

// Counts the sound server's recording sources; none when no server answers
// within `deadline` (connecting and listing together).
std::optional<int> soundSourceCount(std::chrono::milliseconds deadline = std::chrono::milliseconds(2000));

// Whether a program of that name is on PATH (an absolute path is checked as is).
bool programOnPath(const std::string& name);

} // namespace quorva
