#pragma once

// The annotation inspector without its widget: which drawing it shows, the
// controls a kind gets, what each control reads and writes (the drawing when
// one is selected, else the style of new drawings), one undo step per change
// and one per slider drag, and deleting the drawing.

#include "model/Guide.h"
#include "model/Step.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QUndoStack;

namespace quorva {

class AnnotationToolState;
class GuideDocument;

// The size or width slider of a kind.
struct InspectorSlider {
    enum class Field { lineWidth, textSize, markerSize };
    Field field = Field::lineWidth;
    QString label; // "Thickness", "Border", "Size"
    double min = 0;
    double max = 0;
    double step = 1;
    const char* format = "%.0f";
};

class AnnotationInspectorModel {
public:
    AnnotationInspectorModel(GuideDocument* document, AnnotationToolState* tools, QUndoStack* undoStack);

    // The step the inspector shows (a copy).
    void setStep(Step step) { step_ = std::move(step); }
    const Step& step() const { return step_; }

    std::optional<UserAnnotation> selectedAnnotation() const;
    // (step index, drawing index) of the selected drawing in the document.
    std::optional<std::pair<std::size_t, std::size_t>> selectionIndices() const;

    static QString kindName(UserAnnotation::Kind kind);
    static QString colorName(AnnotationColor color);
    // The five colours offered, in order.
    static const std::vector<AnnotationColor>& swatchColors();
    // The slider of a kind, or nothing (hidden areas).
    static std::optional<InspectorSlider> slider(UserAnnotation::Kind kind);

    bool isCurrentSwatch(AnnotationColor color) const;
    void chooseColor(AnnotationColor color);

    double sliderValue(const InspectorSlider& slider) const;
    void setSliderValue(const InspectorSlider& slider, double value);
    void sliderEditingChanged(bool editing, const QString& actionName);
    bool isDragging() const { return dragStart_.has_value(); }

    bool textPlain() const;
    void setTextPlain(bool plain);
    bool hideSolid() const;
    void setHideSolid(bool solid);
    bool pointer() const;
    void setPointer(bool on);

    void deleteSelectedDrawing();

    // The redact explanation line.
    static QString hideExplanation(const UserAnnotation& drawing);

private:
    void updateSelectedDrawing(const QString& actionName, const std::function<void(UserAnnotation&)>& change,
                               bool undoable = true);

    GuideDocument* document_;
    AnnotationToolState* tools_;
    QUndoStack* undoStack_;
    Step step_;
    std::optional<Guide> dragStart_;
};

} // namespace quorva
