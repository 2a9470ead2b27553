#include "editor/CanvasController.h"

#include "annotations/AnnotationTools.h"
#include "document/GuideDocument.h"
#include "editor/EditHighlight.h"
#include "editor/StepEdits.h"
#include "model/UnicodeText.h"

#include <cmath>

namespace quorva {

using canvas::CanvasSpace;

CanvasController::CanvasController(GuideDocument* document, AnnotationToolState* tools, QUndoStack* undoStack,
                                   Scheduler scheduler)
    : document_(document), tools_(tools), undoStack_(undoStack), scheduler_(std::move(scheduler))
{
}

void CanvasController::setStep(Step step, int number)
{
    step_ = std::move(step);
    number_ = number;
    notify();
}

void CanvasController::setSourceSize(QSizeF size)
{
    if (size.width() > 0 && size.height() > 0)
        sourceSize_ = size;
}

void CanvasController::setViewWidth(double width)
{
    viewWidth_ = std::max(1.0, width);
}

CanvasSpace CanvasController::space() const
{
    return CanvasSpace::make(step_, sourceSize_, viewWidth_);
}

QString CanvasController::drawActionName(UserAnnotation::Kind kind)
{
    using Kind = UserAnnotation::Kind;
    switch (kind) {
    case Kind::freehand: return "Draw Freehand";
    case Kind::circle: return "Draw Circle";
    case Kind::square: return "Draw Square";
    case Kind::box: return "Draw Box";
    case Kind::line: return "Draw Line";
    case Kind::arrow: return "Draw Arrow";
    case Kind::stepMarker: return "Draw Counter";
    case Kind::redact: return "Draw Hide";
    case Kind::text: return {};
    }
    return {};
}

bool CanvasController::isActiveStep() const
{
    return document_ && document_->selectedStepID() == step_.id;
}

std::optional<Uuid> CanvasController::selectedDrawingID() const
{
    const auto& selection = tools_->selection();
    if (!selection || selection->step != step_.id)
        return std::nullopt;
    return selection->annotation;
}

std::optional<UserAnnotation> CanvasController::selectedDrawing() const
{
    const auto id = selectedDrawingID();
    if (!id)
        return std::nullopt;
    for (const auto& drawing : step_.userAnnotations)
        if (drawing.id == *id)
            return drawing;
    return std::nullopt;
}

std::optional<UserAnnotation> CanvasController::chromeDrawing() const
{
    std::optional<UserAnnotation> shown = draft_ ? draft_ : selectedDrawing();
    if (shown && shown->id == selectedDrawingID())
        return shown;
    return std::nullopt;
}

std::optional<QPointF> CanvasController::deleteButtonCenter() const
{
    const auto selected = selectedDrawing();
    if (!selected || dragMode_.kind != DragMode::Kind::none || editingTextID_)
        return std::nullopt;
    return canvas::deleteButtonCenter(canvas::viewBounds(*selected, space()), viewWidth_);
}

std::optional<UserAnnotation> CanvasController::textEditTarget() const
{
    if (!editingTextID_)
        return std::nullopt;
    if (draft_ && draft_->id == *editingTextID_)
        return draft_;
    for (const auto& drawing : step_.userAnnotations)
        if (drawing.id == *editingTextID_)
            return drawing;
    return std::nullopt;
}

// --- Gesture ---------------------------------------------------------------

void CanvasController::dragChanged(QPointF start, QPointF current, bool shift)
{
    if (document_ && document_->selectedStepID() != step_.id)
        document_->setSelectedStepID(step_.id);
    if (dragMode_.kind == DragMode::Kind::none)
        beginDrag(start);
    continueDrag(current, shift);
    notify();
}

void CanvasController::beginDrag(QPointF p)
{
    ++dragSerial_;
    if (editingTextID_)
        commitTextEdit(*editingTextID_);
    const CanvasSpace sp = space();
    const NormalizedPoint n = sp.normalizedPoint(p);
    const AnnotationTool tool = tools_->tool();
    using Case = AnnotationTool::Case;
    switch (tool.kind) {
    case Case::text: {
        draft_ = tools_->makeAnnotation(UserAnnotation::Kind::text, {n});
        textDraft_.clear();
        editingTextID_ = draft_->id;
        dragMode_ = {DragMode::Kind::drawing, {}, {}, {}};
        break;
    }
    case Case::freehand:
        draft_ = tools_->makeAnnotation(UserAnnotation::Kind::freehand, {n});
        dragMode_ = {DragMode::Kind::drawing, {}, {}, {}};
        break;
    case Case::select: {
        if (const auto selected = selectedDrawing())
            if (const auto handle = canvas::handleAt(*selected, sp, p)) {
                draft_ = selected;
                dragMode_ = {DragMode::Kind::resizing, p, *selected, *handle};
                break;
            }
        if (const auto hit = canvas::topmostHit(step_.userAnnotations, sp, p)) {
            const UserAnnotation drawing = step_.userAnnotations[*hit];
            tools_->setSelection(AnnotationSelection{step_.id, drawing.id});
            draft_ = drawing;
            dragMode_ = {DragMode::Kind::moving, p, drawing, {}};
            break;
        }
        if (const auto pressed = editAutomaticHighlight(p)) {
            tools_->setSelection(AnnotationSelection{step_.id, pressed->id});
            draft_ = pressed;
            dragMode_ = {DragMode::Kind::moving, p, *pressed, {}};
            break;
        }
        tools_->setSelection(std::nullopt);
        break;
    }
    case Case::shape: {
        const auto kind = tool.shape;
        draft_ = tools_->makeAnnotation(kind, kind == UserAnnotation::Kind::stepMarker ? std::vector{n}
                                                                                         : std::vector{n, n});
        dragMode_ = {DragMode::Kind::drawing, {}, {}, {}};
        break;
    }
    }
}

void CanvasController::continueDrag(QPointF q, bool shift)
{
    if (!draft_)
        return;
    const CanvasSpace sp = space();
    UserAnnotation next = *draft_;
    using Kind = UserAnnotation::Kind;
    switch (dragMode_.kind) {
    case DragMode::Kind::resizing:
        next = canvas::resizeDrawing(dragMode_.original, dragMode_.handle, dragMode_.start, q, sp, shift);
        break;
    case DragMode::Kind::drawing:
        if (next.kind == Kind::freehand) {
            if (next.points.empty() || std::hypot(sp.viewPoint(next.points.back()).x() - q.x(),
                                                  sp.viewPoint(next.points.back()).y() - q.y())
                                           >= canvas::kFreehandSpacing)
                next.points.push_back(sp.normalizedPoint(q));
        } else if (next.kind == Kind::stepMarker || next.kind == Kind::text) {
            next.points = {sp.normalizedPoint(q)};
        } else if (!next.points.empty()) {
            const QPointF a = sp.viewPoint(next.points.front());
            next.points = {next.points.front(),
                           sp.normalizedPoint(canvas::snapDrawingPoint(next.kind, a, q, shift, true))};
        }
        break;
    case DragMode::Kind::moving:
        next = canvas::movedDrawing(dragMode_.original, q - dragMode_.start, sp);
        break;
    case DragMode::Kind::none: return;
    }
    draft_ = std::move(next);
}

void CanvasController::dragEnded(QPointF start, QPointF end, bool shift)
{
    const QPointF t = end - start;
    // A drag ends where the pointer was last reported; take the end point in too.
    if (dragMode_.kind != DragMode::Kind::none)
        continueDrag(end, shift);
    commitDrag(std::hypot(t.x(), t.y()) > canvas::kClickDistance);
    notify();
}

void CanvasController::commitDrag(bool moved)
{
    if (draft_) {
        switch (dragMode_.kind) {
        case DragMode::Kind::moving:
        case DragMode::Kind::resizing:
            if (moved)
                replaceDrawing(*draft_, "Move Drawing");
            clearDraftLater();
            break;
        case DragMode::Kind::drawing:
            if (draft_->kind == UserAnnotation::Kind::text) {
                dragMode_ = {};
            } else if (draft_->kind == UserAnnotation::Kind::stepMarker || moved) {
                addDrawing(*draft_, drawActionName(draft_->kind));
                if (!(tools_->tool() == AnnotationTool::select()))
                    tools_->setTool(AnnotationTool::select());
                clearDraftLater();
            } else {
                clearDraftLater();
            }
            break;
        case DragMode::Kind::none:
            draft_.reset();
            break;
        }
    }
    if (!editingTextID_)
        dragMode_ = {};
}

void CanvasController::clearDraftLater()
{
    const std::optional<Uuid> id = draft_ ? std::optional<Uuid>(draft_->id) : std::nullopt;
    const std::uint64_t serial = dragSerial_;
    auto clear = [this, id, serial] {
        // A drag begun since then owns the draft now, even a drag of the same drawing.
        if (serial != dragSerial_)
            return;
        const std::optional<Uuid> current = draft_ ? std::optional<Uuid>(draft_->id) : std::nullopt;
        if (current == id) {
            draft_.reset();
            notify();
        }
    };
    if (scheduler_)
        scheduler_(kDraftClearDelay, std::move(clear));
    else
        clear();
}

void CanvasController::addDrawing(const UserAnnotation& drawing, const QString& actionName)
{
    if (!document_ || !stepedit::edit(*document_, undoStack_, step_.id, actionName,
                                      [&](Step& step) { step.userAnnotations.push_back(drawing); }))
        return;
    refreshStep();
    tools_->setSelection(AnnotationSelection{step_.id, drawing.id});
}

void CanvasController::replaceDrawing(const UserAnnotation& drawing, const QString& actionName)
{
    if (!document_ || !stepedit::edit(*document_, undoStack_, step_.id, actionName, [&](Step& step) {
            auto& list = step.userAnnotations;
            const auto it =
                std::find_if(list.begin(), list.end(), [&](const UserAnnotation& a) { return a.id == drawing.id; });
            if (it != list.end())
                *it = drawing;
        }))
        return;
    refreshStep();
}

std::optional<UserAnnotation> CanvasController::editAutomaticHighlight(QPointF p)
{
    if (step_.editableHighlights || !document_)
        return std::nullopt;
    const CanvasSpace sp = space();
    const auto list = highlight::makeEditableHighlight(step_, sp.layout);
    const auto hit = canvas::topmostHit(list, sp, p);
    if (!hit)
        return std::nullopt;
    if (!document_->stepIndex(step_.id))
        return std::nullopt;
    stepedit::edit(*document_, undoStack_, step_.id, "Edit Highlight", [&](Step& target) {
        if (!target.editableHighlights) {
            target.userAnnotations.insert(target.userAnnotations.end(), list.begin(), list.end());
            target.editableHighlights = true;
        }
    });
    refreshStep();
    return list[*hit];
}

void CanvasController::refreshStep()
{
    if (!document_)
        return;
    if (const auto i = document_->stepIndex(step_.id))
        step_ = document_->guide().steps[*i];
}

// --- Double click and editors -----------------------------------------------

void CanvasController::handleDoubleClick(QPointF p)
{
    if (!(tools_->tool() == AnnotationTool::select()) || editingTextID_)
        return;
    const CanvasSpace sp = space();
    if (const auto hit = canvas::topmostHit(step_.userAnnotations, sp, p)) {
        const UserAnnotation& drawing = step_.userAnnotations[*hit];
        if (drawing.kind == UserAnnotation::Kind::text) {
            tools_->setSelection(AnnotationSelection{step_.id, drawing.id});
            draft_.reset();
            textDraft_ = drawing.text.value_or("");
            editingTextID_ = drawing.id;
            notify();
            return;
        }
    }
    beginLabelEdit(p);
}

bool CanvasController::beginLabelEdit(QPointF p)
{
    if (!canvas::labelHit(step_, space(), p))
        return false;
    if (document_)
        document_->setSelectedStepID(step_.id);
    tools_->setSelection(std::nullopt);
    calloutDraft_ = step_.callout;
    editingCallout_ = true;
    notify();
    return true;
}

void CanvasController::commitTextEdit(const Uuid& id)
{
    if (editingTextID_ != id)
        return;
    const std::string text = text::trimmed(textDraft_);
    editingTextID_.reset();
    dragMode_ = {};
    if (!(tools_->tool() == AnnotationTool::select()))
        tools_->setTool(AnnotationTool::select());
    const auto inStep = [&](const Uuid& drawingID) {
        return std::find_if(step_.userAnnotations.begin(), step_.userAnnotations.end(),
                            [&](const UserAnnotation& a) { return a.id == drawingID; });
    };
    if (draft_ && draft_->id == id && inStep(id) == step_.userAnnotations.end()) {
        UserAnnotation drawing = *draft_;
        drawing.text = text;
        if (!text.empty())
            addDrawing(drawing, "Add Text");
        draft_.reset();
        notify();
        return;
    }
    const auto it = inStep(id);
    if (it == step_.userAnnotations.end()) {
        notify();
        return;
    }
    draft_.reset();
    UserAnnotation drawing = *it;
    if (drawing.text && *drawing.text == text) {
        notify();
        return;
    }
    drawing.text = text;
    if (!text.empty()) {
        replaceDrawing(drawing, "Edit Text");
    } else {
        tools_->setSelection(AnnotationSelection{step_.id, id});
        deleteSelectedDrawing();
    }
    notify();
}

void CanvasController::commitLabelEdit()
{
    if (!editingCallout_)
        return;
    editingCallout_ = false;
    const std::string text = text::trimmed(calloutDraft_);
    notify();
    if (!document_)
        return;
    if (!stepedit::edit(*document_, undoStack_, step_.id, "Edit Label", [&](Step& step) { step.callout = text; }))
        return;
    document_->markDirty();
    refreshStep();
    notify();
}

void CanvasController::cancelLabelEdit()
{
    editingCallout_ = false;
    notify();
}

void CanvasController::deleteSelectedDrawing()
{
    const auto id = selectedDrawingID();
    if (!id || !document_ || !document_->stepIndex(step_.id))
        return;
    stepedit::edit(*document_, undoStack_, step_.id, "Delete Drawing", [&](Step& step) {
        std::erase_if(step.userAnnotations, [&](const UserAnnotation& a) { return a.id == *id; });
    });
    refreshStep();
    tools_->setSelection(std::nullopt);
    notify();
}

void CanvasController::notify()
{
    if (onChanged)
        onChanged();
}

} // namespace quorva
