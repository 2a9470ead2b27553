#include "look/ToggleSwitch.h"

#include "look/SharedLook.h"

#include <QPainter>
#include <QPainterPath>

namespace quorva {

namespace {
constexpr double kTrackWidth = 26;
constexpr double kTrackHeight = 15;
constexpr double kKnobInset = 1.5;
} // namespace

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ToggleSwitch::sizeHint() const
{
    return {int(kTrackWidth) + 4, int(kTrackHeight) + 4};
}

QRectF ToggleSwitch::trackRect() const
{
    return {(width() - kTrackWidth) / 2, (height() - kTrackHeight) / 2, kTrackWidth, kTrackHeight};
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.5);
    const QRectF track = trackRect();
    const double radius = track.height() / 2;
    const bool on = isChecked();
    QColor fill = on ? QColor(0, 117, 222) : Palette::switchOff().current();
    if (isDown())
        fill = fill.darker(112);
    QPainterPath shape;
    shape.addRoundedRect(track, radius, radius);
    painter.fillPath(shape, fill);
    if (!on) {
        painter.setPen(QPen(QColor(0, 0, 0, 20), 0.5));
        painter.drawPath(shape);
    }
    // The knob, at the right when on.
    const double knob = track.height() - 2 * kKnobInset;
    const double x = on ? track.right() - kKnobInset - knob : track.left() + kKnobInset;
    const QRectF knobRect(x, track.top() + kKnobInset, knob, knob);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 40));
    painter.drawEllipse(knobRect.translated(0, 0.5).adjusted(-0.25, -0.25, 0.25, 0.25));
    painter.setBrush(Qt::white);
    painter.drawEllipse(knobRect);
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(0, 117, 222, 120), 2));
        painter.drawRoundedRect(track.adjusted(-1.5, -1.5, 1.5, 1.5), radius + 1.5, radius + 1.5);
    }
}

} // namespace quorva
