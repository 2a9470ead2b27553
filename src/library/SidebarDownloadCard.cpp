#include "library/SidebarDownloadCard.h"

#include "library/LibraryHost.h"
#include "library/LibraryLook.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace quorva {

SidebarDownloadCard::SidebarDownloadCard(LibraryHost& host, QWidget* parent) : QFrame(parent), host_(host)
{
    setObjectName("downloadCard");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    auto* heading = new QHBoxLayout;
    title_ = new QLabel(this);
    title_->setTextFormat(Qt::PlainText);
    QFont bold = font();
    bold.setWeight(QFont::DemiBold);
    title_->setFont(bold);
    percent_ = new QLabel(this);
    percent_->setObjectName("downloadPercent");
    heading->addWidget(title_);
    heading->addStretch(1);
    heading->addWidget(percent_);
    column->addLayout(heading);
    bar_ = new QProgressBar(this);
    bar_->setRange(0, 1000);
    bar_->setTextVisible(false);
    bar_->setFixedHeight(6);
    column->addWidget(bar_);
    note_ = new QLabel(this);
    note_->setTextFormat(Qt::PlainText);
    note_->setObjectName("downloadNote");
    note_->setWordWrap(true);
    QFont small = font();
    small.setPixelSize(11);
    note_->setFont(small);
    column->addWidget(note_);
    retry_ = new QPushButton("Try again", this);
    retry_->setObjectName("retryDownload");
    QuorvaButtonStyle{QuorvaButtonStyle::Variant::secondary, QuorvaButtonStyle::Size::small}.apply(*retry_);
    connect(retry_, &QPushButton::clicked, this, [this] {
        // One download at a time: a click while one runs starts nothing.
        if (mayRetryDownload(host_.downloadStatus()))
            host_.retryDownload();
        refresh();
    });
    auto* retryRow = new QHBoxLayout;
    retryRow->addWidget(retry_);
    retryRow->addStretch(1);
    column->addLayout(retryRow);
    // The download moves, fails, ends or waits for the network on its own:
    // the card reads the models' state again every second (a quick read of
    // the stores, never a wait).
    auto* watch = new QTimer(this);
    watch->setInterval(kWatchMs);
    connect(watch, &QTimer::timeout, this, &SidebarDownloadCard::refresh);
    watch->start();
    refresh();
}

void SidebarDownloadCard::refresh()
{
    const auto status = host_.downloadStatus();
    const auto card = DownloadCardState::make(status);
    if (isHidden() == card.has_value())
        setVisible(card.has_value());
    if (!card)
        return;
    title_->setText(QString::fromStdString(card->title));
    percent_->setText(QString::fromStdString(card->percent));
    setLookColor(percent_, QPalette::WindowText, Palette::inkSecondary());
    setLookColor(note_, QPalette::WindowText, Palette::inkSecondary());
    bar_->setValue(int(card->bar * 1000));
    setLookColor(bar_, QPalette::Highlight, card->failed ? Palette::danger() : Palette::accent());
    note_->setText(QString::fromStdString(card->note));
    note_->setVisible(!card->note.empty());
    retry_->setVisible(card->offersRetry);
    retry_->setEnabled(mayRetryDownload(status));
}

void SidebarDownloadCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    library::fillRounded(p, QRectF(rect()), 10, Palette::surface().current());
    library::strokeRounded(p, QRectF(rect()), 10, QColor(0, 0, 0, 26), 0.5);
}

} // namespace quorva
