#pragma once

#include "document/RenderGeometry.h"

#include <QColor>
#include <QPainterPath>

#include <optional>
#include <vector>

class QPainter;

namespace quorva {

QColor toQColor(const RgbColor& color);

namespace ScreenshotRenderer {

// The fill of solid hidden areas, opaque sRGB (0.16, 0.16, 0.18).
const QColor& hideFillColor();

// Draws one drawing of any kind in output space. `number` is the step's
// 1-based number, shown by counters. Hide areas are drawn as the translucent
// preview shown while dragging them out; finished pictures cover them with
// drawHideAreas instead.
void drawUserAnnotation(QPainter& painter, const UserAnnotation& annotation, int number, double unit,
                        const Mapper& mapper);

// Draws the drawings in list order (later ones on top), leaving out Hide areas.
void drawUserAnnotations(QPainter& painter, const std::vector<UserAnnotation>& annotations, int number,
                         double unit, const Mapper& mapper);

// Move to the first point; a straight line for two points; otherwise a
// quadratic curve to the midpoint of each inner point and the next (the inner
// point as control) and a line to the last point.
QPainterPath freehandPath(const std::vector<QPointF>& points);

struct ArrowHead {
    QPainterPath head;  // closed triangle at the tip
    QPointF shaftEnd;   // where the shaft stops, inside the head
};
ArrowHead arrowHeadPath(QPointF from, QPointF to, double length);

// The pointer wedge of a counter, or nothing when the tip is within r + 2.
std::optional<QPainterPath> markerTailPath(QPointF center, double radius, QPointF tip);

// The pointer triangle of a text box, or nothing when the tip is at its
// centre or inside the box grown by 2 pixels.
std::optional<QPainterPath> textTailPath(const QRectF& box, QPointF tip);

} // namespace ScreenshotRenderer
} // namespace quorva
