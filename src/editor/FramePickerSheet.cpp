#include "editor/FramePickerSheet.h"

#include "look/SharedLook.h"

#include "document/GuideDocument.h"
#include "editor/FrameChoice.h"
#include "editor/FrameTile.h"
#include "editor/LoadedRecording.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace quorva {

namespace {

class PickerCell : public FrameTile {
public:
    PickerCell(std::int64_t index, QWidget* parent)
        : FrameTile(index, QString("pickerCell-%1").arg(index), QSize(180, 150), parent)
    {
    }
    void setMarks(const QString& time, std::optional<int> order, const QString& caption, bool used)
    {
        time_ = time;
        order_ = order;
        caption_ = caption;
        used_ = used;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool selected = order_.has_value();
        QPainterPath card;
        card.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
        painter.fillPath(card, selected ? QColor(0, 117, 222, 18) : Palette::surface().current());
        painter.setPen(selected ? QPen(QColor(0, 117, 222), 2) : QPen(Palette::hairline().current(), 1));
        painter.drawPath(card);
        const QRectF box(6, 6, width() - 12, (width() - 12) / 1.6);
        painter.setOpacity(used_ ? 0.5 : 1.0);
        paintPicture(painter, box);
        painter.setOpacity(1.0);
        QFont bold = painter.font();
        bold.setPixelSize(11);
        bold.setBold(true);
        painter.setFont(bold);
        const QRectF badge(box.left() + 6, box.bottom() - 6 - 18, QFontMetricsF(bold).horizontalAdvance(time_) + 12, 18);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 191));
        painter.drawRoundedRect(badge, 5, 5);
        painter.setPen(Qt::white);
        painter.drawText(badge, Qt::AlignCenter, time_);
        if (order_) {
            const QRectF circle(box.right() - 6 - 24, box.top() + 6, 24, 24);
            painter.setBrush(QColor(0, 117, 222));
            painter.setPen(QPen(Qt::white, 2));
            painter.drawEllipse(circle.adjusted(1, 1, -1, -1));
            painter.drawText(circle, Qt::AlignCenter, QString::number(*order_ + 1));
        }
        QFont plain = painter.font();
        plain.setBold(false);
        plain.setPixelSize(12);
        painter.setFont(plain);
        painter.setPen(selected ? QColor(0, 117, 222) : Palette::inkSecondary().current());
        painter.drawText(QRectF(8, box.bottom() + 6, width() - 16, 20), Qt::AlignLeft | Qt::AlignVCenter, caption_);
    }

private:
    QString time_;
    std::optional<int> order_;
    QString caption_;
    bool used_ = false;
};

} // namespace

FramePickerSheet::FramePickerSheet(GuideDocument* document, QUndoStack* undoStack, QWidget* parent)
    : QDialog(parent), document_(document), undoStack_(undoStack)
{
    setObjectName("framePickerSheet");
    setWindowTitle("Add from recorded frames");
    resize(820, 680);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(24, 24, 24, 24);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* title = new QLabel("Add steps from recorded frames", this);
    setLookStyleSheet(title, "font-size:17px;font-weight:700;");
    auto* subtitle = new QLabel(this);
    subtitle->setTextFormat(Qt::PlainText);
    subtitle->setWordWrap(true);
    setLookStyleSheet(subtitle, "color:@inkSecondary;");
    if (document_)
        subtitle->setText(QString::fromUtf8("\u201C%1\u201D \u00B7 %2 recording. Pick the moments you want. Each one "
                                            "becomes a step, placed in recording order.")
                              .arg(QString::fromStdString(document_->guide().title),
                                   minutesSeconds(document_->manifest().duration)));
    texts->addWidget(title);
    texts->addWidget(subtitle);
    header->addLayout(texts, 1);
    auto* close = new QToolButton(this);
    close->setText(QString::fromUtf8("\u2715"));
    close->setAccessibleName("Close");
    close->setAutoRaise(true);
    close->setFixedSize(32, 32);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    grid_ = new QWidget(scroll);
    auto* cells = new QGridLayout(grid_);
    cells->setContentsMargins(24, 0, 24, 20);
    cells->setSpacing(14);
    scroll->setWidget(grid_);
    column->addWidget(scroll, 1);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    setLookStyleSheet(line, "color:@#E2E2E6/#48484E;");
    column->addWidget(line);
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(24, 16, 24, 16);
    footer->setSpacing(10);
    status_ = new QLabel(this);
    status_->setObjectName("pickerStatus");
    setLookStyleSheet(status_, "color:@inkSecondary;");
    footer->addWidget(status_);
    footer->addStretch(1);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    add_ = new QPushButton(this);
    add_->setObjectName("addFramesButton");
    add_->setDefault(true);
    connect(add_, &QPushButton::clicked, this, &FramePickerSheet::add);
    footer->addWidget(cancel);
    footer->addWidget(add_);
    column->addLayout(footer);

    if (document_) {
        std::vector<FrameTile*> tiles;
        for (const auto& frame : document_->manifest().frames) {
            auto* cell = new PickerCell(frame.index, grid_);
            const std::int64_t index = frame.index;
            connect(cell, &QToolButton::clicked, this, [this, index] { toggle(index); });
            tiles.push_back(cell);
        }
        layOutFourAcross(*cells, tiles);
        loadTilePictures(*document_, tiles);
        connect(document_, &GuideDocument::guideChanged, this, &FramePickerSheet::refresh);
    }
    refresh();
}

void FramePickerSheet::toggle(std::int64_t index)
{
    togglePicked(picked_, index);
    refresh();
}

void FramePickerSheet::add()
{
    if (picked_.empty())
        return;
    if (document_)
        addPickedFrames(*document_, undoStack_, picked_);
    accept();
}

void FramePickerSheet::refresh()
{
    if (!document_)
        return;
    const auto numbers = stepNumbersByFrame(document_->guide());
    // A frame that became a step meanwhile is no longer picked.
    std::erase_if(picked_, [&](std::int64_t i) { return numbers.contains(i); });
    for (auto* tile : grid_->findChildren<FrameTile*>()) {
        auto* cell = static_cast<PickerCell*>(tile);
        const std::int64_t i = cell->frameIndex();
        const auto used = numbers.find(i);
        const auto order = pickedOrder(document_->manifest(), picked_, i);
        const QString caption = used != numbers.end() ? QString("Already step %1").arg(used->second)
                                : order            ? QStringLiteral("Will be added")
                                                   : QStringLiteral("Not in guide");
        const QString time = minutesSeconds(frameTime(document_->manifest(), i));
        cell->setMarks(time, order, caption, used != numbers.end());
        cell->setEnabled(used == numbers.end());
        cell->setAccessibleName("Frame at " + time + (order ? ", selected" : ""));
    }
    status_->setText(pickerStatus(picked_.size()));
    add_->setText(pickerAddTitle(picked_.size()));
    add_->setEnabled(!picked_.empty());
}

} // namespace quorva
