#pragma once

#include "document/RenderGeometry.h"

#include <QColor>
#include <QImage>

#include <optional>
#include <vector>

class QPainter;

namespace quorva {

// The presentation choices of a render.
struct RenderStyle {
    QColor accent;
    bool roundedCorners = true;
    bool spotlight = true;

    // Accent #4EACE8 (the "sky" colour), rounded corners and spotlight on.
    static const RenderStyle& standard();
};

namespace ScreenshotRenderer {

// One step's finished picture: the source cut to the step's visible part,
// scaled to at most `maxPixelWidth` (never up), hidden areas covered, the
// automatic highlight, label and number badge drawn and the user's drawings
// on top. No backdrop. Nothing when the source is empty. Touches only its
// arguments, so it may run on any thread.
std::optional<QImage> render(const Step& step, int number, const QImage& source, const RenderStyle& style,
                             int maxPixelWidth, bool fullResolution);

// The copy of a step that every picture written to a file is rendered from
// (exports, shared PDFs, videos): its hidden areas are always covered, since
// the step's `showRedactions` only uncovers them in the editor's own view,
// and without highlights nothing but the hidden areas is drawn.
Step exportedStep(const Step& step, bool highlights);

// Covers every Hide drawing (two points or more) of the list: pixelated from
// the untouched source (each block the true average of the source pixels
// under it, under a light grey veil) or, for a solid fill, an area hidden
// automatically (`autoHidden`) or one too small to pixelate, a flat block of
// hideFillColor().
void drawHideAreas(const std::vector<UserAnnotation>& annotations, const QImage& source, const Mapper& mapper,
                   QPainter& painter, double unit);

// The average of each of cols × rows cells of `area` of the source (a box
// filter); the small picture that pixelation blows up.
QImage boxAverage(const QImage& source, const QRect& area, int cols, int rows);

// A copy of the step whose stored geometry can be drawn: drawings and
// highlights with coordinates that are not finite numbers are dropped,
// coordinates far outside the picture are pulled in, and sizes, line widths
// and zoom are kept within sane bounds.
Step sanitizedForRendering(const Step& step);

} // namespace ScreenshotRenderer
} // namespace quorva
