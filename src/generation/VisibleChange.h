#pragma once

#include "model/NormalizedRect.h"

#include <QImage>

#include <cstdint>
#include <optional>

namespace quorva {

// What changed between two recorded frame pictures at their own resolution:
// the check of a 13-pixel check box or one new line of text, which the
// fingerprints (one grey value per 12 x 12 pixels of a full-HD frame) average
// away.
struct VisibleChange {
    std::int64_t pixels = 0; // changed pixels that belong to a visible mark
    NormalizedRect bounds;   // round those pixels, unit square of the picture

    friend bool operator==(const VisibleChange&, const VisibleChange&) = default;
};

// Pixels whose grey levels lie `kChangedGreyLevels` or more apart are
// changed. They count in connected marks (touching pixels, diagonals
// included) of at least `kSmallestMark` pixels, and a mark shaped like a
// blinking text cursor (an upright bar at most `kCursorWidth` pixels wide and
// at least twice as high) is no change. Nothing when the pictures differ in
// size, are empty, or fewer than `kFewestPixels` pixels changed in marks.
// Costs one pass over the pictures, plus the marks.
std::optional<VisibleChange> visibleChange(const QImage& before, const QImage& after);

namespace visible {
inline constexpr int kChangedGreyLevels = 40;
inline constexpr int kSmallestMark = 4;
inline constexpr int kCursorWidth = 5;
inline constexpr int kFewestPixels = 12;
} // namespace visible

} // namespace quorva
