#pragma once

#include "model/NormalizedRect.h"

#include <QImage>

#include <cstdint>
#include <optional>
#include <vector>

namespace quorva {

// A rectangle of the unit square enlarged by `margin` on every side, clipped
// to the unit square, scaled to a picture of width x height and snapped
// outwards to whole pixels (x, y, width, height).
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool isEmpty() const { return width <= 0 || height <= 0; }
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};
PixelRect pixelRectFor(const NormalizedRect& rect, double margin, int pictureWidth, int pictureHeight);

// An area of a picture in grey (weighing the colours as frame fingerprints
// do), scaled to columns x rows by averaging the source pixels each output
// pixel covers. Nothing when the area leaves the picture.
std::optional<std::vector<std::uint8_t>> scaledGreyArea(const QImage& picture, const PixelRect& area, int columns,
                                                        int rows);

// Where two same-sized frame pictures differ inside a rectangle (enlarged by
// 0.01): the box round every changed pixel, or none when 5 or fewer changed.
std::optional<NormalizedRect> changedArea(const QImage& a, const QImage& b, const NormalizedRect& rect);

// The changed stretches of rows inside the rectangle, one box per band, top
// to bottom; bands need two rows at least.
std::vector<NormalizedRect> changedBands(const QImage& a, const QImage& b, const NormalizedRect& rect);

} // namespace quorva
