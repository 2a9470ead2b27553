#include "look/SymbolDrawing.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace quorva::look {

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
    } else if (name == "graduationcap") {
        QPainterPath cap;
        cap.moveTo(1.5, 6.5); cap.lineTo(8, 3.5); cap.lineTo(14.5, 6.5); cap.lineTo(8, 9.5); cap.closeSubpath();
        p.drawPath(cap);
        QPainterPath band;
        band.moveTo(4.5, 8); band.lineTo(4.5, 11.5); band.cubicTo(6.5, 13.5, 9.5, 13.5, 11.5, 11.5); band.lineTo(11.5, 8);
        p.drawPath(band);
        p.drawLine(QPointF(14.5, 6.5), QPointF(14.5, 11));
    } else if (name == "wrench.and.screwdriver") {
        p.drawLine(QPointF(3, 13), QPointF(9.5, 6.5));
        p.drawEllipse(QPointF(11, 5), 2.5, 2.5);
        p.drawLine(QPointF(4, 3), QPointF(12.5, 11.5));
        p.drawLine(QPointF(11.5, 12.5), QPointF(13.5, 10.5));
    } else if (name == "paintbrush") {
        p.drawLine(QPointF(13.5, 2.5), QPointF(7, 9));
        QPainterPath tip;
        tip.moveTo(7, 9); tip.cubicTo(4, 8, 3, 11, 2.5, 13.5); tip.cubicTo(5, 13, 8, 12, 7, 9);
        p.drawPath(tip);
    } else if (name == "megaphone") {
        QPainterPath horn;
        horn.moveTo(2, 6.5); horn.lineTo(5, 6.5); horn.lineTo(12.5, 2.5); horn.lineTo(12.5, 13.5); horn.lineTo(5, 9.5);
        horn.lineTo(2, 9.5); horn.closeSubpath();
        p.drawPath(horn);
        p.drawLine(QPointF(5, 9.5), QPointF(6, 13.5));
    } else if (name == "star") {
        QPainterPath star;
        for (int i = 0; i < 10; ++i) {
            const double r = i % 2 ? 2.8 : 6.5, a = -M_PI / 2 + i * M_PI / 5;
            const QPointF pt(8 + r * std::cos(a), 8.5 + r * std::sin(a));
            i ? star.lineTo(pt) : star.moveTo(pt);
        }
        star.closeSubpath();
        p.drawPath(star);
    } else if (name == "heart") {
        QPainterPath heart;
        heart.moveTo(8, 13.5);
        heart.cubicTo(1, 8.5, 2, 3, 5.5, 3);
        heart.cubicTo(7, 3, 8, 4.5, 8, 5);
        heart.cubicTo(8, 4.5, 9, 3, 10.5, 3);
        heart.cubicTo(14, 3, 15, 8.5, 8, 13.5);
        p.drawPath(heart);
    } else if (name == "briefcase") {
        p.drawRoundedRect(QRectF(2, 5, 12, 8.5), 1.5, 1.5);
        p.drawRoundedRect(QRectF(6, 2.5, 4, 2.5), 0.8, 0.8);
        p.drawLine(QPointF(2, 9), QPointF(14, 9));
    } else if (name == "tag") {
        QPainterPath tag;
        tag.moveTo(2, 2.5); tag.lineTo(8, 2.5); tag.lineTo(14, 8.5); tag.lineTo(8.5, 14); tag.lineTo(2, 8); tag.closeSubpath();
        p.drawPath(tag);
        p.drawEllipse(QPointF(5.2, 5.7), 1, 1);
    } else if (name == "book.closed") {
        p.drawRoundedRect(QRectF(3, 2, 10, 12), 1.2, 1.2);
        p.drawLine(QPointF(5.5, 2), QPointF(5.5, 14));
    } else if (name == "chart.bar") {
        p.drawLine(QPointF(4, 13), QPointF(4, 8));
        p.drawLine(QPointF(8, 13), QPointF(8, 4));
        p.drawLine(QPointF(12, 13), QPointF(12, 6.5));
    } else if (name == "bolt") {
        QPainterPath bolt;
        bolt.moveTo(9.5, 1.5); bolt.lineTo(3.5, 9); bolt.lineTo(7.5, 9); bolt.lineTo(6.5, 14.5); bolt.lineTo(12.5, 7);
        bolt.lineTo(8.5, 7); bolt.closeSubpath();
        p.drawPath(bolt);
    } else if (name == "flag") {
        p.drawLine(QPointF(3.5, 2), QPointF(3.5, 14.5));
        QPainterPath flag;
        flag.moveTo(3.5, 2.5); flag.cubicTo(7, 1, 9, 4.5, 13, 3); flag.lineTo(13, 9);
        flag.cubicTo(9, 10.5, 7, 7, 3.5, 8.5);
        p.drawPath(flag);
    } else if (name == "globe") {
        p.drawEllipse(QPointF(8, 8), 6, 6);
        p.drawEllipse(QPointF(8, 8), 2.6, 6);
        p.drawLine(QPointF(2, 8), QPointF(14, 8));
    } else if (name == "envelope") {
        p.drawRoundedRect(QRectF(2, 3.5, 12, 9), 1.2, 1.2);
        QPainterPath flap;
        flap.moveTo(2.5, 4.5); flap.lineTo(8, 9); flap.lineTo(13.5, 4.5);
        p.drawPath(flap);
    } else if (name == "lock") {
        p.drawRoundedRect(QRectF(3, 7, 10, 7.5), 1.5, 1.5);
        QPainterPath shackle;
        shackle.moveTo(5.2, 7); shackle.lineTo(5.2, 5); shackle.cubicTo(5.2, 1.5, 10.8, 1.5, 10.8, 5); shackle.lineTo(10.8, 7);
        p.drawPath(shackle);
    } else if (name == "lightbulb") {
        p.drawEllipse(QPointF(8, 6.5), 4.5, 4.5);
        p.drawLine(QPointF(6.2, 12.5), QPointF(9.8, 12.5));
        p.drawLine(QPointF(6.8, 14.5), QPointF(9.2, 14.5));
    } else if (name == "creditcard") {
        p.drawRoundedRect(QRectF(1.5, 3.5, 13, 9), 1.5, 1.5);
        p.drawLine(QPointF(1.5, 6.5), QPointF(14.5, 6.5));
        p.drawLine(QPointF(4, 10), QPointF(7, 10));
    } else if (name == "cart") {
        QPainterPath cart;
        cart.moveTo(1.5, 2.5); cart.lineTo(3.5, 2.5); cart.lineTo(5, 10); cart.lineTo(12.5, 10); cart.lineTo(14, 4.5);
        cart.lineTo(4, 4.5);
        p.drawPath(cart);
        p.drawEllipse(QPointF(6, 13), 1, 1);
        p.drawEllipse(QPointF(11.5, 13), 1, 1);
    } else if (name == "person.2") {
        p.drawEllipse(QPointF(6, 5), 2.3, 2.3);
        p.drawArc(QRectF(2, 9, 8, 8), 0, 180 * 16);
        p.drawEllipse(QPointF(11.5, 5.5), 1.9, 1.9);
        p.drawArc(QRectF(9, 9.5, 6, 6), 0, 180 * 16);
    } else if (name == "questionmark.circle") {
        p.drawEllipse(QPointF(8, 8), 6, 6);
        QPainterPath q;
        q.moveTo(6, 6.2); q.cubicTo(6, 3.8, 10, 3.8, 10, 6.2); q.cubicTo(10, 7.8, 8, 7.8, 8, 9.6);
        p.drawPath(q);
        p.drawPoint(QPointF(8, 11.8));
    } else if (name == "chevron.left.forwardslash.chevron.right") {
        QPainterPath code;
        code.moveTo(5, 4.5); code.lineTo(1.8, 8); code.lineTo(5, 11.5);
        code.moveTo(11, 4.5); code.lineTo(14.2, 8); code.lineTo(11, 11.5);
        p.drawPath(code);
        p.drawLine(QPointF(9.3, 3.5), QPointF(6.7, 12.5));
    } else if (name == "photo") {
        p.drawRoundedRect(QRectF(1.5, 3, 13, 10), 1.5, 1.5);
        QPainterPath hill;
        hill.moveTo(2, 12); hill.lineTo(6, 8); hill.lineTo(9, 11); hill.lineTo(11, 9); hill.lineTo(14, 12);
        p.drawPath(hill);
        p.drawEllipse(QPointF(11, 6), 1, 1);
    } else if (name == "checkmark.circle") {
        p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
        QPainterPath tick;
        tick.moveTo(5, 8.2); tick.lineTo(7.2, 10.4); tick.lineTo(11.2, 5.8);
        p.drawPath(tick);
    } else if (name == "arrow.down.circle.fill") {
        p.setBrush(color);
        p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
        p.setPen(QPen(Qt::white, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(8, 4.5), QPointF(8, 11));
        p.drawLine(QPointF(5.5, 8.5), QPointF(8, 11));
        p.drawLine(QPointF(10.5, 8.5), QPointF(8, 11));
    } else {
        // Any other symbol: a small rounded square, so the row still lines up.
        p.drawRoundedRect(QRectF(3, 3, 10, 10), 2.5, 2.5);
    }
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

} // namespace quorva::look
