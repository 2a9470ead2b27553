#include "editor/StepsRail.h"

#include "look/SharedLook.h"

#include "document/GuideDocument.h"
#include "editor/StepPictureView.h"

#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>

namespace quorva {

// One step's row. Rows are kept and refilled as the guide changes, so the
// row that holds a drag's pointer grab stays alive while the steps move.
class RailRow : public QWidget {
public:
    RailRow(StepsRail* rail, GuideDocument* document) : QWidget(rail), rail_(rail), document_(document)
    {
        setObjectName("railRow");
        setCursor(Qt::PointingHandCursor);
        setAccessibleDescription("Drag to reorder");
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 8, 8, 8);
        row->setSpacing(10);
        thumbBox_ = new QWidget(this);
        thumbBox_->setFixedSize(76, 48);
        row->addWidget(thumbBox_, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        title_ = new QLabel(this);
        title_->setTextFormat(Qt::PlainText);
        title_->setObjectName("railRowTitle");
        title_->setWordWrap(true);
        setLookStyleSheet(title_, "font-size:12.5px;font-weight:600;color:@ink;");
        detail_ = new QLabel(this);
        detail_->setTextFormat(Qt::PlainText);
        setLookStyleSheet(detail_, "font-size:11.5px;");
        time_ = new QLabel(this);
        setLookStyleSheet(time_, "font-size:11px;color:@inkTertiary;");
        texts->addWidget(title_);
        texts->addWidget(detail_);
        texts->addWidget(time_);
        row->addLayout(texts, 1);
        for (auto* child : findChildren<QWidget*>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void fill(const Step& step, int number, bool selected, bool dragged)
    {
        id = step.id;
        selected_ = selected;
        title_->setText(railRowTitle(number, step.title));
        const QString detail = railRowDetail(step.detail);
        detail_->setText(fontMetrics().elidedText(detail, Qt::ElideRight, 150));
        setLookStyleSheet(detail_, step.detail.empty() ? "font-size:11.5px;color:@inkTertiary;"
                                                   : "font-size:11.5px;color:@inkSecondary;");
        const auto seconds = std::int64_t(std::round(std::max(step.time, 0.0)));
        time_->setText(QString("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QChar('0')));
        setAccessibleName(railRowAccessibleName(number, step.title));
        if (!thumb_) {
            thumb_ = new StepPictureView(document_, step, number, 240, 5, thumbBox_);
            thumb_->setMinimumSize(1, 1);
            thumb_->setGeometry(0, 0, 76, 48);
            thumb_->setAttribute(Qt::WA_TransparentForMouseEvents);
            thumb_->show();
        } else if (!(shown_ == step) || shownNumber_ != number) {
            thumb_->setStep(step, number);
        }
        shown_ = step;
        shownNumber_ = number;
        if (dragged != dimmed_) {
            dimmed_ = dragged;
            if (dragged) {
                auto* effect = new QGraphicsOpacityEffect(this);
                effect->setOpacity(0.4);
                setGraphicsEffect(effect);
            } else {
                setGraphicsEffect(nullptr);
            }
        }
        update();
    }

    Uuid id;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        if (selected_) {
            painter.fillPath(shape, Palette::selection().current());
            painter.setPen(QPen(QColor(0, 117, 222, 89), 1));
            painter.drawPath(shape);
        }
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        pressAt_ = event->globalPosition().toPoint();
        dragging_ = false;
        rail_->rowPressed(id);
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!pressAt_)
            return;
        const QPoint at = event->globalPosition().toPoint();
        if (!dragging_ && (at - *pressAt_).manhattanLength() < QApplication::startDragDistance())
            return;
        dragging_ = true;
        rail_->rowDragged(id, at);
    }
    void mouseReleaseEvent(QMouseEvent*) override
    {
        pressAt_.reset();
        if (std::exchange(dragging_, false))
            rail_->rowReleased();
    }

private:
    StepsRail* rail_;
    GuideDocument* document_;
    QWidget* thumbBox_;
    StepPictureView* thumb_ = nullptr;
    Step shown_;
    int shownNumber_ = 0;
    QLabel* title_;
    QLabel* detail_;
    QLabel* time_;
    bool selected_ = false;
    bool dimmed_ = false;
    std::optional<QPoint> pressAt_;
    bool dragging_ = false;
};

StepsRail::StepsRail(GuideDocument* document, AnnotationToolState* tools, QUndoStack* undoStack, QWidget* addButton,
                     QWidget* parent)
    : QWidget(parent), document_(document), tools_(tools), undoStack_(undoStack)
{
    setObjectName("stepsRail");
    setAttribute(Qt::WA_StyledBackground);
    setLookStyleSheet(this, "#stepsRail{background:@#FAFAFB/#202022;}");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QVBoxLayout;
    header->setContentsMargins(10, 12, 10, 10);
    header->setSpacing(10);
    if (addButton)
        header->addWidget(addButton);
    count_ = new QLabel(this);
    count_->setObjectName("stepCount");
    setLookStyleSheet(count_, "font-size:11.5px;font-weight:600;color:@inkSecondary;margin-left:6px;");
    header->addWidget(count_);
    column->addLayout(header);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName("stepList");
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_ = new QWidget(scroll_);
    list_->setObjectName("railRows");
    setLookStyleSheet(list_, "#railRows{background:@#FAFAFB/#202022;}");
    rows_ = new QVBoxLayout(list_);
    rows_->setContentsMargins(8, 0, 8, 12);
    rows_->setSpacing(2);
    rows_->addStretch(1);
    scroll_->setWidget(list_);
    column->addWidget(scroll_, 1);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    setLookStyleSheet(line, "color:@#E2E2E6/#48484E;");
    column->addWidget(line);
    auto* footer = new QWidget(this);
    footer->setFixedHeight(34);
    auto* foot = new QHBoxLayout(footer);
    foot->setContentsMargins(12, 0, 12, 0);
    auto* hint = new QLabel("Drag to reorder", footer);
    setLookStyleSheet(hint, "color:@inkSecondary;");
    foot->addWidget(hint);
    foot->addStretch(1);
    delete_ = new QPushButton("Delete", footer);
    delete_->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    delete_->setObjectName("deleteStepButton");
    delete_->setFlat(true);
    delete_->setToolTip("Delete the selected step");
    setLookStyleSheet(delete_, "QPushButton{color:@inkSecondary;border:none;}QPushButton:disabled{color:@#B8B8BE/#5A5A60;}");
    connect(delete_, &QPushButton::clicked, this, &StepsRail::requestDelete);
    foot->addWidget(delete_);
    column->addWidget(footer);
    setFixedWidth(268);
    qApp->installEventFilter(this);
    refresh();
}

StepsRail::~StepsRail()
{
    qApp->removeEventFilter(this);
}

void StepsRail::refresh()
{
    if (!document_)
        return;
    const Guide& guide = document_->guide();
    count_->setText(QString::fromUtf8("Steps \u00B7 %1").arg(guide.steps.size()));
    while (rowWidgets_.size() > guide.steps.size()) {
        // A row that holds the pointer of a running drag is hidden, not deleted.
        RailRow* row = rowWidgets_.back();
        rowWidgets_.pop_back();
        rows_->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    while (rowWidgets_.size() < guide.steps.size()) {
        auto* row = new RailRow(this, document_);
        row->setParent(list_);
        rows_->insertWidget(int(rowWidgets_.size()), row);
        rowWidgets_.push_back(row);
    }
    const auto selected = document_->selectedStepID();
    const bool anySelected = selected && document_->stepIndex(*selected);
    for (std::size_t i = 0; i < guide.steps.size(); ++i) {
        const Step& step = guide.steps[i];
        const bool isSelected = anySelected ? step.id == *selected : i == 0;
        rowWidgets_[i]->fill(step, int(i) + 1, isSelected, drag_.dragging() == step.id);
        rowWidgets_[i]->show();
    }
    delete_->setEnabled(canDeleteStep(anySelected, guide.steps.size()));
}

void StepsRail::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A drag cut short (the rail goes away under it) still ends as one undo step.
    if (document_ && drag_.dragging())
        drag_.finish(*document_, undoStack_);
}

void StepsRail::rowPressed(const Uuid& step)
{
    if (document_)
        document_->setSelectedStepID(step);
}

RailRow* StepsRail::rowAt(QPoint globalPos) const
{
    for (auto* row : rowWidgets_)
        if (row->isVisible() && row->rect().contains(row->mapFromGlobal(globalPos)))
            return row;
    return nullptr;
}

void StepsRail::rowDragged(const Uuid& step, QPoint globalPos)
{
    if (!document_)
        return;
    if (!drag_.dragging()) {
        drag_.start(*document_, step);
        refresh();
    }
    if (RailRow* over = rowAt(globalPos))
        drag_.enter(*document_, over->id);
}

void StepsRail::rowReleased()
{
    // Released on a row or anywhere else: the moves become one undo step and
    // the dragged row is drawn as usual again.
    if (document_ && drag_.dragging())
        drag_.finish(*document_, undoStack_);
    refresh();
}

void StepsRail::requestDelete()
{
    if (!document_ || pendingDelete_)
        return;
    const auto selected = document_->selectedStepID();
    if (!selected || !canDeleteStep(document_->stepIndex(*selected).has_value(), document_->guide().steps.size()))
        return;
    pendingDelete_ = *selected;
    confirmDelete();
}

void StepsRail::confirmDelete()
{
    const Uuid id = *pendingDelete_;
    const auto index = document_ ? document_->stepIndex(id) : std::nullopt;
    const int number = index ? int(*index) + 1 : 1;
    const std::string title = index ? document_->guide().steps[*index].title : std::string();

    // Window-modal; the pending step stays set until the dialog closes, so
    // only one confirmation is ever shown.
    auto* dialog = new QDialog(window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setObjectName("deleteStepDialog");
    dialog->setWindowTitle("Delete step");
    dialog->setFixedWidth(400);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    auto* tile = new QLabel(dialog);
    tile->setPixmap(style()->standardIcon(QStyle::SP_TrashIcon).pixmap(24, 24));
    tile->setFixedSize(56, 56);
    tile->setAlignment(Qt::AlignCenter);
    setLookStyleSheet(tile, "background:@#FDEDEB/#3A2422;border-radius:14px;color:#E5372B;font-size:20px;");
    column->addWidget(tile);
    column->addSpacing(20);
    auto* heading = new QLabel(deleteDialogTitle(number), dialog);
    heading->setTextFormat(Qt::PlainText);
    setLookStyleSheet(heading, "font-size:17px;font-weight:700;color:@ink;");
    column->addWidget(heading);
    column->addSpacing(8);
    auto* message = new QLabel(deleteDialogMessage(title), dialog);
    message->setTextFormat(Qt::PlainText);
    message->setObjectName("deleteStepMessage");
    message->setWordWrap(true);
    setLookStyleSheet(message, "font-size:13.5px;color:@inkSecondary;");
    column->addWidget(message);
    column->addSpacing(24);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    auto* cancel = new QPushButton("Cancel", dialog);
    auto* confirm = new QPushButton("Delete step", dialog);
    confirm->setObjectName("confirmDeleteStep");
    confirm->setDefault(true);
    setLookStyleSheet(confirm, "QPushButton{background:#E5372B;color:white;border-radius:7px;padding:6px 14px;}");
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    connect(dialog, &QDialog::finished, this, [this, id](int result) {
        pendingDelete_.reset();
        if (result == QDialog::Accepted && document_)
            deleteStep(*document_, undoStack_, id);
    });
    dialog->open();
}

bool StepsRail::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !isVisible() || !document_ || watched != static_cast<QObject*>(window()->windowHandle()))
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    QWidget* focus = QApplication::focusWidget();
    const bool typing = qobject_cast<QLineEdit*>(focus) || (qobject_cast<QTextEdit*>(focus)
                                                            && !qobject_cast<QTextEdit*>(focus)->isReadOnly())
                        || (qobject_cast<QPlainTextEdit*>(focus) && !qobject_cast<QPlainTextEdit*>(focus)->isReadOnly());
    const auto selected = document_->selectedStepID();
    DeleteKeyContext context;
    context.key = key->key();
    context.modifiers = key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    context.autoRepeat = key->isAutoRepeat();
    context.inEditorWindow = QApplication::activeWindow() == window();
    context.dialogOpen = QApplication::activeModalWidget() != nullptr;
    context.typing = typing;
    context.drawingSelected = tools_ && tools_->selection().has_value();
    context.deletePending = pendingDelete_.has_value();
    context.hasSelectedStep = selected && document_->stepIndex(*selected);
    context.stepCount = document_->guide().steps.size();
    if (!deleteKeyRequestsDelete(context))
        return QWidget::eventFilter(watched, event);
    requestDelete();
    return true;
}

} // namespace quorva
