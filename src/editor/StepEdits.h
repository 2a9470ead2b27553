#pragma once

// The edits the step panes make to one step of the open guide. Every edit
// but typing finds the live step by id (nothing happens when it is gone),
// changes it as one change of the guide and registers one undo step under a
// fixed name when the guide changed and there is an undo stack.

#include "model/Guide.h"
#include "model/Uuid.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>

class QUndoStack;

namespace quorva {

class GuideDocument;

namespace stepedit {

// Fixed undo names.
inline const QString kReorderSteps = QStringLiteral("Reorder Steps");
inline const QString kDeleteStep = QStringLiteral("Delete Step");
inline const QString kChooseFrame = QStringLiteral("Choose Frame");
inline const QString kZoom = QStringLiteral("Zoom");
inline const QString kZoomOn = QStringLiteral("Zoom On");
inline const QString kZoomOff = QStringLiteral("Zoom Off");
inline const QString kMoveZoom = QStringLiteral("Move Zoom");
inline const QString kRecenterZoom = QStringLiteral("Re-center Zoom");
inline const QString kDictation = QStringLiteral("Dictation");
inline const QString kHideSensitiveInfo = QStringLiteral("Hide Sensitive Info");
inline const QString kResetHighlight = QStringLiteral("Reset Highlight");
inline const QString kMoveMagnifier = QStringLiteral("Move Magnifier");

// Changes the live step `id` with `change`; gives whether the guide changed.
bool edit(GuideDocument& document, QUndoStack* undoStack, const Uuid& id, const QString& actionName,
          const std::function<void(Step&)>& change);
// The same without an undo step (a drag in progress).
bool editQuietly(GuideDocument& document, const Uuid& id, const std::function<void(Step&)>& change);

// --- Texts (no undo step) ---------------------------------------------------
enum class TextField { title, detail };
std::string text(const GuideDocument& document, const Uuid& id, TextField field);
// Stores the typed text as it is and clears the step's review note.
void setText(GuideDocument& document, const Uuid& id, TextField field, const std::string& text);

// --- Show switches ------------------------------------------------------------
enum class ShowSwitch { highlight, keyCaps, stepLabel, hideSensitiveInfo };
QString actionName(ShowSwitch which);
bool value(const Step& step, ShowSwitch which);
// Sets the switch; nothing (and no undo step) when it already has the value.
bool setSwitch(GuideDocument& document, QUndoStack* undoStack, const Uuid& id, ShowSwitch which, bool on);
// "Reset Highlight": the drawings made from the automatic highlight go.
bool resetHighlight(GuideDocument& document, QUndoStack* undoStack, const Uuid& id);

// --- Zoom -------------------------------------------------------------------
// On when the step has a zoom or an enabled crop.
bool zoomSwitchOn(const Step& step);
void applyZoomSwitch(Step& step, bool on);
// What the slider shows: the zoom, 1.0 without one.
double sliderValue(const Step& step);
// Rounds to one decimal (halves away from zero); above 1 it is the zoom;
// otherwise 1.0 without a crop, none with one.
void applySliderValue(Step& step, double value);
// The navigator's centre, each coordinate kept to 0...1.
void applyZoomCenter(Step& step, double x, double y);

// A drag (slider, navigator, rail) that becomes one undo step at its end.
class DragUndo {
public:
    void begin(const Guide& guide)
    {
        if (!start_)
            start_ = guide;
    }
    bool active() const { return start_.has_value(); }
    // Registers `name` against the copy when the guide changed; clears it.
    void end(GuideDocument& document, QUndoStack* undoStack, const QString& name);
    void clear() { start_.reset(); }

private:
    std::optional<Guide> start_;
};

// --- Dictation ----------------------------------------------------------------
// The description after a dictation: the text alone, or joined by one blank.
std::string joinDictation(const std::string& detail, const std::string& text);
// Puts dictated text into the step `id` as "Dictation"; an empty text or a
// deleted step changes nothing.
bool addDictation(GuideDocument& document, QUndoStack* undoStack, const Uuid& id, const std::string& text);

// --- Frame ------------------------------------------------------------------
// "Choose Frame"; nothing when `picked` is empty or the step is gone.
bool chooseFrame(GuideDocument& document, QUndoStack* undoStack, const Uuid& id, std::optional<std::int64_t> picked);

// --- Magnifier ----------------------------------------------------------------
// "Move Magnifier": stores the lens centre given in the unit square of the
// step's visible part, in frame space.
bool moveLens(GuideDocument& document, QUndoStack* undoStack, const Uuid& id, const Step& shown, double vx,
              double vy);

} // namespace stepedit
} // namespace quorva
