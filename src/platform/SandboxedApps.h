#pragma once

// Applications that run in a Flatpak sandbox. Such an application's windows
// carry the process id it has inside its sandbox (_NET_WM_PID), while the
// window system's own record of the client and the accessibility bus know it
// by other processes: its real process on this computer, and the proxy that
// carries its accessibility connection. What ties them together is the
// sandbox's application id, which every process of the sandbox shows: in the
// "/.flatpak-info" file of its root, and in the name of its control group.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorva {

// The application id a sandbox's ".flatpak-info" names ("name" in its
// [Application] group); none for a runtime-only sandbox or a malformed id.
std::optional<std::string> flatpakAppIDFromInfo(std::string_view info);

// The application id in a process's control group list ("/proc/PID/cgroup"),
// from a unit named "app-flatpak-<id>-<number>.scope"; none otherwise.
std::optional<std::string> flatpakAppIDFromControlGroups(std::string_view cgroups);

// Whether a text can be an application id: dotted names of letters, digits,
// "_" and "-" (so it is also safe as one file name).
bool isFlatpakAppID(std::string_view id);

// The Flatpak application id of a running process (through the process
// folder under `procRoot`): its root's ".flatpak-info", else its control
// group; none for a process outside any sandbox, or one that is gone.
std::optional<std::string> flatpakAppID(std::int64_t processID, const std::filesystem::path& procRoot = "/proc");

// The parent process named in a process's "/proc/PID/stat" line (the fourth
// field, after the name in parentheses, which may hold any character); none
// when the line is not one.
std::optional<std::int64_t> parentProcessFromStat(std::string_view stat);

// The parent of a running process, read under `procRoot`; none when it is
// gone or has none.
std::optional<std::int64_t> parentProcess(std::int64_t processID, const std::filesystem::path& procRoot = "/proc");

// The process a window belongs to: what the window claims (_NET_WM_PID),
// unless the window system knows its client as another process that runs in
// a sandbox (`clientIsSandboxed`), whose claim is a pid of the sandbox's own
// numbering: then the client's process.
std::optional<std::int64_t> windowProcess(std::optional<std::int64_t> claimed, std::optional<std::int64_t> client,
                                          bool clientIsSandboxed);

// Whether processes named by the accessibility bus stand for the same
// application as one process named by the window system: the same process,
// or a process of the same sandboxed application. The window's side is read
// once, when made.
class ApplicationMatch {
public:
    explicit ApplicationMatch(std::int64_t windowProcessID, std::filesystem::path procRoot = "/proc");
    bool matches(std::int64_t accessibleProcessID) const;

private:
    std::int64_t windowProcessID_;
    std::filesystem::path procRoot_;
    std::optional<std::string> sandbox_;
};

inline bool sameApplication(std::int64_t windowProcessID, std::int64_t accessibleProcessID,
                            const std::filesystem::path& procRoot = "/proc")
{
    return ApplicationMatch(windowProcessID, procRoot).matches(accessibleProcessID);
}

} // namespace quorva
