#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

namespace quorva {

// `area` of the source made `size` pixels large (never larger than the area)
// by area averaging: every output pixel is the average of the source pixels
// it covers, edge pixels weighted by the share they cover. Unlike bilinear
// sampling, which reads only 2 × 2 pixels per output pixel and skips the rest
// below half size, fine detail (text, stripes) averages to its true shade.
// The result is in our render format (32-bit premultiplied, 72 dots per
// inch). A size equal to the area's gives a plain copy.
QImage scaledByAreaAverage(const QImage& source, const QRect& area, QSize size);

// Makes the pixels of a W × H picture outside the rectangle (0, 0, W, H)
// rounded by `radius` transparent, edge pixels in proportion to the share
// that lies outside (each corner's pixels sampled 4 × 4 times): the rounded
// clip of a finished picture, applied once at the end.
void clearOutsideRoundedCorners(QImage& image, double radius);

} // namespace quorva
