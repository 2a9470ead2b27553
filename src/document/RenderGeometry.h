#pragma once

#include "model/Step.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace quorva {

// The geometry shared by the step renderer, its painters and the annotation
// canvas. Three spaces: normalized (fractions of the whole source picture,
// y down), source pixels, and output pixels of one rendered picture.
namespace ScreenshotRenderer {

// Maps normalized positions into output space.
struct Mapper {
    QSizeF full;         // source picture size in pixels
    QRectF crop;         // the shown part of the source, in source pixels
    double scale = 1;    // output pixels per source pixel
    QPointF origin;      // added after scaling

    QPointF point(const NormalizedPoint& p) const;
    QRectF rect(const NormalizedRect& r) const;
};

// The geometry of one step picture as the canvas lays it out (scale 1).
struct RenderLayout {
    QSizeF full;
    QRectF crop;
    double scale = 1;
    QRectF imageRect;
    QSizeF canvasSize;
    double unit = 1;

    static RenderLayout make(const Step& step, QSizeF full);
    Mapper mapper(double viewScale = 1) const;
};

// The label row of one picture: the pill with the step label and the key caps.
struct CalloutGeometry {
    QPointF origin;
    double pillW = 0;
    double rowH = 0;
    std::vector<double> capWidths;
    std::optional<QRectF> pillRect;
};

// Rounds halves away from zero.
double roundHalfAway(double value);

// The part of the source a step shows, in source pixels (the crop rule): the
// visible rectangle clamped to the unit square, widened to whole pixels and
// kept inside the picture; the whole picture when the step shows all of it,
// when the result is 64 pixels or less on a side, or when the stored
// geometry is not a finite number.
QRectF cropRect(const Step& step, QSizeF full);

// Output pixels per source pixel: 1 at full resolution or when the crop is
// not wider than `maxPixelWidth` (0 or less means no limit).
double outputScale(const QRectF& crop, int maxPixelWidth, bool fullResolution);

// rounded(crop size · scale), at least 1 by 1.
QSize outputSize(const QRectF& crop, double scale);

// max(0.75, longer output side / 800): every mark is sized in this unit.
double unitFor(double width, double height);

// The target of the first automatic highlight: its rectangle grown by 6u
// sideways and 4u up and down, else a 36u square around its point.
std::optional<QRectF> highlightRect(const Step& step, const Mapper& mapper, double unit);

// The box of a text drawing anchored (left middle) at `anchor`.
QRectF textBounds(const UserAnnotation& text, QPointF anchor, double scale);

// Where the label pill and key caps go, or nothing without text and keys.
std::optional<CalloutGeometry> calloutGeometry(const QString& text, const std::vector<std::string>& keys,
                                               const std::optional<QRectF>& target, const QRectF& bounds,
                                               double unit);

// The label pill of a step in layout space, when the renderer draws one.
std::optional<QRectF> calloutFrame(const Step& step, const RenderLayout& layout);

// The centre of the step-number badge (radius 15u), kept inside the bounds.
QPointF numberBadgeCenter(const std::optional<QRectF>& target, const QRectF& bounds, double unit);

} // namespace ScreenshotRenderer
} // namespace quorva
