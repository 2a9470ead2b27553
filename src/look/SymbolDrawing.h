#pragma once

// Simple line drawings of the symbols the windows use (by their symbol
// names: "pin.fill", "checkmark.circle", ...), drawn in a 16×16 box, so they
// show the same whatever fonts and icon theme the desktop has.

#include <QColor>
#include <QPixmap>
#include <QString>

class QPainter;

namespace quorva::look {

// Draws the symbol into the painter's 16×16 box; an unknown name draws a
// small rounded square.
void drawSymbol(QPainter& p, const QString& name, const QColor& color);

// The symbol in a colour, `side` pixels square at `ratio` device pixels each.
QPixmap symbolPixmap(const QString& name, const QColor& color, int side, double ratio = 1);

} // namespace quorva::look
