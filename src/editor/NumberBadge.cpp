#include "editor/NumberBadge.h"

#include "document/UserAnnotationDrawing.h"

#include <QPainter>

namespace quorva {

NumberBadge::NumberBadge(int number, int size, QWidget* parent) : QWidget(parent), number_(number)
{
    setFixedSize(size, size);
    setAccessibleName(QString("Step %1").arg(number));
}

void NumberBadge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double size = width();
    p.setBrush(toQColor(skyColor())); // the one sky colour of drawings and the renderer
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(0, 0, size, size));
    p.setPen(QPen(Qt::white, 1.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(0.75, 0.75, size - 1.5, size - 1.5));
    QFont font = p.font();
    font.setPixelSize(int(0.55 * size + 0.5));
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, QString::number(number_));
}

} // namespace quorva
