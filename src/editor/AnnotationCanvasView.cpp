#include "editor/AnnotationCanvasView.h"

#include "look/SharedLook.h"

#include "annotations/AnnotationTools.h"
#include "document/GuideDocument.h"
#include "document/ScreenshotRenderer.h"
#include "document/StepRenderCache.h"
#include "document/UserAnnotationDrawing.h"
#include "editor/StepPictureView.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace quorva {

namespace {

const QColor kAccent(0x0A, 0x84, 0xFF);

QString css(const QColor& c)
{
    return QString("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

} // namespace

AnnotationCanvasView::AnnotationCanvasView(GuideDocument* document, AnnotationToolState* tools, QUndoStack* undoStack,
                                           StepPictureView* picture)
    : QWidget(picture), document_(document), tools_(tools), picture_(picture),
      controller_(document, tools, undoStack, [this](std::chrono::milliseconds delay, std::function<void()> job) {
          QTimer::singleShot(delay, this, std::move(job));
      })
{
    setObjectName("annotationCanvas");
    setAccessibleName("Annotation canvas");
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_NoSystemBackground);
    textEditor_ = new QLineEdit(this);
    textEditor_->setObjectName("inlineTextEditor");
    textEditor_->setPlaceholderText("Text");
    textEditor_->setAccessibleName("Text");
    textEditor_->hide();
    labelEditor_ = new QLineEdit(this);
    labelEditor_->setObjectName("labelEditor");
    labelEditor_->setPlaceholderText("Label");
    labelEditor_->setAccessibleName("Screenshot label");
    labelEditor_->hide();
    for (auto* editor : {textEditor_, labelEditor_})
        editor->installEventFilter(this);
    connect(textEditor_, &QLineEdit::textEdited, this,
            [this](const QString& text) { controller_.setTextDraft(text.toStdString()); });
    connect(textEditor_, &QLineEdit::returnPressed, this, [this] {
        if (textEditorFor_)
            controller_.commitTextEdit(*textEditorFor_);
    });
    connect(labelEditor_, &QLineEdit::textEdited, this,
            [this](const QString& text) { controller_.setCalloutDraft(text.toStdString()); });
    connect(labelEditor_, &QLineEdit::returnPressed, this, [this] { controller_.commitLabelEdit(); });
    deleteButton_ = new QToolButton(this);
    deleteButton_->setObjectName("canvasDeleteButton");
    deleteButton_->setText(QString::fromUtf8("\u2715"));
    deleteButton_->setToolTip("Delete");
    deleteButton_->setAccessibleName("Delete drawing");
    deleteButton_->setFixedSize(22, 22);
    setLookStyleSheet(deleteButton_, "QToolButton{background:#E5483B;color:white;border-radius:11px;font-weight:600;}");
    deleteButton_->hide();
    connect(deleteButton_, &QToolButton::clicked, this, [this] { controller_.deleteSelectedDrawing(); });

    controller_.onChanged = [this] {
        syncChildren();
        update();
    };
    connect(picture_, &StepPictureView::pictureRectChanged, this, &AnnotationCanvasView::followPicture);
    connect(picture_, &StepPictureView::pictureChanged, this, [this] {
        refreshSourceSize();
        update();
    });
    connect(tools_, &AnnotationToolState::selectionChanged, this, [this] {
        syncChildren();
        update();
    });
    connect(tools_, &AnnotationToolState::toolChanged, this, &AnnotationCanvasView::updateCursor);
    if (document_)
        connect(document_, &GuideDocument::selectedStepIDChanged, this, &AnnotationCanvasView::updateCursor);
    followPicture();
}

void AnnotationCanvasView::setStep(const Step& step, int number)
{
    controller_.setStep(step, number);
    refreshSourceSize();
    updateCursor();
}

void AnnotationCanvasView::refreshSourceSize()
{
    if (!document_)
        return;
    const Step& step = controller_.step();
    // The renderer lays the picture out on the decoded source; use its size
    // once known, so drawings land where the picture shows them.
    QSizeF size = document_->imagePixelSize(step);
    if (const auto file = document_->imageURL(step)) {
        const std::string key = file->string();
        if (const auto source = StepRenderCache::shared().sources.object(key); source && !source->isNull())
            knownSizes_[key] = QSizeF(source->size());
        if (const auto it = knownSizes_.find(key); it != knownSizes_.end())
            size = it->second;
    }
    controller_.setSourceSize(size);
    syncChildren();
}

void AnnotationCanvasView::followPicture()
{
    setGeometry(picture_->pictureRect().toAlignedRect());
    controller_.setViewWidth(picture_->pictureRect().width());
    syncChildren();
    update();
}

void AnnotationCanvasView::updateCursor()
{
    const bool drawingTool = !(tools_->tool() == AnnotationTool::select());
    setCursor(drawingTool && controller_.isActiveStep() ? Qt::CrossCursor : Qt::ArrowCursor);
}

void AnnotationCanvasView::syncChildren()
{
    const auto space = controller_.space();
    // Delete button.
    if (const auto center = controller_.deleteButtonCenter()) {
        deleteButton_->move(int(center->x() - 11), int(center->y() - 11));
        deleteButton_->show();
        deleteButton_->raise();
    } else {
        deleteButton_->hide();
    }
    // Inline text editor.
    const auto target = controller_.textEditTarget();
    const auto textFrame = target ? canvas::textEditorFrame(*target, space) : std::nullopt;
    if (target && textFrame) {
        const double f = textFrame->fontSize;
        QFont font = textEditor_->font();
        font.setPixelSize(int(f));
        textEditor_->setFont(font);
        const QColor fill = target->isPlainText() ? QColor(255, 255, 255, 217) : toQColor(target->cgColor());
        const QColor ink = target->isPlainText() ? toQColor(target->cgColor()) : toQColor(target->contrastingTextColor());
        setLookStyleSheet(textEditor_, QString("QLineEdit{background:%1;color:%2;border:1.5px solid %3;border-radius:7px;"
                                           "padding:0 8px;}")
                                       .arg(css(fill), css(ink), css(kAccent)));
        textEditor_->setGeometry(textFrame->rect.toAlignedRect());
        if (textEditorFor_ != controller_.editingTextID()) {
            textEditorFor_ = controller_.editingTextID();
            textEditor_->setText(QString::fromStdString(controller_.textDraft()));
            textEditor_->show();
            textEditor_->raise();
            textEditor_->setFocus();
        }
    } else if (textEditor_->isVisible() || textEditorFor_) {
        textEditorFor_.reset();
        const bool hadFocus = textEditor_->hasFocus();
        textEditor_->hide();
        if (hadFocus)
            setFocus(); // keys such as Ctrl+Z go to the editor again, not to another field
    }
    // Label editor.
    const auto frame = ScreenshotRenderer::calloutFrame(controller_.step(), space.layout);
    if (controller_.editingCallout() && frame) {
        const auto labelFrame = canvas::labelEditorFrame(*frame, space);
        QFont font = labelEditor_->font();
        font.setPixelSize(int(labelFrame.fontSize));
        labelEditor_->setFont(font);
        setLookStyleSheet(labelEditor_, QString("QLineEdit{background:#4EACE8;color:white;border:2px solid white;"
                                            "border-radius:%1px;padding:0 10px;}")
                                        .arg(int(labelFrame.cornerRadius)));
        labelEditor_->setGeometry(labelFrame.rect.toAlignedRect());
        if (!labelEditor_->isVisible()) {
            labelEditor_->setText(QString::fromStdString(controller_.calloutDraft()));
            labelEditor_->show();
            labelEditor_->raise();
            labelEditor_->setFocus();
        }
    } else if (labelEditor_->isVisible()) {
        const bool hadFocus = labelEditor_->hasFocus();
        labelEditor_->hide();
        if (hadFocus)
            setFocus();
    }
}

bool AnnotationCanvasView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        if (watched == textEditor_ && textEditorFor_)
            controller_.commitTextEdit(*textEditorFor_); // Escape keeps what was typed
        else if (watched == labelEditor_)
            controller_.cancelLabelEdit();
        return true;
    }
    if (event->type() == QEvent::FocusOut) {
        if (watched == textEditor_ && textEditorFor_ && controller_.editingTextID() == textEditorFor_)
            QTimer::singleShot(0, this, [this, id = *textEditorFor_] { controller_.commitTextEdit(id); });
        else if (watched == labelEditor_)
            QTimer::singleShot(0, this, [this] { controller_.commitLabelEdit(); });
    }
    return QWidget::eventFilter(watched, event);
}

void AnnotationCanvasView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Cut to the picture's rounded corners, like the picture below.
    painter.setClipPath(picture_->pictureShape().translated(-QPointF(pos())));
    const auto space = controller_.space();
    const auto& draft = controller_.draft();
    if (draft && draft->id != controller_.editingTextID())
        ScreenshotRenderer::drawUserAnnotation(painter, *draft, controller_.number(), space.markUnit(),
                                               space.layout.mapper(space.viewScale));
    const auto shown = controller_.chromeDrawing();
    if (!shown)
        return;
    const auto& a = *shown;
    if (a.kind != UserAnnotation::Kind::line && a.kind != UserAnnotation::Kind::arrow) {
        QPen pen(QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 204), 1, Qt::CustomDashLine, Qt::FlatCap,
                 Qt::MiterJoin);
        pen.setDashPattern({4, 3});
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(canvas::viewBounds(a, space).adjusted(-5, -5, 5, 5), 4, 4);
    }
    if (a.tail && !a.points.empty()) {
        QPen pen(QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 128), 1, Qt::CustomDashLine, Qt::FlatCap,
                 Qt::MiterJoin);
        pen.setDashPattern({3, 3});
        painter.setPen(pen);
        painter.drawLine(space.viewPoint(a.points.front()), space.viewPoint(*a.tail));
    }
    for (const auto& placed : canvas::handles(a, space)) {
        painter.setBrush(Qt::white);
        if (placed.handle.kind == canvas::Handle::Kind::tail) {
            painter.setPen(QPen(kAccent, 1));
            painter.drawEllipse(placed.position, 5.5, 5.5);
        } else {
            painter.setPen(QPen(Qt::gray, 1));
            painter.drawRoundedRect(QRectF(placed.position - QPointF(5, 5), QSizeF(10, 10)), 2.5, 2.5);
        }
    }
}

void AnnotationCanvasView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    pressAt_ = event->position();
    controller_.dragChanged(*pressAt_, *pressAt_, event->modifiers() & Qt::ShiftModifier);
}

void AnnotationCanvasView::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressAt_ || !(event->buttons() & Qt::LeftButton))
        return;
    controller_.dragChanged(*pressAt_, event->position(), event->modifiers() & Qt::ShiftModifier);
}

void AnnotationCanvasView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (ignoreRelease_) {
        ignoreRelease_ = false;
        return;
    }
    if (!pressAt_)
        return;
    const QPointF start = *pressAt_;
    pressAt_.reset();
    controller_.dragEnded(start, event->position(), event->modifiers() & Qt::ShiftModifier);
}

void AnnotationCanvasView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The second click of a double click has already been a press and release.
    pressAt_.reset();
    ignoreRelease_ = true;
    controller_.handleDoubleClick(event->position());
}

} // namespace quorva
