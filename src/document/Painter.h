#pragma once

#include "document/RenderGeometry.h"

#include <QColor>
#include <QPointF>
#include <QRectF>

#include <optional>
#include <string>
#include <vector>

class QPainter;

namespace quorva {

// Draws the automatic marks of a step in the accent colour: click rings,
// drag paths, scroll and hover marks, the spotlight and highlight box, the
// label pill with its key caps and the step-number badge. Every mark sets
// its own pen, brush and shadow; nothing carries over to the next one.
class Painter {
public:
    Painter(QPainter& ctx, double unit, QColor accent, QRectF bounds);

    void drawAutomaticAnnotation(const Annotation& annotation, const ScreenshotRenderer::Mapper& mapper,
                                 bool mousePath) const;
    void drawCallout(const QString& text, const std::vector<std::string>& keys,
                     const std::optional<QRectF>& target) const;
    void drawStepNumber(int number, const std::optional<QRectF>& target) const;
    void drawSpotlight(const std::optional<QRectF>& rect, const std::optional<QPointF>& point) const;
    void drawHighlightBox(const QRectF& rect) const;

    void drawMousePath(const std::vector<QPointF>& points, bool dashed) const;
    void drawArrowHead(QPointF from, QPointF to) const;
    void drawClickRing(QPointF at, bool isDouble, bool dashed) const;
    void drawScrollIndicator(QPointF at, bool down) const;
    void drawPointer(QPointF at) const;
    void drawCircleHighlight(const QRectF& rect) const;

    // The red of the circle highlight, sRGB (0.9, 0.18, 0.16).
    static QColor circleRed();

private:
    void ring(QPointF at, double radius, double whiteWidth, double accentWidth, bool dashed) const;

    QPainter& ctx_;
    double u_;
    QColor accent_;
    QRectF bounds_;
};

} // namespace quorva
