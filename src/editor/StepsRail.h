#pragma once

// The left column: the add-step button, "Steps · N", one row per step
// (thumbnail, number and title, description, time), and a footer with the
// drag hint and Delete. A click selects; a drag reorders live and becomes one
// "Reorder Steps" undo step; Delete (button or key) asks first.

#include "annotations/AnnotationTools.h"
#include "editor/RailRules.h"

#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QUndoStack;
class QVBoxLayout;

namespace quorva {

class GuideDocument;
class RailRow;

class StepsRail : public QWidget {
    Q_OBJECT

public:
    StepsRail(GuideDocument* document, AnnotationToolState* tools, QUndoStack* undoStack, QWidget* addButton,
              QWidget* parent = nullptr);
    ~StepsRail() override;

    void refresh();
    const RailDrag& drag() const { return drag_; }
    const std::optional<Uuid>& pendingDelete() const { return pendingDelete_; }

    // The Delete button's action: asks to delete the selected step.
    void requestDelete();
    // Row gestures (global pointer positions).
    void rowPressed(const Uuid& step);
    void rowDragged(const Uuid& step, QPoint globalPos);
    void rowReleased();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void confirmDelete();
    RailRow* rowAt(QPoint globalPos) const;

    QPointer<GuideDocument> document_;
    AnnotationToolState* tools_;
    QUndoStack* undoStack_;
    QLabel* count_;
    QScrollArea* scroll_;
    QWidget* list_;
    QVBoxLayout* rows_;
    std::vector<RailRow*> rowWidgets_;
    QPushButton* delete_;
    RailDrag drag_;
    std::optional<Uuid> pendingDelete_;
};

} // namespace quorva
