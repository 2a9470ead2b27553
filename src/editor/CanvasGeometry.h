#pragma once

// The geometry of the annotation canvas: where a step's drawings sit in the
// view, what a pointer press touches, the handles of the selected drawing and
// how dragging them reshapes it. Plain values and functions, no widgets.

#include "document/RenderGeometry.h"
#include "model/Step.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <vector>

namespace quorva::canvas {

using ScreenshotRenderer::RenderLayout;

// Tolerances in view points.
inline constexpr double kStrokeTolerance = 8;
inline constexpr double kBoundsTolerance = 6;       // counters, texts, hidden areas
inline constexpr double kShapeOutside = 8;
inline constexpr double kShapeInside = 10;
inline constexpr double kSmallShape = 40;           // narrower or lower: hit anywhere inside
inline constexpr double kHandleReach = 9;
inline constexpr double kHandleOffset = 5;
inline constexpr double kMinimumSide = 6;
inline constexpr double kLabelTolerance = 6;        // layout points
inline constexpr double kClickDistance = 3;         // a release this close to the press is a click
inline constexpr double kFreehandSpacing = 2;

// The allowed values of a drawing's size. One range per kind, shared by the
// size handle and the inspector's slider, so neither can push a drawing out
// of what the other shows.
struct SizeRange {
    double min = 0;
    double max = 0;
    double clamp(double value) const;
};
inline constexpr SizeRange kCounterSizeRange{8, 60};
inline constexpr SizeRange kTextSizeRange{8, 96};

// The canvas's own layout of a step: the renderer's crop rule on the source
// size, at scale 1 with no margin.
RenderLayout editorLayout(const Step& step, QSizeF sourceSize);

// One step laid out in a view of some width.
struct CanvasSpace {
    RenderLayout layout;
    double viewScale = 1; // view points per layout point

    static CanvasSpace make(const Step& step, QSizeF sourceSize, double viewWidth);

    QPointF viewPoint(const NormalizedPoint& p) const;
    NormalizedPoint normalizedPoint(QPointF view) const;
    // Size of one mark unit in view points.
    double markUnit() const { return viewScale * layout.unit; }
    QSizeF viewSize() const { return layout.canvasSize * viewScale; }
};

struct Handle {
    enum class Kind { point, edge, size, tail };
    Kind kind = Kind::size;
    int a = 0; // point index, or horizontal position −1, 0, 1
    int b = 0; // vertical position −1, 0, 1

    static Handle point(int index) { return {Kind::point, index, 0}; }
    static Handle edge(int h, int v) { return {Kind::edge, h, v}; }
    static Handle size() { return {Kind::size, 0, 0}; }
    static Handle tail() { return {Kind::tail, 0, 0}; }
    friend bool operator==(const Handle&, const Handle&) = default;
};

struct PlacedHandle {
    Handle handle;
    QPointF position;
};

// The drawing's box in view points (counters: their disc's square, texts:
// their text box, others: the bounding box of their points).
QRectF viewBounds(const UserAnnotation& drawing, const CanvasSpace& space);

double distanceToSegment(QPointF p, QPointF a, QPointF b);

bool hitTestDrawing(const UserAnnotation& drawing, const CanvasSpace& space, QPointF p);

// The index of the topmost drawing hit (the last in the list wins).
std::optional<std::size_t> topmostHit(const std::vector<UserAnnotation>& drawings, const CanvasSpace& space,
                                      QPointF p);

std::vector<PlacedHandle> handles(const UserAnnotation& drawing, const CanvasSpace& space);

// The first handle within reach of `p`, with its position.
std::optional<PlacedHandle> handleAt(const UserAnnotation& drawing, const CanvasSpace& space, QPointF p);

// The pointer position adjusted for the kind: lines and arrows snap to 45°
// with Shift; circles and squares keep equal sides while being drawn.
QPointF snapDrawingPoint(UserAnnotation::Kind kind, QPointF start, QPointF current, bool shift, bool drawing);

// The drawing after dragging `grabbed` (pressed at `pressedAt`) to `pointer`.
// The handle follows the pointer's movement from where it was pressed, not
// its absolute position, so grabbing a handle off-centre does not make the
// drawing jump; sizes scale by how far the handle moved from the drawing's
// anchor. Always computed from `original`.
UserAnnotation resizeDrawing(const UserAnnotation& original, const PlacedHandle& grabbed, QPointF pressedAt,
                             QPointF pointer, const CanvasSpace& space, bool shift);

// The drawing moved by a view displacement (points and tail).
UserAnnotation movedDrawing(const UserAnnotation& original, QPointF delta, const CanvasSpace& space);

// Whether a view point lies on the step's label pill (grown by 6 layout
// points); never while no label is drawn.
bool labelHit(const Step& step, const CanvasSpace& space, QPointF p);

// Where the in-place text editor of a text drawing goes, in view points, and
// its font size: left edge on the text's anchor, centred on it vertically.
struct EditorFrame {
    QRectF rect;
    double fontSize = 0;
    double cornerRadius = 0;
};
std::optional<EditorFrame> textEditorFrame(const UserAnnotation& text, const CanvasSpace& space);
// The step label's editor over its pill (`pill` in layout points).
EditorFrame labelEditorFrame(const QRectF& pill, const CanvasSpace& space);

// The centre of the delete button beside a drawing's bounds, kept 12 points
// inside the right and top edges.
QPointF deleteButtonCenter(const QRectF& bounds, double viewWidth);

} // namespace quorva::canvas
