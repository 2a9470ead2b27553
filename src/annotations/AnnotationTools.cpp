#include "annotations/AnnotationTools.h"

namespace quorva {

namespace {

// Writes and tells whether the value changed; NaN never equals itself, so a
// NaN write always counts as a change.
template <class T>
bool assign(T& field, T value)
{
    if (field == value)
        return false;
    field = std::move(value);
    return true;
}

} // namespace

AnnotationToolState::AnnotationToolState(QObject* parent) : QObject(parent) {}

void AnnotationToolState::setTool(AnnotationTool tool)
{
    if (assign(tool_, tool))
        emit toolChanged();
}

void AnnotationToolState::setShape(UserAnnotation::Kind shape)
{
    if (assign(shape_, shape))
        emit shapeChanged();
}

void AnnotationToolState::setColor(AnnotationColor color)
{
    if (assign(color_, color))
        emit colorChanged();
}

void AnnotationToolState::setHex(std::optional<std::string> hex)
{
    if (assign(hex_, std::move(hex)))
        emit hexChanged();
}

void AnnotationToolState::setSelection(std::optional<AnnotationSelection> selection)
{
    selection_ = selection;
    emit selectionChanged();
}

void AnnotationToolState::setLineWidth(double value)
{
    if (assign(lineWidth_, value))
        emit lineWidthChanged();
}

void AnnotationToolState::setShapeFill(UserAnnotation::Fill fill)
{
    if (assign(shapeFill_, fill))
        emit shapeFillChanged();
}

void AnnotationToolState::setTextSize(double value)
{
    if (assign(textSize_, value))
        emit textSizeChanged();
}

void AnnotationToolState::setTextPlain(bool value)
{
    if (assign(textPlain_, value))
        emit textPlainChanged();
}

void AnnotationToolState::setMarkerSize(double value)
{
    if (assign(markerSize_, value))
        emit markerSizeChanged();
}

UserAnnotation AnnotationToolState::makeAnnotation(UserAnnotation::Kind kind, std::vector<NormalizedPoint> points) const
{
    using Kind = UserAnnotation::Kind;
    UserAnnotation a;
    a.id = Uuid::random();
    a.kind = kind;
    a.points = std::move(points);
    a.color = color_;
    a.lineWidth = lineWidth_;
    a.hex = hex_;
    switch (kind) {
    case Kind::freehand:
        a.lineWidth = lineWidth_ + 1.0;
        break;
    case Kind::circle:
    case Kind::square:
    case Kind::box:
        if (shapeFill_ != UserAnnotation::Fill::outline)
            a.fill = shapeFill_;
        break;
    case Kind::line:
    case Kind::arrow:
        break;
    case Kind::stepMarker:
        if (markerSize_ != 15.0)
            a.size = markerSize_;
        break;
    case Kind::text:
        a.text = std::string();
        if (textSize_ != 12.0)
            a.size = textSize_;
        if (textPlain_)
            a.plain = true;
        break;
    case Kind::redact:
        a.hex.reset();
        break;
    }
    return a;
}

} // namespace quorva
