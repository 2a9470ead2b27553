#include "pins/Toast.h"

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

const char* glyph(const std::string& symbol)
{
    if (symbol == "pin.fill")
        return "📌";
    if (symbol == "checkmark.circle")
        return "✓";
    if (symbol == "arrow.down.circle.fill")
        return "⬇";
    return "•";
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
    auto* label = new QLabel(toast);
    label->setTextFormat(Qt::PlainText);
    label->setText(QString::fromUtf8(glyph(symbol)) + "  " + QString::fromStdString(title));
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
