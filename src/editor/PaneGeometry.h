#pragma once

// The sums of the stage, the magnifier lens and the zoom navigator, apart
// from any widget.

#include "model/Step.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <string_view>

namespace quorva::panegeometry {

// Lens diameter of a size code: "S" 110, "M" 150, "L" 200, else 150.
double lensDiameter(std::string_view code);

// The picture's size on the stage (without the backdrop) for a stage area of
// `area`, the picture's pixel size and the backdrop padding (0 without one).
QSizeF stagePictureSize(const Step& step, QSizeF pixelSize, double padding, QSizeF area);

// Frame space (whole picture) to view space (the step's visible part) and back.
QPointF frameToView(const Step& step, QPointF frame);
QPointF viewToFrame(const Step& step, QPointF view);

// Where the lens sits in frame space: the stored centre, else the middle of
// the first highlight's target, else the middle of the picture.
QPointF lensFrameCenter(const Step& step);
// The lens centre in view space, or nothing when it lies off the visible part.
std::optional<QPointF> lensViewCenter(const Step& step);

struct Lens {
    double diameter = 150;     // from the size code
    double customFraction = 0; // of the picture's width; 0 or less: none
};
// The lens's diameter on a W x H picture while a resize of `resize` points runs.
double lensSize(const Lens& lens, QSizeF picture, double resize = 0);
// The lens centre on the picture while a move of `offset` runs, kept on it.
QPointF lensPosition(QPointF center, QSizeF picture, QPointF offset = {});
// The view-space centre reported at the end of a move.
QPointF lensMoveEnd(QPointF center, QSizeF picture, QPointF translation);
// The diameter fraction reported at the end of a resize.
double lensResizeEnd(const Lens& lens, QSizeF picture, QPointF translation);

// The zoom navigator: where in the framed part a drag was picked up (zero
// when it started outside it) and the centre it reports.
QPointF navigatorGrab(QPointF start, const QRectF& frame);
QPointF navigatorCenter(QPointF location, QPointF grab, QSizeF map);
// The framed part on a map of `map` points.
QRectF navigatorFrame(const NormalizedRect& rect, QSizeF map);

} // namespace quorva::panegeometry
