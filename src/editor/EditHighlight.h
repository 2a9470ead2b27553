#pragma once

// Turning a step's automatic highlight into ordinary drawings that look like
// it (a box, click rings, drag arrows, circles, the label as a text and the
// number as a counter), placed exactly where the renderer draws them.

#include "document/RenderGeometry.h"
#include "model/Step.h"

#include <vector>

namespace quorva::highlight {

// The two normalized corners [top-left, bottom-right] of a layout rectangle.
std::vector<NormalizedPoint> rectPoints(const QRectF& rect, const ScreenshotRenderer::RenderLayout& layout);
// A layout point in normalized form.
NormalizedPoint normalizedFromLayout(QPointF point, const ScreenshotRenderer::RenderLayout& layout);

// The drawings standing for the automatic highlight, in the order they go
// onto the step (box, per-annotation drawings, label text, counter); empty
// when highlights are off or already editable.
std::vector<UserAnnotation> makeEditableHighlight(const Step& step, const ScreenshotRenderer::RenderLayout& layout);

// Takes the converted drawings away again (every `fromAuto` drawing) and
// switches the automatic highlight back on.
void removeAutomaticDrawings(Step& step);

} // namespace quorva::highlight
