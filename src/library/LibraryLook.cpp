#include "library/LibraryLook.h"

#include <QApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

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

namespace {

// Simple line drawings of the symbols the library uses, in a 16×16 box.
void drawSymbol(QPainter& p, const QString& name, const QColor& color)
{
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    if (name.startsWith("folder")) {
        QPainterPath path;
        path.moveTo(1.5, 4);
        path.lineTo(6, 4);
        path.lineTo(7.5, 5.5);
        path.lineTo(14.5, 5.5);
        path.lineTo(14.5, 13.5);
        path.lineTo(1.5, 13.5);
        path.closeSubpath();
        p.drawPath(path);
        if (name.contains("plus")) {
            p.drawLine(QPointF(8, 7.5), QPointF(8, 11.5));
            p.drawLine(QPointF(6, 9.5), QPointF(10, 9.5));
        }
    } else if (name == "plus") {
        p.drawLine(QPointF(8, 3), QPointF(8, 13));
        p.drawLine(QPointF(3, 8), QPointF(13, 8));
    } else if (name == "ellipsis") {
        p.setBrush(color);
        for (double x : {3.5, 8.0, 12.5})
            p.drawEllipse(QPointF(x, 8), 1.1, 1.1);
    } else if (name == "square.and.arrow.up") {
        p.drawLine(QPointF(8, 2), QPointF(8, 10));
        p.drawLine(QPointF(5, 5), QPointF(8, 2));
        p.drawLine(QPointF(11, 5), QPointF(8, 2));
        QPainterPath box;
        box.moveTo(5.5, 7);
        box.lineTo(3, 7);
        box.lineTo(3, 14);
        box.lineTo(13, 14);
        box.lineTo(13, 7);
        box.lineTo(10.5, 7);
        p.drawPath(box);
    } else if (name == "gearshape") {
        p.drawEllipse(QPointF(8, 8), 2.2, 2.2);
        p.drawEllipse(QPointF(8, 8), 5.2, 5.2);
        for (int i = 0; i < 8; ++i) {
            p.save();
            p.translate(8, 8);
            p.rotate(i * 45);
            p.drawLine(QPointF(0, -5.2), QPointF(0, -7));
            p.restore();
        }
    } else if (name == "pin.fill") {
        p.setBrush(color);
        p.drawEllipse(QPointF(8, 5), 3, 3);
        p.drawLine(QPointF(8, 8), QPointF(8, 14.5));
    } else if (name == "magnifyingglass") {
        p.drawEllipse(QPointF(6.5, 6.5), 4.5, 4.5);
        p.drawLine(QPointF(10, 10), QPointF(14, 14));
    } else if (name == "chevron.down" || name == "chevron.up" || name == "chevron.right") {
        QPainterPath path;
        if (name == "chevron.down") {
            path.moveTo(3, 6); path.lineTo(8, 11); path.lineTo(13, 6);
        } else if (name == "chevron.up") {
            path.moveTo(3, 10); path.lineTo(8, 5); path.lineTo(13, 10);
        } else {
            path.moveTo(6, 3); path.lineTo(11, 8); path.lineTo(6, 13);
        }
        p.drawPath(path);
    } else if (name == "record.circle") {
        p.drawEllipse(QPointF(8, 8), 6, 6);
        p.setBrush(color);
        p.drawEllipse(QPointF(8, 8), 2.8, 2.8);
    } else if (name == "cursorarrow.click.2") {
        QPainterPath arrow;
        arrow.moveTo(6, 5); arrow.lineTo(6, 15); arrow.lineTo(8.5, 12.5); arrow.lineTo(11, 15.5);
        arrow.lineTo(12.5, 14.5); arrow.lineTo(10, 11.5); arrow.lineTo(13.5, 11.5); arrow.closeSubpath();
        p.drawPath(arrow);
        p.drawLine(QPointF(3, 2.5), QPointF(4.5, 4));
        p.drawLine(QPointF(6, 0.8), QPointF(6, 2.6));
        p.drawLine(QPointF(9.5, 2), QPointF(8.2, 3.6));
    } else if (name == "list.number") {
        for (double y : {4.0, 8.0, 12.0}) {
            p.drawLine(QPointF(6.5, y), QPointF(14, y));
            p.drawPoint(QPointF(2.5, y));
        }
    } else if (name == "xmark") {
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
    } else if (name == "doc.text") {
        p.drawRoundedRect(QRectF(3, 1.5, 10, 13), 1.5, 1.5);
        for (double y : {6.0, 9.0, 12.0})
            p.drawLine(QPointF(5.5, y), QPointF(10.5, y));
    } else if (name == "icloud") {
        QPainterPath cloud;
        cloud.moveTo(4, 12.5);
        cloud.cubicTo(0.5, 12.5, 0.5, 7.5, 4, 7.5);
        cloud.cubicTo(4.5, 3.5, 10.5, 3, 11.5, 7);
        cloud.cubicTo(15.5, 7, 15.5, 12.5, 12, 12.5);
        cloud.closeSubpath();
        p.drawPath(cloud);
    } else {
        // Any other symbol: a small rounded square, so the row still lines up.
        p.drawRoundedRect(QRectF(3, 3, 10, 10), 2.5, 2.5);
    }
}

} // namespace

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
        drawSymbol(p, name, Qt::black);
        p.end();
        icon.addPixmap(pixmap);
    }
    made.insert(name, icon);
    return icon;
}

QPixmap symbolPixmap(const QString& name, const QColor& color, int side, double ratio)
{
    static QHash<QString, QPixmap> made;
    const QString key = name + '|' + color.name(QColor::HexArgb) + '|' + QString::number(side) + '|' + QString::number(ratio);
    if (auto it = made.find(key); it != made.end())
        return *it;
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.scale(side / 16.0, side / 16.0);
    drawSymbol(p, name, color);
    p.end();
    made.insert(key, pixmap);
    return pixmap;
}

} // namespace quorva::library
