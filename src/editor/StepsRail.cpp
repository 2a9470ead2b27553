#include "editor/StepsRail.h"

#include "look/MotionTween.h"
#include "look/SharedLook.h"

#include "document/GuideDocument.h"
#include "editor/StepPictureView.h"

#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QResizeEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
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

#include <algorithm>
#include <cmath>

namespace quorva {

// One step's row. A row stays with its step while the guide changes, so the
// row that holds a drag's pointer grab stays alive while the steps move, and
// a row whose step changes place slides there (0.18 s, eased in and out)
// while the other rows move aside.
class RailRow : public QWidget {
public:
    RailRow(StepsRail* rail, GuideDocument* document)
        : QWidget(rail), rail_(rail), document_(document), slide_(180, QEasingCurve::InOutQuad, 0, this)
    {
        setObjectName("railRow");
        setAcceptDrops(true);
        QObject::connect(&slide_, &MotionTween::valueChanged, this, [this](double top) {
            move(x(), int(std::lround(top)));
        });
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

    // Places the row at `top` of the list: sliding from where it is when
    // `slide`, else at once.
    void place(int left, int top, int width, int height, bool slide)
    {
        const bool glide = slide && placed_ && int(std::lround(slide_.target())) != top;
        placed_ = true;
        if (glide) {
            resize(width, height);
            move(left, y());
            slide_.glideTo(top);
        } else {
            slide_.jumpTo(top);
            setGeometry(left, top, width, height);
        }
    }
    // Where the row stands once it has slid.
    int restingTop() const { return int(std::lround(slide_.target())); }
    bool isSliding() const { return slide_.isGliding(); }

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
    // Text dragged here from elsewhere (another window or program): taken,
    // and it changes nothing. Taken as a copy, so that the program it came
    // from keeps its text.
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        if (!event->mimeData()->hasText())
            return event->ignore();
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
    void dragMoveEvent(QDragMoveEvent* event) override
    {
        if (!event->mimeData()->hasText())
            return event->ignore();
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
    void dropEvent(QDropEvent* event) override
    {
        if (!event->mimeData()->hasText())
            return event->ignore();
        event->setDropAction(Qt::CopyAction);
        event->accept();
        rail_->textDropped();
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
    MotionTween slide_;
    bool placed_ = false;
};

// The rows' list: the rail places the rows itself, so that they can slide.
class RailRowsBox : public QWidget {
public:
    RailRowsBox(StepsRail* rail, QWidget* parent) : QWidget(parent), rail_(rail) {}

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // Rows depend on the width only; a list that grows or shrinks in
        // height leaves rows sliding where they go.
        if (event->size().width() != event->oldSize().width())
            rail_->layoutRows(false);
    }

private:
    StepsRail* rail_;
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
    list_ = new RailRowsBox(this, scroll_);
    list_->setObjectName("railRows");
    setLookStyleSheet(list_, "#railRows{background:@#FAFAFB/#202022;}");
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
    // Each step keeps its row; rows of steps that are gone go, new steps get one.
    std::vector<RailRow*> old = std::move(rowWidgets_);
    rowWidgets_.clear();
    for (const Step& step : guide.steps) {
        auto kept = std::find_if(old.begin(), old.end(), [&](RailRow* row) { return row && row->id == step.id; });
        RailRow* row = nullptr;
        if (kept != old.end()) {
            row = *kept;
            *kept = nullptr;
        } else {
            row = new RailRow(this, document_);
            row->setParent(list_);
            row->id = step.id;
        }
        rowWidgets_.push_back(row);
    }
    for (RailRow* row : old) {
        if (!row)
            continue;
        // A row that holds the pointer of a running drag is hidden, not deleted.
        row->hide();
        row->deleteLater();
    }
    const auto selected = document_->selectedStepID();
    const bool anySelected = selected && document_->stepIndex(*selected);
    for (std::size_t i = 0; i < guide.steps.size(); ++i) {
        const Step& step = guide.steps[i];
        const bool isSelected = anySelected ? step.id == *selected : i == 0;
        rowWidgets_[i]->fill(step, int(i) + 1, isSelected, drag_.dragging() == step.id);
    }
    layoutRows(true);
    for (RailRow* row : rowWidgets_)
        row->show();
    delete_->setEnabled(canDeleteStep(anySelected, guide.steps.size()));
}

std::vector<RailSlot> StepsRail::restingSlots() const
{
    std::vector<RailSlot> places;
    for (RailRow* row : rowWidgets_)
        places.push_back({row->restingTop(), row->height()});
    return places;
}

void StepsRail::layoutRows(bool slide)
{
    const int width = std::max(1, list_->width() - kRowsMargin * 2);
    std::vector<int> heights;
    for (RailRow* row : rowWidgets_)
        heights.push_back(row->hasHeightForWidth() ? row->heightForWidth(width) : row->sizeHint().height());
    const auto places = railSlots(heights, 0, kRowSpacing);
    for (std::size_t i = 0; i < rowWidgets_.size(); ++i)
        rowWidgets_[i]->place(kRowsMargin, places[i].top, width, places[i].height, slide);
    const int total = places.empty() ? 0 : places.back().top + places.back().height;
    list_->setMinimumHeight(total + 12);
}

bool StepsRail::isSliding() const
{
    return std::any_of(rowWidgets_.begin(), rowWidgets_.end(), [](RailRow* row) { return row->isSliding(); });
}

QRect StepsRail::rowRect(const Uuid& step) const
{
    for (RailRow* row : rowWidgets_)
        if (row->id == step)
            return QRect(row->mapTo(this, QPoint(0, 0)), row->size());
    return {};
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
    const QPoint at = list_->mapFromGlobal(globalPos);
    if (at.x() < 0 || at.x() >= list_->width() || !scroll_->viewport()->rect().contains(scroll_->viewport()->mapFromGlobal(globalPos)))
        return nullptr;
    const auto index = railSlotAt(restingSlots(), at.y());
    return index ? rowWidgets_[*index] : nullptr;
}

void StepsRail::rowDragged(const Uuid& step, QPoint globalPos)
{
    if (!document_)
        return;
    if (!drag_.dragging()) {
        drag_.start(*document_, step);
        refresh();
    }
    RailRow* over = rowAt(globalPos);
    drag_.over(*document_, over ? std::optional<Uuid>(over->id) : std::nullopt);
}

void StepsRail::rowReleased()
{
    // Released on a row or anywhere else: the moves become one undo step and
    // the dragged row is drawn as usual again.
    if (document_ && drag_.dragging())
        drag_.finish(*document_, undoStack_);
    refresh();
}

void StepsRail::textDropped()
{
    // Text from elsewhere: no row of this rail is being dragged, so nothing
    // moves; a drag of a row (there is none while text is dragged in) would end.
    if (document_ && drag_.dragging()) {
        drag_.finish(*document_, undoStack_);
        refresh();
    }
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
