#pragma once

// The annotation canvas without its widget: the drag gesture (drawing,
// selecting, moving, resizing), the double click, the in-place text and label
// editors' state and commits, and deleting the selected drawing. The widget
// feeds it pointer events in view points and draws what it holds.

#include "editor/CanvasGeometry.h"
#include "model/Step.h"

#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

class QUndoStack;

namespace quorva {

class AnnotationToolState;
class GuideDocument;

class CanvasController {
public:
    // Runs a job on the main thread after a delay (the draft clean-up).
    using Scheduler = std::function<void(std::chrono::milliseconds, std::function<void()>)>;
    static constexpr std::chrono::milliseconds kDraftClearDelay{350};

    struct DragMode {
        enum class Kind { moving, resizing, none, drawing };
        Kind kind = Kind::none;
        QPointF start;                 // moving: the press, in view points
        UserAnnotation original;       // moving, resizing: the drawing at the press
        canvas::PlacedHandle handle;   // resizing
    };

    CanvasController(GuideDocument* document, AnnotationToolState* tools, QUndoStack* undoStack, Scheduler scheduler);

    // The step shown (a value) and its number.
    void setStep(Step step, int number);
    const Step& step() const { return step_; }
    int number() const { return number_; }
    // The size of the picture the renderer draws from, in pixels.
    void setSourceSize(QSizeF size);
    QSizeF sourceSize() const { return sourceSize_; }
    void setViewWidth(double width);
    double viewWidth() const { return viewWidth_; }
    canvas::CanvasSpace space() const;

    // --- Gesture --------------------------------------------------------
    void dragChanged(QPointF start, QPointF current, bool shift);
    void dragEnded(QPointF start, QPointF end, bool shift);

    // --- Double click and in-place editors --------------------------------
    void handleDoubleClick(QPointF p);
    bool beginLabelEdit(QPointF p);
    void setTextDraft(std::string text) { textDraft_ = std::move(text); }
    void commitTextEdit(const Uuid& id);
    void setCalloutDraft(std::string text) { calloutDraft_ = std::move(text); }
    void commitLabelEdit();
    void cancelLabelEdit();

    void deleteSelectedDrawing();

    // --- What the widget draws --------------------------------------------
    const std::optional<UserAnnotation>& draft() const { return draft_; }
    const DragMode& dragMode() const { return dragMode_; }
    const std::optional<Uuid>& editingTextID() const { return editingTextID_; }
    const std::string& textDraft() const { return textDraft_; }
    bool editingCallout() const { return editingCallout_; }
    const std::string& calloutDraft() const { return calloutDraft_; }
    // The target of the open text editor (the draft or the step's drawing).
    std::optional<UserAnnotation> textEditTarget() const;
    bool isActiveStep() const;
    std::optional<Uuid> selectedDrawingID() const;
    std::optional<UserAnnotation> selectedDrawing() const;
    // The drawing whose selection chrome shows, when any.
    std::optional<UserAnnotation> chromeDrawing() const;
    std::optional<QPointF> deleteButtonCenter() const;

    // Called after every change of what the canvas shows.
    std::function<void()> onChanged;

    // Undo names of new drawings: "Draw Box", "Draw Counter", ...; empty for texts.
    static QString drawActionName(UserAnnotation::Kind kind);

private:
    void beginDrag(QPointF p);
    void continueDrag(QPointF q, bool shift);
    void commitDrag(bool moved);
    void clearDraftLater();
    void addDrawing(const UserAnnotation& drawing, const QString& actionName);
    void replaceDrawing(const UserAnnotation& drawing, const QString& actionName);
    std::optional<UserAnnotation> editAutomaticHighlight(QPointF p);
    // Picks the step's current value up from the document after an edit.
    void refreshStep();
    void notify();

    GuideDocument* document_;
    AnnotationToolState* tools_;
    QUndoStack* undoStack_;
    Scheduler scheduler_;
    Step step_;
    int number_ = 1;
    QSizeF sourceSize_{1, 1};
    double viewWidth_ = 1;

    std::optional<UserAnnotation> draft_;
    DragMode dragMode_;
    std::optional<Uuid> editingTextID_;
    std::string textDraft_;
    bool editingCallout_ = false;
    std::string calloutDraft_;
    // Counts drags begun; a pending clean-up only clears the draft of its own drag.
    std::uint64_t dragSerial_ = 0;
};

} // namespace quorva
