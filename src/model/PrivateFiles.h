#pragma once

// What the user captured or configured (recordings, guides, settings, pins,
// caches, work folders) is readable by the user only: folders 0700, files
// 0600, whatever the process's file-creation mask.

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

namespace quorva {

inline constexpr unsigned kPrivateFolderMode = 0700;
inline constexpr unsigned kPrivateFileMode = 0600;

// Creates `folder` and its missing parents with mode 0700. Folders that exist
// keep their mode. False (with `error` set) when a folder cannot be made or a
// part of the path is not a folder.
bool createPrivateFolders(const std::filesystem::path& folder, std::error_code& error) noexcept;
// The same; throws std::filesystem::filesystem_error.
void createPrivateFolders(const std::filesystem::path& folder);

// Opens `file` for writing with mode 0600 (O_CREAT | O_TRUNC, never through a
// symbolic link), whatever the mask; a file that exists is emptied and made
// 0600. Returns the descriptor, or -1 with errno set.
int openPrivateFile(const std::filesystem::path& file) noexcept;

// Takes read, write and search rights of the group and of others away from
// `path` (not following a symbolic link) when it belongs to this user.
// True when it was changed.
bool makePrivate(const std::filesystem::path& path) noexcept;

// makePrivate for `root` and everything below it; symbolic links are never
// followed and entries of other users are left alone. Stops early once
// `stop` holds. Returns how many entries were changed. Never throws.
std::size_t makePrivateTree(const std::filesystem::path& root, const std::atomic<bool>* stop = nullptr) noexcept;

// The folders of an older build (or made under another mask) made private at
// start: each root at once, so nothing below it can be reached by others from
// then on, and everything below it on a thread of its own, so that a store
// of a million files does not hold up the first window. The walk stops when
// the object goes.
class PrivateFoldersSweep {
public:
    explicit PrivateFoldersSweep(std::vector<std::filesystem::path> roots);
    ~PrivateFoldersSweep();
    PrivateFoldersSweep(const PrivateFoldersSweep&) = delete;
    PrivateFoldersSweep& operator=(const PrivateFoldersSweep&) = delete;

    // Waits for the walk (tests).
    void wait();
    // Entries changed by the walk so far.
    std::size_t changed() const { return changed_.load(); }

private:
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> changed_{0};
    std::thread walk_;
};

} // namespace quorva
