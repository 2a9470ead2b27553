#include "setup/ProgressBar.h"

#include "setup/OnbLook.h"

#include <QPainter>

#include <algorithm>

namespace quorva {

ProgressBar::ProgressBar(double value, QColor color, QWidget* parent)
    : QWidget(parent), value_(value), color_(std::move(color))
{
    setMinimumHeight(5);
}

void ProgressBar::setValue(double value)
{
    if (value == value_)
        return;
    value_ = value;
    update();
}

double ProgressBar::fillWidth(double width, double value)
{
    return std::max(0.0, width) * std::clamp(value, 0.0, 1.0);
}

void ProgressBar::paint(QPainter& p, const QRectF& rect, double value, const QColor& color, bool dark)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const double radius = rect.height() / 2;
    p.setBrush(OnbPalette::track.resolve(dark));
    p.drawRoundedRect(rect, radius, radius);
    const double filled = fillWidth(rect.width(), value);
    if (filled > 0) {
        p.setBrush(color);
        p.drawRoundedRect(QRectF(rect.left(), rect.top(), filled, rect.height()), radius, radius);
    }
    p.restore();
}

void ProgressBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paint(p, QRectF(rect()), value_, color_, applicationIsDark());
}

} // namespace quorva
