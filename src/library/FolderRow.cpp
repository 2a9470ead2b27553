#include "library/FolderRow.h"

#include "library/GuideDragItem.h"
#include "library/LibraryLook.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>

namespace quorva {

void paintSidebarRowHighlight(QPainter& p, const QRectF& rect, bool isCurrent, bool pressed, bool hovering)
{
    QColor fill = library::rowHighlight().current();
    if (!isCurrent && !pressed) {
        if (!hovering)
            return;
        fill.setAlphaF(0.6);
    }
    library::fillRounded(p, rect, 8, fill);
}

FolderRow::FolderRow(QString name, QString symbol, QWidget* parent) : QAbstractButton(parent), symbol_(std::move(symbol))
{
    setText(name);
    setAccessibleName(name);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(34);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void FolderRow::setCount(std::optional<long long> count)
{
    if (count_ != count) {
        count_ = count;
        update();
    }
}

void FolderRow::setCurrent(bool current)
{
    if (current_ != current) {
        current_ = current;
        setAccessibleDescription(current ? "selected" : "");
        update();
    }
}

void FolderRow::setMuted(bool muted)
{
    muted_ = muted;
    update();
}

void FolderRow::acceptGuides(std::function<std::set<Uuid>()> library, std::function<void(std::vector<Uuid>)> drop)
{
    library_ = std::move(library);
    drop_ = std::move(drop);
    setAcceptDrops(true);
}

QSize FolderRow::sizeHint() const
{
    return QSize(200, 34);
}

void FolderRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintSidebarRowHighlight(p, QRectF(rect()), current_, isDown(), hovering_);
    const double ratio = devicePixelRatioF();
    const int glyph = muted_ ? 13 : 15;
    const QColor symbolColor = muted_ ? Palette::inkSecondary().current() : Palette::accent().current();
    p.drawPixmap(QPointF(10 + (18 - glyph) / 2.0, (height() - glyph) / 2.0), library::symbolPixmap(symbol_, symbolColor, glyph, ratio));
    QFont f = font();
    f.setPixelSize(14);
    f.setWeight(current_ ? QFont::DemiBold : QFont::Normal);
    QString countText;
    QFont countFont = font();
    countFont.setPixelSize(12);
    if (count_ && *count_ >= 1)
        countText = QString::number(*count_);
    const int countWidth = countText.isEmpty() ? 0 : QFontMetrics(countFont).horizontalAdvance(countText) + 4;
    const QRect nameRect(10 + 18 + 11, 0, width() - 10 - 18 - 11 - 10 - countWidth - 4, height());
    p.setFont(f);
    p.setPen(muted_ ? Palette::inkSecondary().current() : Palette::ink().current());
    p.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(f).elidedText(text(), Qt::ElideRight, nameRect.width()));
    if (!countText.isEmpty()) {
        p.setFont(countFont);
        p.setPen(Palette::inkSecondary().current());
        p.drawText(QRect(0, 0, width() - 10, height()), Qt::AlignRight | Qt::AlignVCenter, countText);
    }
}

void FolderRow::enterEvent(QEnterEvent* event)
{
    hovering_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void FolderRow::leaveEvent(QEvent* event)
{
    hovering_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void FolderRow::dragEnterEvent(QDragEnterEvent* event)
{
    if (drop_ && event->mimeData()->hasFormat(kGuideDragType))
        event->acceptProposedAction();
    else
        event->ignore();
}

void FolderRow::dragMoveEvent(QDragMoveEvent* event)
{
    if (drop_ && event->mimeData()->hasFormat(kGuideDragType))
        event->acceptProposedAction();
    else
        event->ignore();
}

void FolderRow::dropEvent(QDropEvent* event)
{
    if (!drop_) {
        event->ignore();
        return;
    }
    const auto ids = decodeGuideDrag(*event->mimeData(), library_ ? library_() : std::set<Uuid>{});
    if (ids.empty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    drop_(ids);
}

} // namespace quorva
