#pragma once

// The rules of the steps rail: the reorder drag, the Delete key, the texts
// of a row and of the delete confirmation.

#include "editor/StepEdits.h"
#include "model/Step.h"

#include <QString>

#include <optional>
#include <set>
#include <vector>

class QUndoStack;

namespace quorva {

class GuideDocument;

// One drag of a row: the step travels row by row as the pointer enters
// other rows; the whole drag is one "Reorder Steps" undo step. A drag that
// ends anywhere (also outside every row, or cancelled) ends through
// `finish`, so its moves always get their undo step and the row its look back.
class RailDrag {
public:
    void start(const GuideDocument& document, const Uuid& step);
    // The pointer entered the row of `target`: the dragged step takes its place.
    void enter(GuideDocument& document, const Uuid& target);
    // The pointer is over the row of `target` (none: over no row). Only
    // entering a row moves the step: staying over the row it just entered
    // moves nothing, so rows of unequal heights don't swap back and forth.
    void over(GuideDocument& document, const std::optional<Uuid>& target);
    void finish(GuideDocument& document, QUndoStack* undoStack);
    const std::optional<Uuid>& dragging() const { return dragging_; }

private:
    std::optional<Uuid> dragging_;
    std::optional<Uuid> entered_;
    stepedit::DragUndo undo_;
};

// Where a row sits in the list: its top and height, in list coordinates.
struct RailSlot {
    int top = 0;
    int height = 0;
    bool operator==(const RailSlot&) const = default;
};
// The rows stacked from `top`, `spacing` apart, in the order given.
std::vector<RailSlot> railSlots(const std::vector<int>& heights, int top, int spacing);
// The row whose place holds `y`: a row is hit where it will stand once the
// rows have slid aside, not where it is drawn on its way. None in a gap,
// above the first or below the last row.
std::optional<std::size_t> railSlotAt(const std::vector<RailSlot>& places, int y);

// What decides whether Delete asks to delete the selected step.
struct DeleteKeyContext {
    int key = 0;                 // Qt::Key
    bool modifiers = false;      // Shift, Ctrl, Alt or Super held
    bool autoRepeat = false;
    bool inEditorWindow = false; // the window that has the keyboard hosts the editor
    bool dialogOpen = false;     // a dialog of the window is open
    bool typing = false;         // focus is in a text field or an editable text box
    bool drawingSelected = false;
    bool deletePending = false;
    bool hasSelectedStep = false;
    std::size_t stepCount = 0;
};
// Backspace (the Delete key of many keyboards) or Delete, when all holds.
bool deleteKeyRequestsDelete(const DeleteKeyContext& context);
// The Delete button: a selected step and at least two steps.
bool canDeleteStep(bool hasSelectedStep, std::size_t stepCount);

// "3. Open the menu", "1. Untitled step".
QString railRowTitle(int number, const std::string& title);
// "No description yet" for an empty one.
QString railRowDetail(const std::string& detail);
// "Step 3: Open the menu" (the raw title).
QString railRowAccessibleName(int number, const std::string& title);
// "Delete step 3?"
QString deleteDialogTitle(int number);
// "“Open the menu” and its screenshot will be removed ... with Ctrl+Z."
QString deleteDialogMessage(const std::string& title);
// The confirmed deletion: "Delete Step", nothing when the step is gone.
bool deleteStep(GuideDocument& document, QUndoStack* undoStack, const Uuid& id);

} // namespace quorva
