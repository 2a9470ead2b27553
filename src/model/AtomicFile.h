#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace quorva {

// Who may read a file the atomic writer creates (a file it replaces keeps
// its own mode, less what others may do with a private one).
enum class FileAccess {
    everyone,  // 0644: files meant for every user (the desktop entry)
    ownerOnly, // 0600: what the user captured or configured
};

struct AtomicWriteOptions {
    FileAccess newFileAccess = FileAccess::ownerOnly;
    // A target that is a symbolic link is refused (std::system_error with
    // ELOOP) instead of being replaced by a regular file; the link and what it
    // points to stay untouched. Record files of a recording folder use this:
    // nothing in the application makes such links.
    bool refuseSymbolicLink = false;
    // A replaced file keeps its own mode; when false, the new file always gets
    // the mode of `newFileAccess` (files that may hold secrets stay private
    // even when an older build wrote them readable by everyone).
    bool keepReplacedMode = true;
};

// The files of a recording folder: what the user typed, said and showed, so
// readable by the owner only, and never written through a symbolic link.
inline constexpr AtomicWriteOptions kRecordFileWrite{FileAccess::ownerOnly, true};

// Files meant for every user of the computer (the desktop entry and its icon).
inline constexpr AtomicWriteOptions kSharedFileWrite{FileAccess::everyone};

// Files that may hold secrets (the settings file keeps the service's signing
// key): owner only, whatever mode the file had before.
inline constexpr AtomicWriteOptions kPrivateFileWrite{FileAccess::ownerOnly, false, false};

// Writes `bytes` to a temporary file beside `target`, flushes it to disk and
// renames it over `target` in one step. A reader sees either the old file or
// the new one; on failure the old file is untouched and the temporary file is
// removed. The new file takes the mode of the regular file it replaces (a
// symbolic link is never followed for it; a private write takes the group's
// and others' rights away), else the mode of `newFileAccess`, whatever the
// process's file-creation mask.
// Throws std::system_error.
void writeFileAtomically(const std::filesystem::path& target, std::string_view bytes);
void writeFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                         const AtomicWriteOptions& options);

// The temporary files of the writer are named "." + the target's name +
// ".tmp-" + the writing process's id + "-" + 12 random hexadecimal digits
// (older builds wrote no process id). True for such a name.
bool isAtomicWriteTemporaryName(std::string_view fileName);

// True when `file` is a temporary file of the writer left by an interrupted
// write: its writer is gone (no process with its id runs, or the process with
// that id started after the file was last written), or, for the older names
// without a process id, it was last written before this process started. A
// write in progress in this process is never a leftover.
bool isAtomicWriteLeftover(const std::filesystem::path& file);

// Removes the leftovers of interrupted writes directly inside `folder` (not
// below it). Returns how many were removed; never throws.
std::size_t removeAtomicWriteLeftovers(const std::filesystem::path& folder);

// Moves a damaged store out of the way under a name of its own, never over
// an earlier copy: `file` + `suffix`, else `file` + `suffix` + "-2", "-3"...
// Returns the copy's path, or nothing when the file could not be moved (it
// then stays where it was). Never throws.
std::optional<std::filesystem::path> setAsideWithoutOverwriting(const std::filesystem::path& file,
                                                                std::string_view suffix);

// Reads a whole file. Throws std::system_error when it cannot be opened or read.
std::string readFile(const std::filesystem::path& path);

// Reads a whole file, or nothing when it cannot be read.
std::optional<std::string> tryReadFile(const std::filesystem::path& path);

// Relative paths read from stored files (frame files, uploaded pictures,
// audio) must stay inside their folder: not empty, not absolute, no "..".
bool isSafeRelativePath(std::string_view relative);

// `folder / relative` when the relative path is safe, else nothing.
std::optional<std::filesystem::path> resolveInside(const std::filesystem::path& folder,
                                                   std::string_view relative);

} // namespace quorva
