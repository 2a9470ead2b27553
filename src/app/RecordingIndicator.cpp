#include "app/RecordingIndicator.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace quorva {

std::string libraryWindowTitle(const std::optional<std::string>& elapsed)
{
    if (!elapsed)
        return "Quorva";
    return "\u25CF Recording " + *elapsed + " \u2014 Quorva";
}

RecordingIndicator::RecordingIndicator(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName("recordingIndicator");
    setWindowTitle("Quorva recording");
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    QPalette look = palette();
    look.setColor(QPalette::Window, QColor(32, 32, 36));
    look.setColor(QPalette::WindowText, Qt::white);
    setPalette(look);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 8, 6);
    row->setSpacing(10);
    label_ = new QLabel(this);
    label_->setObjectName("recordingIndicatorText");
    label_->setTextFormat(Qt::PlainText);
    QFont bold = label_->font();
    bold.setWeight(QFont::DemiBold);
    label_->setFont(bold);
    stop_ = new QPushButton("Stop", this);
    stop_->setObjectName("recordingIndicatorStop");
    stop_->setFocusPolicy(Qt::NoFocus);
    row->addWidget(label_);
    row->addWidget(stop_);
    connect(stop_, &QPushButton::clicked, this, &RecordingIndicator::stopRequested);
}

void RecordingIndicator::setElapsed(const std::optional<std::string>& elapsed)
{
    if (!elapsed) {
        hide();
        return;
    }
    // The dot in red, the rest in the label's colour.
    label_->setText(QString::fromStdString("\u25CF  Recording " + *elapsed));
    adjustSize();
    if (!isVisible()) {
        place();
        show();
    }
}

QString RecordingIndicator::text() const
{
    return label_->text();
}

void RecordingIndicator::place()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    adjustSize();
    // Room for a longer time ("61:11") without moving.
    resize(std::max(width(), 220), height());
    move(area.right() - width() - 12, area.top() + 12);
}

} // namespace quorva
