#include "model/PrivateFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <fts.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace quorva {

namespace fs = std::filesystem;

bool createPrivateFolders(const fs::path& folder, std::error_code& error) noexcept
{
    error.clear();
    if (folder.empty())
        return true;
    try {
        // The missing tail of the path, made from the outside in.
        std::vector<fs::path> missing;
        for (fs::path at = folder; !at.empty();) {
            struct stat info {};
            if (::stat(at.c_str(), &info) == 0) {
                if (!S_ISDIR(info.st_mode)) {
                    error = std::make_error_code(std::errc::not_a_directory);
                    return false;
                }
                break;
            }
            if (errno != ENOENT) {
                error = std::error_code(errno, std::generic_category());
                return false;
            }
            missing.push_back(at);
            const fs::path parent = at.parent_path();
            if (parent == at)
                break;
            at = parent;
        }
        for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
            if (::mkdir(it->c_str(), kPrivateFolderMode) != 0) {
                if (errno == EEXIST) {
                    struct stat info {};
                    if (::stat(it->c_str(), &info) == 0 && S_ISDIR(info.st_mode))
                        continue; // made meanwhile by someone else
                    error = std::make_error_code(std::errc::not_a_directory);
                    return false;
                }
                error = std::error_code(errno, std::generic_category());
                return false;
            }
            // The mode asked for, whatever the mask left of it.
            ::chmod(it->c_str(), kPrivateFolderMode);
        }
    } catch (const std::exception&) {
        error = std::make_error_code(std::errc::not_enough_memory);
        return false;
    }
    return true;
}

void createPrivateFolders(const fs::path& folder)
{
    std::error_code error;
    if (!createPrivateFolders(folder, error))
        throw fs::filesystem_error("cannot create the folder", folder, error);
}

int openPrivateFile(const fs::path& file) noexcept
{
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, kPrivateFileMode);
    if (fd >= 0)
        ::fchmod(fd, kPrivateFileMode);
    return fd;
}

namespace {

bool tighten(const char* path, const struct stat& info) noexcept
{
    if (info.st_uid != ::geteuid() || S_ISLNK(info.st_mode))
        return false;
    if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode))
        return false;
    if ((info.st_mode & 077) == 0)
        return false;
    return ::chmod(path, info.st_mode & 07700) == 0;
}

} // namespace

bool makePrivate(const fs::path& path) noexcept
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return false;
    return tighten(path.c_str(), info);
}

std::size_t makePrivateTree(const fs::path& root, const std::atomic<bool>* stop) noexcept
{
    std::string top = root.string();
    char* roots[] = {top.data(), nullptr};
    // Physical walk: links are reported as links and never followed.
    FTS* walk = ::fts_open(roots, FTS_PHYSICAL | FTS_NOCHDIR | FTS_XDEV, nullptr);
    if (!walk)
        return 0;
    std::size_t changed = 0;
    while (FTSENT* entry = ::fts_read(walk)) {
        if (stop && stop->load(std::memory_order_relaxed))
            break;
        switch (entry->fts_info) {
        case FTS_D: // a folder, as the walk enters it
        case FTS_F:
            if (entry->fts_statp && tighten(entry->fts_path, *entry->fts_statp))
                ++changed;
            break;
        default:
            break;
        }
    }
    ::fts_close(walk);
    return changed;
}

PrivateFoldersSweep::PrivateFoldersSweep(std::vector<fs::path> roots)
{
    std::size_t changed = 0;
    for (const auto& root : roots)
        changed += makePrivate(root);
    changed_ = changed;
    walk_ = std::thread([this, roots = std::move(roots)] {
        for (const auto& root : roots)
            changed_ += makePrivateTree(root, &stop_);
    });
}

PrivateFoldersSweep::~PrivateFoldersSweep()
{
    stop_ = true;
    wait();
}

void PrivateFoldersSweep::wait()
{
    if (walk_.joinable())
        walk_.join();
}

} // namespace quorva
