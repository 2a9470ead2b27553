#include "model/AppPaths.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace quorva {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> absoluteEnv(const char* name)
{
    const char* value = std::getenv(name);
    if (value && *value == '/')
        return fs::path(value);
    return std::nullopt;
}

std::optional<fs::path> homeDirectory()
{
    if (auto home = absoluteEnv("HOME"))
        return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && *entry->pw_dir == '/')
        return fs::path(entry->pw_dir);
    return std::nullopt;
}

} // namespace

std::optional<fs::path> applicationSupportDirectory()
{
    if (auto data = absoluteEnv("XDG_DATA_HOME"))
        return data;
    if (auto home = homeDirectory())
        return *home / ".local" / "share";
    return std::nullopt;
}

fs::path configurationDirectory()
{
    if (auto config = absoluteEnv("XDG_CONFIG_HOME"))
        return *config / "Quorva";
    if (auto home = homeDirectory())
        return *home / ".config" / "Quorva";
    return temporaryDirectory() / "Quorva";
}

fs::path cacheDirectory()
{
    if (auto cache = absoluteEnv("XDG_CACHE_HOME"))
        return *cache / "Quorva";
    if (auto home = homeDirectory())
        return *home / ".cache" / "Quorva";
    return temporaryDirectory() / "Quorva";
}

fs::path temporaryDirectory()
{
    if (auto tmp = absoluteEnv("TMPDIR"))
        return *tmp;
    return fs::path("/tmp");
}

} // namespace quorva
