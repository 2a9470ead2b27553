#include "editor/HiddenAreasPopover.h"

#include "look/DesktopAppearance.h"
#include "look/SharedLook.h"

#include <QApplication>
#include <QGuiApplication>

#include <algorithm>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

namespace quorva {

namespace {
constexpr int kArrow = 8;   // how far the arrow reaches out of the bubble
constexpr int kShadow = 10; // room for the shadow around the bubble
constexpr double kRadius = 10;
} // namespace

QPixmap hiddenAreaIcon(bool lock)
{
    QPixmap pixmap(28, 28);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = Palette::inkSecondary().current();
    painter.setPen(QPen(ink, 1.4));
    if (lock) {
        painter.drawArc(QRectF(4, 1.5, 6, 7), 0, 180 * 16);
        painter.drawLine(QPointF(4, 5), QPointF(4, 7));
        painter.drawLine(QPointF(10, 5), QPointF(10, 7));
        painter.setBrush(ink);
        painter.drawRoundedRect(QRectF(2.5, 6.5, 9, 6.5), 1.5, 1.5);
    } else {
        QPainterPath eye;
        eye.moveTo(1.5, 7);
        eye.quadTo(7, 1, 12.5, 7);
        eye.quadTo(7, 13, 1.5, 7);
        painter.drawPath(eye);
        painter.drawEllipse(QPointF(7, 7), 1.8, 1.8);
        painter.drawLine(QPointF(2.5, 12), QPointF(11.5, 2));
    }
    return pixmap;
}

HiddenAreasPopover::HiddenAreasPopover(const QStringList& items, QWidget* badge)
    : QWidget(badge ? badge->window() : nullptr, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint),
      items_(items), badge_(badge)
{
    setObjectName("hiddenList");
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    setAccessibleName("Hidden on this step");
    auto* column = new QVBoxLayout(this);
    // The bubble's own inset of 14, inside the room for the shadow and, on
    // the trailing side, the arrow.
    column->setContentsMargins(kShadow + 14, kShadow + 14, kShadow + kArrow + 14, kShadow + 14);
    column->setSpacing(8);
    auto* heading = new QLabel("Hidden on this step", this);
    heading->setObjectName("hiddenListHeading");
    heading->setTextFormat(Qt::PlainText);
    QFont font = heading->font();
    font.setWeight(QFont::DemiBold);
    heading->setFont(font);
    setLookStyleSheet(heading, "color:@ink;");
    column->addWidget(heading);
    int row = 0;
    for (const QString& item : items_) {
        auto* line = new QHBoxLayout;
        line->setSpacing(6);
        auto* icon = new QLabel(this);
        icon->setObjectName(item.startsWith("Area you") ? "hiddenItemEye" : "hiddenItemLock");
        line->addWidget(icon);
        auto* text = new QLabel(item, this);
        text->setObjectName(QString("hiddenItem-%1").arg(row++));
        text->setTextFormat(Qt::PlainText);
        setLookStyleSheet(text, "color:@ink;");
        line->addWidget(text, 1);
        column->addLayout(line);
    }
    setMinimumWidth(220 + 2 * kShadow + kArrow);
    drawIcons();
    // The bubble and its symbols follow the desktop's light or dark setting live.
    connect(&DesktopAppearance::instance(), &DesktopAppearance::darkChanged, this, [this] {
        drawIcons();
        update();
    });
}

void HiddenAreasPopover::drawIcons()
{
    for (auto* icon : findChildren<QLabel*>()) {
        if (icon->objectName() == "hiddenItemEye" || icon->objectName() == "hiddenItemLock")
            icon->setPixmap(hiddenAreaIcon(icon->objectName() == "hiddenItemLock"));
    }
}

QRectF HiddenAreasPopover::bubbleRect() const
{
    return QRectF(rect()).adjusted(kShadow, kShadow, -kShadow - kArrow, -kShadow);
}

void HiddenAreasPopover::open()
{
    adjustSize();
    if (badge_) {
        // Beside the badge, to its leading side, the arrow on its leading edge.
        const QPoint anchor = badge_->mapToGlobal(QPoint(0, badge_->height() / 2));
        QPoint at(anchor.x() - width() + kShadow, anchor.y() - height() / 2);
        if (const QScreen* screen = badge_->screen()) {
            const QRect room = screen->availableGeometry();
            at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() - height())));
            at.setX(std::max(at.x(), room.left()));
        }
        move(at);
    }
    show();
}

void HiddenAreasPopover::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bubble = bubbleRect();
    // The arrow points at the badge's middle, at the bubble's trailing side,
    // unless the bubble had to move to stay on screen.
    double arrowY = bubble.center().y();
    if (badge_)
        arrowY = std::clamp(double(mapFromGlobal(badge_->mapToGlobal(QPoint(0, badge_->height() / 2))).y()),
                            bubble.top() + kRadius + kArrow, bubble.bottom() - kRadius - kArrow);
    QPainterPath shape;
    shape.addRoundedRect(bubble, kRadius, kRadius);
    QPainterPath arrow;
    arrow.moveTo(bubble.right() - 1, arrowY - kArrow);
    arrow.lineTo(bubble.right() + kArrow, arrowY);
    arrow.lineTo(bubble.right() - 1, arrowY + kArrow);
    arrow.closeSubpath();
    shape = shape.united(arrow);
    for (int i = kShadow; i > 0; i -= 2) {
        QPainterPath blur;
        blur.addRoundedRect(bubble.translated(0, 2).adjusted(-i / 2.0, -i / 2.0, i / 2.0, i / 2.0), kRadius + i / 2.0,
                            kRadius + i / 2.0);
        painter.fillPath(blur, QColor(0, 0, 0, 6));
    }
    const bool dark = isDarkAppearance(QApplication::palette());
    painter.fillPath(shape, Palette::inspector().current());
    painter.setPen(QPen(dark ? QColor(255, 255, 255, 46) : QColor(0, 0, 0, 40), 1));
    painter.drawPath(shape);
}

void HiddenAreasPopover::mousePressEvent(QMouseEvent* event)
{
    // A press outside closes the list; on the badge it only closes it, so
    // the badge's own click does not open it again.
    if (!rect().contains(event->position().toPoint())) {
        if (badge_ && badge_->rect().contains(badge_->mapFromGlobal(event->globalPosition().toPoint())))
            setAttribute(Qt::WA_NoMouseReplay);
        close();
        return;
    }
    QWidget::mousePressEvent(event);
}

void HiddenAreasPopover::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void HiddenAreasPopover::closeEvent(QCloseEvent* event)
{
    emit closed();
    QWidget::closeEvent(event);
}

} // namespace quorva
