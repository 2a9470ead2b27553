#include "editor/AnnotationInspectorModel.h"

#include "annotations/AnnotationTools.h"
#include "document/GuideDocument.h"
#include "editor/CanvasGeometry.h"

#include <algorithm>

namespace quorva {

AnnotationInspectorModel::AnnotationInspectorModel(GuideDocument* document, AnnotationToolState* tools,
                                                   QUndoStack* undoStack)
    : document_(document), tools_(tools), undoStack_(undoStack)
{
}

std::optional<UserAnnotation> AnnotationInspectorModel::selectedAnnotation() const
{
    const auto& selection = tools_->selection();
    if (!selection || selection->step != step_.id)
        return std::nullopt;
    for (const auto& drawing : step_.userAnnotations)
        if (drawing.id == selection->annotation)
            return drawing;
    return std::nullopt;
}

std::optional<std::pair<std::size_t, std::size_t>> AnnotationInspectorModel::selectionIndices() const
{
    const auto& selection = tools_->selection();
    if (!selection || selection->step != step_.id || !document_)
        return std::nullopt;
    const auto i = document_->stepIndex(step_.id);
    if (!i)
        return std::nullopt;
    const auto& list = document_->guide().steps[*i].userAnnotations;
    for (std::size_t j = 0; j < list.size(); ++j)
        if (list[j].id == selection->annotation)
            return std::pair{*i, j};
    return std::nullopt;
}

QString AnnotationInspectorModel::kindName(UserAnnotation::Kind kind)
{
    using Kind = UserAnnotation::Kind;
    switch (kind) {
    case Kind::freehand: return "Freehand";
    case Kind::circle: return "Circle";
    case Kind::square: return "Square";
    case Kind::box: return "Box";
    case Kind::line: return "Line";
    case Kind::arrow: return "Arrow";
    case Kind::stepMarker: return "Counter";
    case Kind::text: return "Text";
    case Kind::redact: return "Hide";
    }
    return {};
}

QString AnnotationInspectorModel::colorName(AnnotationColor color)
{
    switch (color) {
    case AnnotationColor::sky: return "Light blue";
    case AnnotationColor::accent: return "Orange";
    case AnnotationColor::red: return "Red";
    case AnnotationColor::yellow: return "Yellow";
    case AnnotationColor::green: return "Green";
    case AnnotationColor::blue: return "Blue";
    case AnnotationColor::purple: return "Purple";
    case AnnotationColor::black: return "Black";
    case AnnotationColor::white: return "White";
    }
    return {};
}

const std::vector<AnnotationColor>& AnnotationInspectorModel::swatchColors()
{
    static const std::vector<AnnotationColor> colors{AnnotationColor::sky, AnnotationColor::red,
                                                     AnnotationColor::yellow, AnnotationColor::green,
                                                     AnnotationColor::black};
    return colors;
}

std::optional<InspectorSlider> AnnotationInspectorModel::slider(UserAnnotation::Kind kind)
{
    using Kind = UserAnnotation::Kind;
    using Field = InspectorSlider::Field;
    switch (kind) {
    case Kind::freehand:
    case Kind::line:
    case Kind::arrow: return InspectorSlider{Field::lineWidth, "Thickness", 1, 14, 0.5, "%.1f"};
    case Kind::circle:
    case Kind::square:
    case Kind::box: return InspectorSlider{Field::lineWidth, "Border", 1, 14, 0.5, "%.1f"};
    // The size ranges are the ones the size handle keeps to.
    case Kind::stepMarker:
        return InspectorSlider{Field::markerSize, "Size", canvas::kCounterSizeRange.min, canvas::kCounterSizeRange.max,
                               1, "%.0f"};
    case Kind::text:
        return InspectorSlider{Field::textSize, "Size", canvas::kTextSizeRange.min, canvas::kTextSizeRange.max, 1,
                               "%.0f"};
    case Kind::redact: return std::nullopt;
    }
    return std::nullopt;
}

void AnnotationInspectorModel::updateSelectedDrawing(const QString& actionName,
                                                     const std::function<void(UserAnnotation&)>& change,
                                                     bool undoable)
{
    const auto indices = selectionIndices();
    if (!indices)
        return;
    const Guide previous = document_->guide();
    Guide changed = previous;
    change(changed.steps[indices->first].userAnnotations[indices->second]);
    document_->setGuide(std::move(changed));
    if (undoable)
        document_->registerUndo(actionName, undoStack_, previous);
    step_ = document_->guide().steps[indices->first];
}

bool AnnotationInspectorModel::isCurrentSwatch(AnnotationColor color) const
{
    const auto selected = selectedAnnotation();
    return selected && selected->color == color && !selected->hex;
}

void AnnotationInspectorModel::chooseColor(AnnotationColor color)
{
    if (selectedAnnotation()) {
        updateSelectedDrawing("Change Colour", [&](UserAnnotation& a) {
            a.color = color;
            a.hex.reset();
        });
        return;
    }
    tools_->setColor(color);
    tools_->setHex(std::nullopt);
}

double AnnotationInspectorModel::sliderValue(const InspectorSlider& slider) const
{
    const auto selected = selectedAnnotation();
    using Field = InspectorSlider::Field;
    double value = 0;
    switch (slider.field) {
    case Field::lineWidth: value = selected ? selected->lineWidth : tools_->lineWidth(); break;
    case Field::textSize:
        value = selected ? selected->size.value_or(UserAnnotation::defaultTextSize) : tools_->textSize();
        break;
    case Field::markerSize:
        value = selected ? selected->size.value_or(UserAnnotation::defaultCounterSize) : tools_->markerSize();
        break;
    }
    return value;
}

void AnnotationInspectorModel::setSliderValue(const InspectorSlider& slider, double value)
{
    using Field = InspectorSlider::Field;
    if (selectedAnnotation()) {
        updateSelectedDrawing(
            "Change Drawing",
            [&](UserAnnotation& a) {
                if (slider.field == Field::lineWidth)
                    a.lineWidth = value;
                else
                    a.size = value;
            },
            !dragStart_);
        return;
    }
    switch (slider.field) {
    case Field::lineWidth: tools_->setLineWidth(value); break;
    case Field::textSize: tools_->setTextSize(value); break;
    case Field::markerSize: tools_->setMarkerSize(value); break;
    }
}

void AnnotationInspectorModel::sliderEditingChanged(bool editing, const QString& actionName)
{
    if (!document_)
        return;
    if (editing) {
        dragStart_ = document_->guide();
        return;
    }
    if (dragStart_)
        document_->registerUndo(actionName, undoStack_, *dragStart_);
    dragStart_.reset();
}

bool AnnotationInspectorModel::textPlain() const
{
    const auto selected = selectedAnnotation();
    return selected ? selected->plain.value_or(false) : tools_->textPlain();
}

void AnnotationInspectorModel::setTextPlain(bool plain)
{
    if (selectedAnnotation())
        updateSelectedDrawing("Text Style", [&](UserAnnotation& a) { a.plain = plain; });
    else
        tools_->setTextPlain(plain);
}

bool AnnotationInspectorModel::hideSolid() const
{
    const auto selected = selectedAnnotation();
    return selected && selected->fill == UserAnnotation::Fill::solid;
}

void AnnotationInspectorModel::setHideSolid(bool solid)
{
    if (!selectedAnnotation())
        return;
    updateSelectedDrawing("Hide Style", [&](UserAnnotation& a) {
        if (solid)
            a.fill = UserAnnotation::Fill::solid;
        else
            a.fill.reset();
    });
}

bool AnnotationInspectorModel::pointer() const
{
    const auto selected = selectedAnnotation();
    return selected && selected->tail.has_value();
}

void AnnotationInspectorModel::setPointer(bool on)
{
    if (!selectedAnnotation())
        return;
    updateSelectedDrawing("Pointer", [&](UserAnnotation& a) {
        if (a.points.empty())
            return;
        if (on) {
            const auto& first = a.points.front();
            a.tail = NormalizedPoint{std::max(0.0, first.x - 0.04), std::min(1.0, first.y + 0.06)};
        } else {
            a.tail.reset();
        }
    });
}

void AnnotationInspectorModel::deleteSelectedDrawing()
{
    const auto indices = selectionIndices();
    if (!indices)
        return;
    const Guide previous = document_->guide();
    Guide changed = previous;
    auto& list = changed.steps[indices->first].userAnnotations;
    list.erase(list.begin() + std::ptrdiff_t(indices->second));
    document_->setGuide(std::move(changed));
    document_->registerUndo("Delete Drawing", undoStack_, previous);
    step_ = document_->guide().steps[indices->first];
    tools_->setSelection(std::nullopt);
}

QString AnnotationInspectorModel::hideExplanation(const UserAnnotation& drawing)
{
    if (drawing.autoHidden)
        return QString::fromUtf8("Hidden automatically. Everything exported shows it hidden; your recording isn’t changed.");
    return QString::fromUtf8("Everything exported shows this area hidden; your recording isn’t changed.");
}

} // namespace quorva
