#include "pins/SelectionOverlay.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>

namespace quorva {

namespace {

const QColor kAccent(0x2f, 0x6f, 0xeb);
constexpr int kOutline = 3;

} // namespace

SelectionOverlayWindow::SelectionOverlayWindow(QRect screenGeometry)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint
                           | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus | Qt::Tool),
      screen_(screenGeometry)
{
    setObjectName("pinSelectionOverlay");
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(screen_);
}

QRect SelectionOverlayWindow::bannerRect() const
{
    QFont font = this->font();
    font.setBold(true);
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(QString::fromStdString(model_.message)) + 40;
    const int height = metrics.height() + 20;
    return QRect((screen_.width() - width) / 2, 24, width, height);
}

QRect SelectionOverlayWindow::localHighlight() const
{
    if (!model_.highlight)
        return {};
    return model_.highlight->translated(-screen_.topLeft());
}

QRect SelectionOverlayWindow::labelRect() const
{
    if (!model_.highlight || !model_.label)
        return {};
    const QFontMetrics metrics(font());
    const QRect h = localHighlight();
    const int width = metrics.horizontalAdvance(QString::fromStdString(*model_.label)) + 16;
    const int height = metrics.height() + 8;
    int y = h.top() - height - 4;
    if (y < 0)
        y = h.bottom() + 4;
    return QRect(h.left(), y, width, height);
}

void SelectionOverlayWindow::reshape()
{
    // Bounding shape: the banner, the outline ring and the label only.
    QRegion shape(bannerRect());
    if (model_.highlight) {
        const QRect outer = localHighlight().adjusted(-kOutline, -kOutline, kOutline, kOutline);
        shape += QRegion(outer).subtracted(QRegion(localHighlight()));
        shape += labelRect();
    }
    setMask(shape);
}

void SelectionOverlayWindow::setModel(const PinOverlayModel& model)
{
    model_ = model;
    reshape();
    QWidget::update();
}

void SelectionOverlayWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect banner = bannerRect();
    painter.fillRect(banner, QColor(30, 30, 34));
    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    painter.setPen(Qt::white);
    painter.drawText(banner, Qt::AlignCenter, QString::fromStdString(model_.message));
    if (!model_.highlight)
        return;
    const QRect h = localHighlight();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(QRect(h.left() - kOutline, h.top() - kOutline, h.width() + 2 * kOutline, kOutline), kAccent);
    painter.fillRect(QRect(h.left() - kOutline, h.bottom() + 1, h.width() + 2 * kOutline, kOutline), kAccent);
    painter.fillRect(QRect(h.left() - kOutline, h.top(), kOutline, h.height()), kAccent);
    painter.fillRect(QRect(h.right() + 1, h.top(), kOutline, h.height()), kAccent);
    if (model_.label) {
        painter.setFont(font());
        const QRect label = labelRect();
        painter.fillRect(label, kAccent);
        painter.setPen(Qt::white);
        // Another application's text: drawn as plain text, never interpreted.
        painter.drawText(label, Qt::AlignCenter, QString::fromStdString(*model_.label));
    }
}

SelectionOverlay::~SelectionOverlay() { hide(); }

void SelectionOverlay::show(const PinOverlayModel& model)
{
    hide();
    for (QScreen* screen : QGuiApplication::screens()) {
        auto* window = new SelectionOverlayWindow(screen->geometry());
        window->setModel(model);
        window->show();
        window->raise();
        windows_.push_back(window);
    }
}

void SelectionOverlay::update(const PinOverlayModel& model)
{
    for (const auto& window : windows_)
        if (window)
            window->setModel(model);
}

void SelectionOverlay::hide()
{
    for (const auto& window : windows_)
        if (window)
        {
            window->hide();
            window->deleteLater();
        }
    windows_.clear();
}

} // namespace quorva
