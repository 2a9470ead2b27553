#pragma once

// The right-hand panel for the selected step: its place, the drawing card,
// title and description, frame, show switches, hidden areas ("Find &
// hide"), the backdrop and padding, zoom with its navigator, the magnifier
// and where and when the step was recorded. Step changes are undoable with
// their names; typing is not; the backdrop, padding and magnifier are
// application-wide settings and not undoable.

#include "annotations/AnnotationTools.h"
#include "editor/StepEdits.h"
#include "model/Step.h"

#include <QPointer>
#include <QImage>
#include <QScrollArea>

#include <filesystem>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QToolButton;
class QUndoStack;

namespace quorva {

class AnnotationInspectorView;
class GuideDocument;
class HiddenAreasPopover;
class ToggleSwitch;
class UserDefaults;
class ZoomNavigator;

class StepInspector : public QScrollArea {
    Q_OBJECT

public:
    StepInspector(GuideDocument* document, AnnotationToolState* tools, QUndoStack* undoStack, UserDefaults& defaults,
                  QWidget* parent = nullptr);
    ~StepInspector() override;

    void setStep(const Step& step, int number);
    AnnotationInspectorView* annotationInspector() const { return annotations_; }

    // "Find & hide" on the shown step; the result comes back on this thread.
    void startScan();
    bool isScanning() const { return scanning_; }
    const QString& scanNote() const { return scanNote_; }
    void openFrameDialog();
    void openPaletteDialog();
    // The list of what is hidden on the step, hanging from the count badge.
    bool showsHiddenList() const { return showsHiddenList_; }
    void setShowsHiddenList(bool shown);
    HiddenAreasPopover* hiddenList() const;

signals:
    void scanFinished();

private:
    void refresh();
    void refreshSettings();
    QWidget* buildContent();
    bool edit(const QString& name, const std::function<void(Step&)>& change);

    QPointer<GuideDocument> document_;
    AnnotationToolState* tools_;
    QUndoStack* undoStack_;
    UserDefaults& defaults_;
    std::uint64_t observer_ = 0;
    std::optional<Step> step_;
    int number_ = 1;
    bool refreshing_ = false;

    bool scanning_ = false;
    bool showsHiddenList_ = false;
    QPointer<HiddenAreasPopover> hiddenList_;
    QString scanNote_;
    stepedit::DragUndo zoomDrag_;
    std::filesystem::path navigatorFile_;
    std::optional<QImage> navigatorPicture_;

    QLabel* place_ = nullptr;
    AnnotationInspectorView* annotations_ = nullptr;
    QPlainTextEdit* title_ = nullptr;
    QPlainTextEdit* detail_ = nullptr;
    QToolButton* frameThumb_ = nullptr;
    QPushButton* frameChange_ = nullptr;
    QWidget* frameRow_ = nullptr;
    ToggleSwitch* highlight_ = nullptr;
    QWidget* keyCapsRow_ = nullptr;
    ToggleSwitch* keyCaps_ = nullptr;
    QWidget* stepLabelRow_ = nullptr;
    ToggleSwitch* stepLabel_ = nullptr;
    QPushButton* resetHighlight_ = nullptr;
    QWidget* hiddenRow_ = nullptr;
    QPushButton* hiddenCount_ = nullptr;
    ToggleSwitch* hide_ = nullptr;
    QWidget* scanRow_ = nullptr;
    QPushButton* scanButton_ = nullptr;
    QLabel* privacyNote_ = nullptr;
    ToggleSwitch* background_ = nullptr;
    QWidget* swatchRow_ = nullptr;
    std::vector<QToolButton*> swatches_;
    QWidget* paddingRow_ = nullptr;
    std::vector<QToolButton*> paddings_;
    ToggleSwitch* zoom_ = nullptr;
    QWidget* zoomControls_ = nullptr;
    QSlider* zoomSlider_ = nullptr;
    QLabel* zoomReadout_ = nullptr;
    ZoomNavigator* navigator_ = nullptr;
    QPushButton* recenter_ = nullptr;
    ToggleSwitch* magnifier_ = nullptr;
    QLabel* recorded_ = nullptr;
};

} // namespace quorva
