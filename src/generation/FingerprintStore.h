#pragma once

#include "model/NormalizedRect.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace quorva {

// How two frame fingerprints differ inside a compared area.
struct FrameDifference {
    std::int64_t changedPixels = 0;  // grey values 25 or more apart
    double changedFraction = 0;      // changedPixels / pixels of the area
    double meanDifference = 0;       // mean absolute grey difference, 0...255
    std::optional<NormalizedRect> changedBounds; // around the changed pixels, in the whole fingerprint

    friend bool operator==(const FrameDifference&, const FrameDifference&) = default;
};

// The grey fingerprints of all frames of a recording, frame after frame, each
// width x height bytes, row after row from the top ("fingerprints.bin").
struct FingerprintStore {
    static constexpr int kChangedGreyLevels = 25;

    std::int64_t width = 0;
    std::int64_t height = 0;
    std::vector<std::uint8_t> bytes;

    // bytes / (width * height), 0 when the size is 0.
    std::int64_t frameCount() const;

    // Compares frames `first` and `second` inside `region` (the whole
    // fingerprint when absent). Out-of-range or equal frames and empty areas
    // give the all-zero difference.
    FrameDifference difference(std::int64_t first, std::int64_t second,
                               const std::optional<NormalizedRect>& region = std::nullopt) const;

    friend bool operator==(const FingerprintStore&, const FingerprintStore&) = default;
};

} // namespace quorva
