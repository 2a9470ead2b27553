#include "library/LibraryLook.h"

#include "look/SymbolDrawing.h"

#include <QApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace quorva::library {

const AdaptiveColor& rowHighlight()
{
    static const AdaptiveColor color = adaptiveColor(0xE4E4E7, 0x38383E);
    return color;
}

void fillRounded(QPainter& p, const QRectF& rect, double radius, const QColor& color)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    p.fillPath(path, color);
}

void strokeRounded(QPainter& p, const QRectF& rect, double radius, const QColor& color, double width)
{
    QPainterPath path;
    const QRectF inner = rect.adjusted(width / 2, width / 2, -width / 2, -width / 2);
    path.addRoundedRect(inner, radius, radius);
    p.strokePath(path, QPen(color, width));
}


QIcon symbol(const QString& name)
{
    static QHash<QString, QIcon> made;
    if (auto it = made.find(name); it != made.end())
        return *it;
    QIcon icon;
    for (int side : {16, 32, 64}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.scale(side / 16.0, side / 16.0);
        look::drawSymbol(p, name, Qt::black);
        p.end();
        icon.addPixmap(pixmap);
    }
    made.insert(name, icon);
    return icon;
}

QPixmap symbolPixmap(const QString& name, const QColor& color, int side, double ratio)
{
    return look::symbolPixmap(name, color, side, ratio);
}

} // namespace quorva::library
