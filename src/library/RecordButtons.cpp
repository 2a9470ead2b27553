#include "library/RecordButtons.h"

#include "library/LibraryHost.h"
#include "library/LibraryLook.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quorva {

RecordButtonBase::RecordButtonBase(LibraryHost& host, bool sidebar, QWidget* parent)
    : QAbstractButton(parent), host_(host), sidebar_(sidebar)
{
    setObjectName(sidebar ? "sidebarRecordButton" : "recordButton");
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(sidebar ? 38 : 30);
    setSizePolicy(sidebar ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] { host_.toggleRecording(); });
    refresh();
}

void RecordButtonBase::refresh()
{
    state_ = RecordButtonState::make(host_.phase(), host_.isWorking(), host_.isBusy(), host_.screenRecordingGranted(),
                                     host_.shortcut(), host_.elapsedText());
    setEnabled(state_.enabled);
    setToolTip(QString::fromStdString(state_.help));
    using L = RecordButtonState::Label;
    setAccessibleName(state_.label == L::recording ? "Stop" : state_.label == L::working ? "Processing…" : "New recording");
    updateGeometry();
    update();
}

QSize RecordButtonBase::sizeHint() const
{
    if (sidebar_)
        return QSize(160, 38);
    // The toolbar button is as wide as "New recording" and its shortcut
    // ("Ctrl+Alt+Super+R") with the dot and margins: nothing is cut.
    QFont f = font();
    f.setPixelSize(13);
    f.setWeight(QFont::DemiBold);
    QFont small = font();
    small.setPixelSize(12);
    small.setWeight(QFont::Medium);
    const QString shortcut = QString::fromStdString(shortcutDisplayText(host_.shortcut()));
    const double width = 6 + 16 + 8 + QFontMetricsF(f).horizontalAdvance("New recording") + 8
                         + QFontMetricsF(small).horizontalAdvance(shortcut) + 12;
    return QSize(std::max(200, int(std::ceil(width))), 30);
}

void RecordButtonBase::paintEvent(QPaintEvent*)
{
    using L = RecordButtonState::Label;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (sidebar_ && !isEnabled())
        p.setOpacity(0.5);
    const QColor red = Palette::record().current();
    const QRectF box(rect());
    if (sidebar_) {
        library::fillRounded(p, box, 9, Palette::surface().current());
        library::strokeRounded(p, box, 9, QColor(0, 0, 0, 31), 0.5);
    } else if (isDown() || underMouse()) {
        library::fillRounded(p, box, 7, Palette::hover().current());
    }
    const double pad = sidebar_ ? 12 : 6;
    const double cy = box.center().y();
    double x = pad;
    QFont f = font();
    f.setPixelSize(sidebar_ ? 14 : 13);
    f.setWeight(QFont::DemiBold);
    QFont small = font();
    small.setPixelSize(sidebar_ ? 11 : 12);
    small.setWeight(QFont::Medium);
    QString text, trailing;
    QColor trailingColor = Palette::inkSecondary().current();
    switch (state_.label) {
    case L::ready:
        if (sidebar_) {
            p.setPen(QPen(red, 1.75));
            p.drawEllipse(QPointF(x + 8, cy), 8 - 0.875, 8 - 0.875);
            p.setPen(Qt::NoPen);
            p.setBrush(red);
            p.drawEllipse(QPointF(x + 8, cy), 4, 4);
        } else {
            QColor halo = red;
            halo.setAlphaF(0.18);
            p.setPen(QPen(halo, 3));
            p.drawEllipse(QPointF(x + 8, cy), 7.5, 7.5);
            p.setPen(Qt::NoPen);
            p.setBrush(red);
            p.drawEllipse(QPointF(x + 8, cy), 6, 6);
        }
        text = "New recording";
        trailing = QString::fromStdString(shortcutDisplayText(host_.shortcut()));
        break;
    case L::working: {
        p.setPen(QPen(Palette::inkSecondary().current(), 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(QRectF(x + 2, cy - 6, 12, 12), 90 * 16, -270 * 16);
        text = "Processing…";
        break;
    }
    case L::recording:
        p.setPen(Qt::NoPen);
        library::fillRounded(p, QRectF(x + 3, cy - 5, 10, 10), 2, red);
        text = "Stop";
        trailing = QString::fromStdString(state_.elapsed.value_or(""));
        trailingColor = red;
        break;
    }
    x += 16 + (sidebar_ ? 10 : 8);
    p.setFont(f);
    p.setPen(Palette::ink().current());
    const QFontMetricsF fm(f);
    p.drawText(QRectF(x, 0, fm.horizontalAdvance(text) + 2, box.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
    if (!trailing.isEmpty()) {
        p.setFont(small);
        p.setPen(trailingColor);
        // In the sidebar the shortcut or the time stands at the trailing edge
        // when there is room for it (the help text names the shortcut too).
        const double room = box.width() - pad - (x + fm.horizontalAdvance(text) + 8);
        if (!sidebar_)
            p.drawText(QRectF(x + fm.horizontalAdvance(text) + 8, 0, 200, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       trailing);
        else if (QFontMetricsF(small).horizontalAdvance(trailing) <= room)
            p.drawText(box.adjusted(0, 0, -pad, 0), Qt::AlignRight | Qt::AlignVCenter, trailing);
    }
}

} // namespace quorva
