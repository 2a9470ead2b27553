#pragma once

#include <QImage>
#include <QSize>

#include <cstdint>
#include <filesystem>
#include <optional>

namespace quorva {

// Reading pictures from files (recorded frames, uploaded pictures). Every
// function reads only the first picture of a file and never throws, and all
// three apply the file's stored orientation (an EXIF rotation or mirror), so
// sizes, pictures and thumbnails of one file always agree.

// Pictures with more pixels than this are refused before they are decoded,
// so a hostile or broken file cannot make us allocate gigabytes.
inline constexpr std::int64_t kMaxImagePixels = 200'000'000;

// The first picture of the file, upright, fully decoded, in a 32-bit premultiplied
// format; nothing when the file cannot be opened or decoded, or when its
// header announces more than `maxPixels` pixels.
std::optional<QImage> loadImage(const std::filesystem::path& file, std::int64_t maxPixels = kMaxImagePixels);

// The first picture of the file with its stored orientation applied and
// scaled (while decoding, where the format allows it) so that its longer side
// is at most `maxSide` pixels; a smaller picture keeps its size. Nothing when
// the file cannot be opened or decoded.
std::optional<QImage> loadThumbnail(const std::filesystem::path& file, int maxSide);

// The pixel size stated in the file's header, read without decoding the
// picture, with sides swapped when the stored orientation turns it a quarter;
// nothing when the file is not a picture we can read.
std::optional<QSize> readImageSize(const std::filesystem::path& file);

} // namespace quorva
