#include "editor/EditHighlight.h"

#include <algorithm>

namespace quorva::highlight {

using ScreenshotRenderer::RenderLayout;

NormalizedPoint normalizedFromLayout(QPointF point, const RenderLayout& layout)
{
    const double scale = layout.scale > 0 ? layout.scale : 1;
    return {(layout.crop.left() + (point.x() - layout.imageRect.left()) / scale) / std::max(1.0, layout.full.width()),
            (layout.crop.top() + (point.y() - layout.imageRect.top()) / scale) / std::max(1.0, layout.full.height())};
}

std::vector<NormalizedPoint> rectPoints(const QRectF& rect, const RenderLayout& layout)
{
    return {normalizedFromLayout(rect.topLeft(), layout), normalizedFromLayout(rect.bottomRight(), layout)};
}

namespace {

UserAnnotation automatic(UserAnnotation::Kind kind, std::vector<NormalizedPoint> points, AnnotationColor color,
                         double lineWidth)
{
    UserAnnotation drawing;
    drawing.kind = kind;
    drawing.points = std::move(points);
    drawing.color = color;
    drawing.lineWidth = lineWidth;
    drawing.fromAuto = true;
    return drawing;
}

bool isClick(Annotation::Kind kind)
{
    return kind == Annotation::Kind::click || kind == Annotation::Kind::doubleClick
           || kind == Annotation::Kind::rightClick;
}

} // namespace

std::vector<UserAnnotation> makeEditableHighlight(const Step& step, const RenderLayout& layout)
{
    std::vector<UserAnnotation> list;
    if (!step.showAnnotations || step.editableHighlights)
        return list;
    const double u = layout.unit;
    const ScreenshotRenderer::Mapper mapper{layout.full, layout.crop, layout.scale, layout.imageRect.topLeft()};
    using Kind = UserAnnotation::Kind;

    if (!step.annotations.empty()) {
        const Annotation& first = step.annotations.front();
        const bool clickWithPoint = isClick(first.kind) && first.point;
        if (first.targetRect && first.kind != Annotation::Kind::circle && !clickWithPoint) {
            const QRectF r = mapper.rect(*first.targetRect).adjusted(-6 * u, -4 * u, 6 * u, 4 * u);
            auto box = automatic(Kind::box, rectPoints(r, layout), AnnotationColor::sky, 3);
            box.fill = UserAnnotation::Fill::tinted;
            list.push_back(std::move(box));
        }
    }
    for (const Annotation& annotation : step.annotations) {
        if (isClick(annotation.kind) && annotation.point) {
            const QPointF c = mapper.point(*annotation.point);
            const QRectF square(c.x() - 20 * u, c.y() - 20 * u, 40 * u, 40 * u);
            list.push_back(automatic(Kind::circle, rectPoints(square, layout), AnnotationColor::sky, 1.4));
        } else if (annotation.kind == Annotation::Kind::drag && annotation.point) {
            list.push_back(automatic(Kind::arrow, {*annotation.point, annotation.endPoint.value_or(*annotation.point)},
                                     AnnotationColor::sky, 3));
        } else if (annotation.kind == Annotation::Kind::circle && annotation.targetRect) {
            const QRectF r = mapper.rect(*annotation.targetRect).adjusted(-3 * u, -3 * u, 3 * u, 3 * u);
            list.push_back(automatic(Kind::circle, rectPoints(r, layout), AnnotationColor::red, 4.5));
        }
    }
    const std::optional<QRectF> hl = ScreenshotRenderer::highlightRect(step, mapper, u);
    if (step.showCallout && !step.callout.empty()) {
        const auto g = ScreenshotRenderer::calloutGeometry(QString::fromStdString(step.callout), step.keys, hl,
                                                           layout.imageRect, u);
        if (g && g->pillRect) {
            auto text = automatic(Kind::text, {normalizedFromLayout({g->pillRect->left(), g->pillRect->center().y()}, layout)},
                                  AnnotationColor::sky, 3);
            text.text = step.callout;
            text.size = 12;
            list.push_back(std::move(text));
        }
    }
    const QPointF c = ScreenshotRenderer::numberBadgeCenter(hl, layout.imageRect, u);
    auto counter = automatic(Kind::stepMarker, {normalizedFromLayout(c, layout)}, AnnotationColor::sky, 3);
    if (hl) {
        const double d = 15 * u;
        const double dx = c.x() <= hl->center().x() ? d : -d;
        counter.tail = normalizedFromLayout({c.x() + 1.25 * dx, c.y() + 1.45 * d}, layout);
    }
    list.push_back(std::move(counter));
    return list;
}

void removeAutomaticDrawings(Step& step)
{
    std::erase_if(step.userAnnotations, [](const UserAnnotation& a) { return a.isFromAuto(); });
    step.editableHighlights = false;
}

} // namespace quorva::highlight
