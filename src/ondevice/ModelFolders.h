#pragma once

#include <filesystem>

namespace quorva {

// The empty file that marks a model folder as installed.
inline constexpr const char* kReadyMarkerName = ".quorva-ready";

// True when `file` is a regular file of at least one byte.
bool isNonEmptyFile(const std::filesystem::path& file);

// Deletes `folder` only when it lies strictly inside `modelsRoot`, so a
// tampered setting can never make us delete anything else. Errors are ignored.
void removeModelFolderInside(const std::filesystem::path& folder, const std::filesystem::path& modelsRoot);

// Writes the empty ready marker; false when it could not be written.
bool writeReadyMarker(const std::filesystem::path& folder);

} // namespace quorva
