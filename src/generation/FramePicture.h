#pragma once

#include "generation/RecordingData.h"

#include <QImage>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorva {

// The first picture of an image file, fully decoded; nothing when the file is
// missing or cannot be decoded.
std::optional<QImage> loadPicture(const std::filesystem::path& file);

// A picture decoded from the bytes of an image file as `loadPicture`
// decodes the file; nothing when they cannot be decoded.
std::optional<QImage> decodePicture(const std::string& bytes);

// As `decodePicture`, where only the first `rows(height)` rows of a JPEG
// frame are looked at: those are decoded alike, the rows below stay black
// (a picture of another kind is decoded whole).
std::optional<QImage> decodePictureDownTo(const std::string& bytes, const std::function<int(int height)>& rows);

// A picture decoded from the bytes of an image file in 8-bit grey, as text
// is read: a JPEG (every recorded frame) gives its brightness channel as it
// is stored, without the colours it would take to decode it whole; any
// other picture is decoded and turned grey. Nothing when they cannot be decoded.
std::optional<QImage> decodeGreyPicture(const std::string& bytes);

// A key for what a file holds, the same for the same bytes: a 256-bit
// BLAKE2b digest (frames with equal bytes are one content).
std::string contentKey(std::string_view bytes);

// The bytes of a file; nothing when it cannot be read.
std::optional<std::string> readFileBytes(const std::filesystem::path& file);

// A recorded frame's picture, read only from inside the recording folder;
// nothing for an unknown frame, an unsafe stored path or an unreadable file.
std::optional<QImage> loadFramePicture(const RecordingData& recording, std::int64_t frameIndex);

} // namespace quorva
