#pragma once

// The library window's own colours and glyphs over the shared look.

#include "look/SharedLook.h"

#include <QIcon>
#include <QPixmap>
#include <QString>

class QPainter;
class QRectF;

namespace quorva::library {

// The highlight of the current sidebar row.
const AdaptiveColor& rowHighlight();
// The status pill colours are fixed in both appearances.
inline QColor rgb(std::uint32_t value) { return QColor::fromRgb(value); }
inline const QColor kEmptyBlue = rgb(0x0075DE);
inline const QColor kEmptyBlueHover = rgb(0x0068C6);

// A symbol by its symbol name, from the icon theme where it has a match,
// else drawn by us so the window reads the same without a theme.
QIcon symbol(const QString& name);
// The symbol in a colour, `side` points square.
QPixmap symbolPixmap(const QString& name, const QColor& color, int side, double ratio = 1);

// Fills a rounded rectangle.
void fillRounded(QPainter& p, const QRectF& rect, double radius, const QColor& color);
void strokeRounded(QPainter& p, const QRectF& rect, double radius, const QColor& color, double width);

} // namespace quorva::library
