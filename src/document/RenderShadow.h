#pragma once

#include <QBrush>
#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>

#include <functional>

class QPainter;

namespace quorva {

// A drop shadow: colour (with its alpha), blur and offset in output pixels
// (a positive y moves it down).
struct Shadow {
    QColor color;
    double blur = 0;
    QPointF offset;
};

// Draws what `draw` paints, with a shadow cast by everything it paints.
// `area` bounds the drawing in the painter's coordinates (strokes included).
// The shadow follows one fixed rule so every machine gets the same pixels:
// the drawing's coverage blurred by three box passes of radius
// round(blur / 2), tinted with the colour and moved by the offset. Wide
// blurs are worked out on a grid of cells a third of the radius across and
// drawn back up smoothly. `draw` is called twice: once for the coverage,
// once onto the painter.
void drawWithShadow(QPainter& painter, const Shadow& shadow, const QRectF& area,
                    const std::function<void(QPainter&)>& draw);

// A rounded rectangle filled with `fill` over its shadow, which is the shadow
// drawWithShadow gives the same shape, put together from nine pieces of a
// cached small one (corners as they are, edges stretched): a large card's
// shadow costs no more than a small one's. Falls back to drawWithShadow for
// rectangles too small for the pieces or painters that rotate or scale.
void drawRoundedRectWithShadow(QPainter& painter, const Shadow& shadow, const QRectF& rect, double corner,
                               const QBrush& fill);

// Three box-blur passes of the given radius over an alpha channel, in place
// (values outside the picture count as 0).
void boxBlurAlpha(std::vector<float>& alpha, int width, int height, int radius);

} // namespace quorva
