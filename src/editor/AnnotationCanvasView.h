#pragma once

// The drawing layer over a step's picture: feeds the pointer to the
// CanvasController and draws the drawing in progress, the selection chrome,
// the delete button and the in-place text and label editors.

#include "editor/CanvasController.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <string>

class QLineEdit;
class QToolButton;

namespace quorva {

class StepPictureView;

class AnnotationCanvasView : public QWidget {
    Q_OBJECT

public:
    AnnotationCanvasView(GuideDocument* document, AnnotationToolState* tools, QUndoStack* undoStack,
                         StepPictureView* picture);

    void setStep(const Step& step, int number);
    CanvasController& controller() { return controller_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followPicture();
    void refreshSourceSize();
    void syncChildren();
    void updateCursor();

    GuideDocument* document_;
    AnnotationToolState* tools_;
    StepPictureView* picture_;
    CanvasController controller_;
    QLineEdit* textEditor_;
    QLineEdit* labelEditor_;
    QToolButton* deleteButton_;
    std::optional<QPointF> pressAt_;
    bool ignoreRelease_ = false;
    std::optional<Uuid> textEditorFor_;
    // Source sizes seen in the render cache, by picture file.
    std::map<std::string, QSizeF> knownSizes_;
};

} // namespace quorva
