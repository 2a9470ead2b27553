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
    // Text dropped on a row from elsewhere: changes nothing.
    void textDropped();

    // Places the rows in the list: sliding to their new places when `slide`
    // (while motion is not reduced), else at once.
    void layoutRows(bool slide);
    // Whether a row is still sliding to its place.
    bool isSliding() const;
    // A step's row as drawn now, in rail coordinates (empty when it has none).
    QRect rowRect(const Uuid& step) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void confirmDelete();
    RailRow* rowAt(QPoint globalPos) const;
    // Where each row stands once it has slid, in list coordinates.
    std::vector<RailSlot> restingSlots() const;

    static constexpr int kRowsMargin = 8, kRowSpacing = 2;

    QPointer<GuideDocument> document_;
    AnnotationToolState* tools_;
    QUndoStack* undoStack_;
    QLabel* count_;
    QScrollArea* scroll_;
    QWidget* list_;
    std::vector<RailRow*> rowWidgets_;
    QPushButton* delete_;
    RailDrag drag_;
    std::optional<Uuid> pendingDelete_;
};

} // namespace quorva
