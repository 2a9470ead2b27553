#include "editor/FrameDialog.h"

#include "look/SharedLook.h"

#include "document/GuideDocument.h"
#include "editor/FrameChoice.h"
#include "editor/FrameTile.h"
#include "editor/LoadedRecording.h"
#include "editor/StepEdits.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace quorva {

namespace {

// One frame: its thumbnail with the selection ring and check badge, then its time and marks.
class FrameCell : public FrameTile {
public:
    FrameCell(std::int64_t index, QWidget* parent)
        : FrameTile(index, QString("frameCell-%1").arg(index), QSize(164, 124), parent)
    {
    }
    void setMarks(bool selected, const QString& label)
    {
        selected_ = selected;
        label_ = label;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(3, 3, width() - 6, (width() - 6) / 1.6);
        paintPicture(painter, box);
        if (selected_) {
            painter.setPen(QPen(QColor(0, 117, 222), 2));
            painter.drawRoundedRect(QRectF(1, 1, width() - 2, box.height() + 4), 9, 9);
            const QRectF badge(width() - 8 - 20, 8, 20, 20);
            painter.setBrush(QColor(0, 117, 222));
            painter.setPen(QPen(Qt::white, 2));
            painter.drawEllipse(badge.adjusted(1, 1, -1, -1));
            painter.drawText(badge, Qt::AlignCenter, QString::fromUtf8("\u2713"));
        }
        QFont font = painter.font();
        font.setPixelSize(11);
        font.setBold(selected_);
        painter.setFont(font);
        painter.setPen(selected_ ? QColor(0, 98, 184) : Palette::inkSecondary().current());
        painter.drawText(QRectF(0, box.bottom() + 6, width(), 18), Qt::AlignHCenter | Qt::AlignTop, label_);
    }

private:
    bool selected_ = false;
    QString label_;
};

} // namespace

FrameDialog::FrameDialog(GuideDocument* document, QUndoStack* undoStack, const Uuid& stepID, QWidget* parent)
    : QDialog(parent), document_(document), undoStack_(undoStack), stepID_(stepID)
{
    setObjectName("frameDialog");
    setWindowTitle("Choose a frame");
    resize(760, 560);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(22, 18, 22, 12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = new QLabel(this);
    title_->setTextFormat(Qt::PlainText);
    setLookStyleSheet(title_, "font-size:17px;font-weight:700;");
    subtitle_ = new QLabel(this);
    subtitle_->setTextFormat(Qt::PlainText);
    setLookStyleSheet(subtitle_, "font-size:12.5px;color:@inkSecondary;");
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    header->addLayout(texts, 1);
    auto* close = new QToolButton(this);
    close->setText(QString::fromUtf8("\u2715"));
    close->setAccessibleName("Close");
    close->setAutoRaise(true);
    close->setFixedSize(28, 28);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    grid_ = new QWidget(scroll);
    cells_ = new QGridLayout(grid_);
    cells_->setContentsMargins(22, 6, 22, 6);
    cells_->setSpacing(14);
    scroll->setWidget(grid_);
    column->addWidget(scroll, 1);
    column->addSpacing(10);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    setLookStyleSheet(line, "color:@#E2E2E6/#48484E;");
    column->addWidget(line);
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(18, 14, 18, 14);
    footer->setSpacing(8);
    auto* note = new QLabel("Highlights stay where they are when you change frames.", this);
    setLookStyleSheet(note, "color:@inkSecondary;");
    footer->addWidget(note);
    footer->addStretch(1);
    auto* cancel = new QPushButton("Cancel", this);
    auto* use = new QPushButton("Use this frame", this);
    use->setObjectName("useThisFrame");
    use->setDefault(true);
    use->setAutoDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(use, &QPushButton::clicked, this, &FrameDialog::useThisFrame);
    footer->addWidget(cancel);
    footer->addWidget(use);
    column->addLayout(footer);

    if (document_) {
        // The offered frames are laid out once; their marks follow the guide.
        std::vector<FrameTile*> cells;
        for (const auto index : document_->framesAround(stepID_)) {
            auto* cell = new FrameCell(index, grid_);
            connect(cell, &QToolButton::clicked, this, [this, index] { pick(index); });
            cells.push_back(cell);
        }
        layOutFourAcross(*cells_, cells);
        loadTilePictures(*document_, cells);
        connect(document_, &GuideDocument::guideChanged, this, &FrameDialog::refresh);
    }
    refresh();
}

void FrameDialog::pick(std::int64_t index)
{
    picked_ = index;
    refresh();
}

void FrameDialog::useThisFrame()
{
    if (document_)
        stepedit::chooseFrame(*document_, undoStack_, stepID_, picked_);
    accept();
}

void FrameDialog::refresh()
{
    if (!document_)
        return;
    const auto index = document_->stepIndex(stepID_);
    const Step* step = index ? &document_->guide().steps[*index] : nullptr;
    title_->setText(QString("Choose a frame for step %1").arg(index ? int(*index) + 1 : 1));
    subtitle_->setText(QString("Frames from the recording around %1. Pick the one that shows the step best.")
                           .arg(minutesSeconds(step ? std::max(step->time, 0.0) : 0.0)));
    std::vector<std::int64_t> offered;
    for (auto* cell : grid_->findChildren<FrameTile*>())
        offered.push_back(cell->frameIndex());
    std::sort(offered.begin(), offered.end());
    const auto click = clickFrame(document_->manifest(), offered, step ? step->time : 0.0);
    std::optional<std::int64_t> selected = picked_;
    if (!selected && step)
        selected = step->frameIndex;
    for (auto* tile : grid_->findChildren<FrameTile*>()) {
        auto* cell = static_cast<FrameCell*>(tile);
        const std::int64_t i = cell->frameIndex();
        const bool isSelected = selected.has_value() && *selected == i;
        QString label = frameSecondsLabel(frameTime(document_->manifest(), i));
        if (click.has_value() && *click == i)
            label += QString::fromUtf8(" \u00B7 Click");
        if (step && step->frameIndex == i && !isSelected)
            label += QString::fromUtf8(" \u00B7 Current");
        cell->setMarks(isSelected, label);
        cell->setAccessibleName(label + (isSelected ? ", selected" : ""));
    }
}

} // namespace quorva
