#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace quorva {

// Writes `bytes` to a temporary file beside `target`, flushes it to disk and
// renames it over `target` in one step. A reader sees either the old file or
// the new one; on failure the old file is untouched and the temporary file is
// removed. Throws std::system_error.
void writeFileAtomically(const std::filesystem::path& target, std::string_view bytes);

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
