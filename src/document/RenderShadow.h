#pragma once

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
// round(blur / 2), tinted with the colour and moved by the offset.
void drawWithShadow(QPainter& painter, const Shadow& shadow, const QRectF& area,
                    const std::function<void(QPainter&)>& draw);

// Three box-blur passes of the given radius over an alpha channel, in place
// (values outside the picture count as 0).
void boxBlurAlpha(std::vector<float>& alpha, int width, int height, int radius);

} // namespace quorva
