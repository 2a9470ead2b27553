#pragma once

// The guide editor proper: the toolbar (back, title, drawing tools, copy,
// preview, download, help), the status banner, the notes strip, a notice
// when saving fails, and the three pane slots (steps, stage, inspector).
// Owns the screen's undo stack and drawing tool state; keeps the guide saved.

#include "annotations/AnnotationTools.h"
#include "editor/EditorHost.h"
#include "model/Guide.h"
#include "model/SessionStore.h"

#include <QPointer>
#include <QWidget>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QUndoStack;
class QVBoxLayout;

namespace quorva {

class Dictation;
class GuideDocument;
class StepInspector;
class StepStage;
class StepsRail;

class GuideEditorBody : public QWidget {
    Q_OBJECT

public:
    GuideEditorBody(EditorHost host, SessionSummary session, GuideDocument* document, QWidget* parent = nullptr);
    ~GuideEditorBody() override;

    QUndoStack* undoStack() const { return undoStack_; }
    AnnotationToolState* tools() { return &tools_; }
    // The screen's dictation object, for the step panes; may be none.
    Dictation* dictation() const { return dictation_.get(); }
    // The step shown and its 1-based number: the selected step, else the first.
    static std::optional<std::pair<std::size_t, int>> currentStepIndex(const Guide& guide,
                                                                       const std::optional<Uuid>& selected);
    // "3 steps · 0:42"
    StepsRail* rail() const { return rail_; }
    StepStage* stage() const { return stage_; }
    StepInspector* inspector() const { return inspector_; }
    static QString summaryLine(std::size_t steps, double seconds);
    // The banner text while a new shot is added, when any.
    void refreshStatus();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* buildToolbar();
    QWidget* buildRail();
    void guideChanged();
    void refreshRail();
    void refreshStage();
    void refreshTexts();
    // The notes strip; a note about the models follows their state as it changes.
    void refreshNotes();
    void installEditMenu();
    void removeEditMenu();
    void showPreview();
    void showAddStepMenu();
    void captureNewShot();
    void showFramePicker();
    void chooseImages();
    void uploadImages(const QStringList& files);
    void addResultStep();
    void showSaveFailed(const QString& description);
    void showDetails();
    void confirmRegenerate();
    // Asks before taking the published copy down; answers at once (the
    // question shows without waiting).
    void confirmUnpublish();

    EditorHost host_;
    SessionSummary session_;
    QPointer<GuideDocument> document_;
    QUndoStack* undoStack_;
    AnnotationToolState tools_;
    std::unique_ptr<Dictation> dictation_;

    QLineEdit* titleField_ = nullptr;
    QLabel* summary_ = nullptr;
    QLabel* banner_ = nullptr;
    QLabel* notes_ = nullptr;
    QLabel* saveNotice_ = nullptr;
    StepsRail* rail_ = nullptr;
    QWidget* stageSlot_ = nullptr;
    QVBoxLayout* stageLayout_ = nullptr;
    QWidget* inspectorSlot_ = nullptr;
    StepStage* stage_ = nullptr;
    StepInspector* inspector_ = nullptr;
    QLabel* noSteps_ = nullptr;
    QPointer<QMenu> editMenu_;
    QAction* undoAction_ = nullptr;
    QAction* redoAction_ = nullptr;
    bool appeared_ = false;
    std::optional<QString> windowTitleBefore_;
};

} // namespace quorva
