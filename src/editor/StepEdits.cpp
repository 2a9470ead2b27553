#include "editor/StepEdits.h"

#include "document/GuideDocument.h"
#include "editor/EditHighlight.h"

#include <cmath>

namespace quorva::stepedit {

bool editQuietly(GuideDocument& document, const Uuid& id, const std::function<void(Step&)>& change)
{
    const auto index = document.stepIndex(id);
    if (!index)
        return false;
    Guide next = document.guide();
    change(next.steps[*index]);
    if (next == document.guide())
        return false;
    document.setGuide(std::move(next));
    return true;
}

bool edit(GuideDocument& document, QUndoStack* undoStack, const Uuid& id, const QString& actionName,
          const std::function<void(Step&)>& change)
{
    const Guide previous = document.guide();
    if (!editQuietly(document, id, change))
        return false;
    document.registerUndo(actionName, undoStack, previous);
    return true;
}

std::string text(const GuideDocument& document, const Uuid& id, TextField field)
{
    const auto index = document.stepIndex(id);
    if (!index)
        return {};
    const Step& step = document.guide().steps[*index];
    return field == TextField::title ? step.title : step.detail;
}

void setText(GuideDocument& document, const Uuid& id, TextField field, const std::string& text)
{
    editQuietly(document, id, [&](Step& step) {
        (field == TextField::title ? step.title : step.detail) = text;
        step.reviewReason.reset();
    });
}

QString actionName(ShowSwitch which)
{
    switch (which) {
    case ShowSwitch::highlight:
        return QStringLiteral("Highlight");
    case ShowSwitch::keyCaps:
        return QStringLiteral("Key caps");
    case ShowSwitch::stepLabel:
        return QStringLiteral("Step label");
    case ShowSwitch::hideSensitiveInfo:
        return kHideSensitiveInfo;
    }
    return {};
}

static bool& field(Step& step, ShowSwitch which)
{
    switch (which) {
    case ShowSwitch::highlight:
        return step.showAnnotations;
    case ShowSwitch::hideSensitiveInfo:
        return step.showRedactions;
    case ShowSwitch::keyCaps:
    case ShowSwitch::stepLabel:
        break;
    }
    return step.showCallout;
}

bool value(const Step& step, ShowSwitch which)
{
    return field(const_cast<Step&>(step), which);
}

bool setSwitch(GuideDocument& document, QUndoStack* undoStack, const Uuid& id, ShowSwitch which, bool on)
{
    return edit(document, undoStack, id, actionName(which), [&](Step& step) { field(step, which) = on; });
}

bool resetHighlight(GuideDocument& document, QUndoStack* undoStack, const Uuid& id)
{
    return edit(document, undoStack, id, kResetHighlight, [](Step& step) { highlight::removeAutomaticDrawings(step); });
}

bool zoomSwitchOn(const Step& step)
{
    return step.zoom.has_value() || (step.cropEnabled && step.crop.has_value());
}

void applyZoomSwitch(Step& step, bool on)
{
    if (on) {
        step.cropEnabled = true;
        if (!step.crop)
            step.zoom = 1.5;
    } else {
        step.cropEnabled = false;
        step.zoom.reset();
    }
}

double sliderValue(const Step& step)
{
    return step.zoom.value_or(1.0);
}

void applySliderValue(Step& step, double value)
{
    const double rounded = std::round(value * 10.0) / 10.0; // std::round: halves away from zero
    if (rounded > 1.0)
        step.zoom = rounded;
    else if (!step.crop)
        step.zoom = 1.0;
    else
        step.zoom.reset();
}

void applyZoomCenter(Step& step, double x, double y)
{
    const auto unit = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.5; };
    step.zoomCenter = NormalizedPoint{unit(x), unit(y)};
}

void DragUndo::end(GuideDocument& document, QUndoStack* undoStack, const QString& name)
{
    if (start_)
        document.registerUndo(name, undoStack, *start_);
    start_.reset();
}

std::string joinDictation(const std::string& detail, const std::string& text)
{
    return detail.empty() ? text : detail + " " + text;
}

bool addDictation(GuideDocument& document, QUndoStack* undoStack, const Uuid& id, const std::string& text)
{
    if (text.empty())
        return false;
    return edit(document, undoStack, id, kDictation,
                [&](Step& step) { step.detail = joinDictation(step.detail, text); });
}

bool chooseFrame(GuideDocument& document, QUndoStack* undoStack, const Uuid& id, std::optional<std::int64_t> picked)
{
    if (!picked)
        return false;
    return edit(document, undoStack, id, kChooseFrame, [&](Step& step) { step.frameIndex = *picked; });
}

bool moveLens(GuideDocument& document, QUndoStack* undoStack, const Uuid& id, const Step& shown, double vx,
              double vy)
{
    NormalizedPoint p{vx, vy};
    if (const auto visible = shown.visibleRect())
        p = NormalizedPoint{vx * visible->width + visible->x, vy * visible->height + visible->y};
    return edit(document, undoStack, id, kMoveMagnifier, [&](Step& step) { step.lensCenter = p; });
}

} // namespace quorva::stepedit
