#pragma once

#include "generation/RecordingData.h"

#include <QImage>

#include <filesystem>
#include <optional>

namespace quorva {

// The first picture of an image file, fully decoded; nothing when the file is
// missing or cannot be decoded.
std::optional<QImage> loadPicture(const std::filesystem::path& file);

// A recorded frame's picture, read only from inside the recording folder;
// nothing for an unknown frame, an unsafe stored path or an unreadable file.
std::optional<QImage> loadFramePicture(const RecordingData& recording, std::int64_t frameIndex);

} // namespace quorva
