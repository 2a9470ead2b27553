#pragma once

#include "platform/FrameSource.h"

#include <filesystem>

namespace quorva {

// Writes a BGRA picture as a baseline JPEG with libjpeg-turbo. `quality` is
// 0...1 (the frames use 0.9). The file appears complete or not at all: it is
// written beside its final name and renamed into place. False on any failure.
bool writeJpeg(const BgraImage& image, const std::filesystem::path& file, double quality);

} // namespace quorva
