#include "platform/SandboxedApps.h"

#include <algorithm>

#include <fstream>

namespace quorva {

namespace {

std::string_view sandboxTrimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

std::optional<std::string> readSmallFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string text(64 * 1024, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

} // namespace

bool isFlatpakAppID(std::string_view id)
{
    if (id.empty() || id.size() > 255 || id.find('.') == std::string_view::npos)
        return false;
    char previous = '.';
    for (const char c : id) {
        const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'
                          || c == '-';
        if (!word && c != '.')
            return false;
        if (c == '.' && previous == '.')
            return false; // no empty part
        previous = c;
    }
    return previous != '.';
}

std::optional<std::string> flatpakAppIDFromInfo(std::string_view info)
{
    bool inApplication = false;
    while (!info.empty()) {
        const std::size_t end = info.find('\n');
        const std::string_view line = sandboxTrimmed(info.substr(0, end));
        info = end == std::string_view::npos ? std::string_view() : info.substr(end + 1);
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            inApplication = line == "[Application]";
            continue;
        }
        if (!inApplication)
            continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos || sandboxTrimmed(line.substr(0, eq)) != "name")
            continue;
        const std::string_view id = sandboxTrimmed(line.substr(eq + 1));
        return isFlatpakAppID(id) ? std::optional<std::string>(std::string(id)) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> flatpakAppIDFromControlGroups(std::string_view cgroups)
{
    constexpr std::string_view prefix = "app-flatpak-";
    constexpr std::string_view suffix = ".scope";
    while (!cgroups.empty()) {
        const std::size_t end = cgroups.find('\n');
        std::string_view line = cgroups.substr(0, end);
        cgroups = end == std::string_view::npos ? std::string_view() : cgroups.substr(end + 1);
        // "hierarchy:controllers:path"; the unit is one part of the path.
        if (const std::size_t colon = line.find(':', line.find(':') + 1); colon != std::string_view::npos)
            line = line.substr(colon + 1);
        while (!line.empty()) {
            const std::size_t slash = line.find('/');
            const std::string_view part = line.substr(0, slash);
            line = slash == std::string_view::npos ? std::string_view() : line.substr(slash + 1);
            if (part.size() <= prefix.size() + suffix.size() || part.substr(0, prefix.size()) != prefix
                || part.substr(part.size() - suffix.size()) != suffix)
                continue;
            const std::string_view middle = part.substr(prefix.size(), part.size() - prefix.size() - suffix.size());
            const std::size_t dash = middle.rfind('-');
            if (dash == std::string_view::npos || dash + 1 == middle.size())
                continue;
            const std::string_view number = middle.substr(dash + 1);
            if (number.find_first_not_of("0123456789") != std::string_view::npos)
                continue;
            const std::string_view id = middle.substr(0, dash);
            if (isFlatpakAppID(id))
                return std::string(id);
        }
    }
    return std::nullopt;
}

std::optional<std::string> flatpakAppID(std::int64_t processID, const std::filesystem::path& procRoot)
{
    if (processID <= 0)
        return std::nullopt;
    const auto folder = procRoot / std::to_string(processID);
    if (auto info = readSmallFile(folder / "root" / ".flatpak-info"))
        if (auto id = flatpakAppIDFromInfo(*info))
            return id;
    if (auto cgroups = readSmallFile(folder / "cgroup"))
        return flatpakAppIDFromControlGroups(*cgroups);
    return std::nullopt;
}

std::optional<std::int64_t> parentProcessFromStat(std::string_view stat)
{
    const std::size_t close = stat.rfind(')');
    if (close == std::string_view::npos || stat.find('(') > close)
        return std::nullopt;
    std::string_view rest = stat.substr(close + 1);
    // " S 1234 ...": the state, then the parent.
    const auto field = [&rest]() -> std::string_view {
        const std::size_t start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos)
            return {};
        rest = rest.substr(start);
        const std::size_t end = rest.find(' ');
        const std::string_view value = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
        return value;
    };
    if (field().size() != 1)
        return std::nullopt;
    const std::string_view parent = field();
    if (parent.empty() || parent.size() > 18
        || !std::all_of(parent.begin(), parent.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const std::int64_t value = std::stoll(std::string(parent));
    return value > 0 ? std::optional<std::int64_t>(value) : std::nullopt;
}

std::optional<std::int64_t> parentProcess(std::int64_t processID, const std::filesystem::path& procRoot)
{
    if (processID <= 0)
        return std::nullopt;
    if (auto stat = readSmallFile(procRoot / std::to_string(processID) / "stat"))
        return parentProcessFromStat(*stat);
    return std::nullopt;
}

std::optional<std::int64_t> windowProcess(std::optional<std::int64_t> claimed, std::optional<std::int64_t> client,
                                          bool clientIsSandboxed)
{
    if (client && *client > 0 && claimed != client && clientIsSandboxed)
        return client;
    return claimed;
}

ApplicationMatch::ApplicationMatch(std::int64_t windowProcessID, std::filesystem::path procRoot)
    : windowProcessID_(windowProcessID), procRoot_(std::move(procRoot)), sandbox_(flatpakAppID(windowProcessID, procRoot_))
{
}

bool ApplicationMatch::matches(std::int64_t accessibleProcessID) const
{
    if (accessibleProcessID == windowProcessID_)
        return true;
    // An application outside a sandbox is one process.
    return sandbox_ && flatpakAppID(accessibleProcessID, procRoot_) == sandbox_;
}

} // namespace quorva
