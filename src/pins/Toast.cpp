#include "pins/Toast.h"

#include "look/SymbolDrawing.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTimer>

namespace quorva {

namespace {

QPointer<QWidget>& current()
{
    static QPointer<QWidget> toast;
    return toast;
}

} // namespace

QWidget* currentToast() { return current().data(); }

void showToast(const std::string& title, const std::string& symbol)
{
    if (auto& old = current(); old) {
        old->hide();
        old->deleteLater();
    }
    auto* toast = new QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                                           | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
    toast->setObjectName("toast");
    toast->setAttribute(Qt::WA_ShowWithoutActivating);
    toast->setStyleSheet("QWidget#toast { background: #2b2b30; border: 1px solid rgba(255,255,255,26);"
                         " border-radius: 16px; } QLabel { color: white; }");
    auto* layout = new QHBoxLayout(toast);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(8);
    // Drawn rather than taken from a font: no emoji font is needed.
    auto* icon = new QLabel(toast);
    icon->setPixmap(look::symbolPixmap(QString::fromStdString(symbol), Qt::white, 14, toast->devicePixelRatioF()));
    layout->addWidget(icon);
    auto* label = new QLabel(toast);
    label->setTextFormat(Qt::PlainText);
    label->setText(QString::fromStdString(title));
    QFont font = label->font();
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    layout->addWidget(label);
    toast->adjustSize();
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    toast->move(area.center().x() - toast->width() / 2, area.top() + 24);
    toast->show();
    current() = toast;
    QPointer<QWidget> self(toast);
    QTimer::singleShot(1800, toast, [self] {
        if (self && current() == self) {
            self->hide();
            self->deleteLater();
            current() = nullptr;
        }
    });
}

} // namespace quorva
