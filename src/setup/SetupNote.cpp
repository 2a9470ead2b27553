#include "setup/SetupNote.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace quorva {

SetupNote::SetupNote(const QString& symbol, const QString& lead, const QString& text, QColor tint, QColor fill,
                     QWidget* parent)
    : QWidget(parent), tint_(std::move(tint)), fill_(std::move(fill))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(10);
    auto* icon = new QLabel(symbol, this);
    icon->setObjectName("noteSymbol");
    QFont iconFont = icon->font();
    iconFont.setWeight(QFont::DemiBold);
    icon->setFont(iconFont);
    auto* words = new QLabel(this);
    words->setObjectName("noteText");
    words->setWordWrap(true);
    words->setTextFormat(Qt::RichText);
    words->setText(QString("<b>%1</b> %2").arg(lead.toHtmlEscaped(), text.toHtmlEscaped()));
    QFont wordsFont = words->font();
    wordsFont.setPixelSize(13);
    words->setFont(wordsFont);
    for (QLabel* label : {icon, words})
        label->setStyleSheet(QString("color: %1; background: transparent;").arg(tint_.name()));
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(words, 1);
}

void SetupNote::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor border = tint_;
    border.setAlphaF(0.25f);
    p.setPen(QPen(border, 1));
    p.setBrush(fill_);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

} // namespace quorva
