#pragma once

// The card that restyles the selected drawing: its kind and delete button,
// colour swatches and the controls of its kind. Thin over
// AnnotationInspectorModel; shows nothing while no drawing of its step is
// selected.

#include "editor/AnnotationInspectorModel.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QSlider;
class QToolButton;

namespace quorva {

class ToggleSwitch;

class AnnotationInspectorView : public QWidget {
    Q_OBJECT

public:
    AnnotationInspectorView(GuideDocument* document, AnnotationToolState* tools, QUndoStack* undoStack,
                            QWidget* parent = nullptr);
    void setStep(const Step& step);
    AnnotationInspectorModel& model() { return model_; }

private:
    void refresh();

    AnnotationInspectorModel model_;
    AnnotationToolState* tools_;
    QLabel* header_;
    QWidget* swatches_;
    std::vector<QToolButton*> swatchButtons_;
    QWidget* sliderRow_;
    QLabel* sliderLabel_;
    QSlider* slider_;
    QLabel* sliderValue_;
    QWidget* styleRow_;
    QComboBox* style_;
    QWidget* pointerRow_;
    ToggleSwitch* pointer_;
    QLabel* hint_;
    std::optional<InspectorSlider> sliderSpec_;
    bool refreshing_ = false;
};

} // namespace quorva
