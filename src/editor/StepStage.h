#pragma once

// The centre pane: the selected step large — its title and description
// edited in place (with the dictation button), a "Check this step" flag, and
// its picture on the backdrop with the drawing layer and the magnifier lens.

#include "annotations/AnnotationTools.h"
#include "editor/EditorHost.h"
#include "model/Step.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QUndoStack;

namespace quorva {

class AnnotationCanvasView;
class Dictation;
class DictationButton;
class GrowingTextField;
class GuideDocument;
class MagnifierLens;
class StepPictureView;
class UserDefaults;

class StepStage : public QWidget {
    Q_OBJECT

public:
    StepStage(GuideDocument* document, AnnotationToolState* tools, QUndoStack* undoStack, Dictation* dictation,
              const EditorHost& host, UserDefaults& defaults, QWidget* parent = nullptr);
    ~StepStage() override;

    // Shows `step` (a copy; edits go to the live step by id).
    void setStep(const Step& step, int number);
    // Follows the editor settings (backdrop, padding, palette, magnifier).
    void refreshSettings();

    StepPictureView* picture() const { return picture_; }
    AnnotationCanvasView* canvas() const { return canvas_; }
    MagnifierLens* lens() const { return lens_; }
    // The stored lens change: centre to the step ("Move Magnifier"), size to the settings.
    void applyLensChange(std::optional<QPointF> center, std::optional<double> custom);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutPicture();
    void refreshLens();
    QRectF areaRect() const;

    QPointer<GuideDocument> document_;
    AnnotationToolState* tools_;
    QUndoStack* undoStack_;
    UserDefaults& defaults_;
    std::uint64_t observer_ = 0;
    std::optional<Step> step_;
    int number_ = 1;

    GrowingTextField* title_;
    QWidget* review_;
    GrowingTextField* detail_;
    DictationButton* dictationButton_;
    QWidget* header_;
    StepPictureView* picture_ = nullptr;
    AnnotationCanvasView* canvas_ = nullptr;
    MagnifierLens* lens_ = nullptr;
    QRectF backdrop_;
    bool background_ = true;
};

} // namespace quorva
