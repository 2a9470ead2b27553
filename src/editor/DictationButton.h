#pragma once

// The microphone button beside a step's description: starts a dictation of
// the step, shows "Listening… click to stop" with moving bars while it
// records and "Transcribing…" while the speech model works, then adds the
// text to the step's description as one "Dictation" undo step.

#include "editor/EditorHost.h"
#include "model/Uuid.h"

#include <QPointer>

#include <array>
#include <QTimer>
#include <QWidget>

class QLabel;
class QToolButton;
class QUndoStack;

namespace quorva {

class Dictation;
class GuideDocument;

class DictationButton : public QWidget {
    Q_OBJECT

public:
    DictationButton(GuideDocument* document, Dictation* dictation, QUndoStack* undoStack, const EditorHost& host,
                    QWidget* parent = nullptr);

    // The step whose description is dictated. Showing another step leaves a
    // dictation of the earlier one running; its text still goes to that step.
    void setStep(const Uuid& step);
    // Bar heights at `seconds`: |sin(0.9 i + 5 t)| × 9 + 5.
    static std::array<double, 5> barHeights(double seconds);

    void press();

private:
    void refresh();

    QPointer<GuideDocument> document_;
    QPointer<Dictation> dictation_;
    QUndoStack* undoStack_;
    EditorHost host_;
    std::optional<Uuid> step_;
    bool starting_ = false;
    QToolButton* button_;
    QWidget* bars_;
    QTimer readyPoll_;
};

} // namespace quorva
