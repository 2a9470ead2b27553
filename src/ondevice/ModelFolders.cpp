#include "ondevice/ModelFolders.h"

#include <fcntl.h>
#include <unistd.h>

namespace quorva {

namespace fs = std::filesystem;

bool isNonEmptyFile(const fs::path& file)
{
    std::error_code error;
    if (!fs::is_regular_file(file, error))
        return false;
    const auto size = fs::file_size(file, error);
    return !error && size > 0;
}

void removeModelFolderInside(const fs::path& folder, const fs::path& modelsRoot)
{
    std::error_code error;
    const fs::path root = fs::weakly_canonical(modelsRoot, error);
    if (error)
        return;
    const fs::path target = fs::weakly_canonical(folder, error);
    if (error)
        return;
    auto rootIt = root.begin();
    auto targetIt = target.begin();
    for (; rootIt != root.end(); ++rootIt, ++targetIt) {
        if (rootIt->empty() && std::next(rootIt) == root.end())
            break; // a trailing separator
        if (targetIt == target.end() || *rootIt != *targetIt)
            return;
    }
    if (targetIt == target.end() || targetIt->empty())
        return; // the models folder itself
    fs::remove_all(target, error);
}

bool writeReadyMarker(const fs::path& folder)
{
    const fs::path marker = folder / kReadyMarkerName;
    const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

} // namespace quorva
