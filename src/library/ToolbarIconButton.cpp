#include "library/ToolbarIconButton.h"

#include "library/LibraryLook.h"

#include <QPainter>

namespace quorva {

ToolbarIconLook ToolbarIconLook::make(bool enabled, bool hovering, bool pressed)
{
    ToolbarIconLook look;
    look.symbol = enabled ? Palette::icon().current() : Palette::inkTertiary().current();
    if (pressed) {
        look.fill = Palette::hover().current();
    } else if (enabled && hovering) {
        QColor fill = Palette::hover().current();
        fill.setAlphaF(0.7);
        look.fill = fill;
    }
    return look;
}

ToolbarIconButton::ToolbarIconButton(QString symbol, int size, QWidget* parent)
    : QAbstractButton(parent), symbol_(std::move(symbol)), size_(size)
{
    setFixedSize(size, size);
    setCursor(Qt::PointingHandCursor);
}

void ToolbarIconButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto look = ToolbarIconLook::make(isEnabled(), hovering_, isDown());
    if (look.fill)
        library::fillRounded(p, QRectF(rect()), 7, *look.fill);
    const int glyph = std::max(10, int(size_ * 0.55));
    p.drawPixmap(QPointF((width() - glyph) / 2.0, (height() - glyph) / 2.0),
                 library::symbolPixmap(symbol_, look.symbol, glyph, devicePixelRatioF()));
}

void ToolbarIconButton::enterEvent(QEnterEvent* event)
{
    hovering_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ToolbarIconButton::leaveEvent(QEvent* event)
{
    hovering_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace quorva
