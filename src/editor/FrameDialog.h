#pragma once

// "Choose a frame for step N": the frames recorded around the step as a
// grid; the step's frame, the frame closest to its action ("· Click") and
// the picked one are marked; "Use this frame" stores the pick ("Choose Frame").

#include "model/Uuid.h"

#include <QDialog>
#include <QPointer>

#include <optional>

class QGridLayout;
class QLabel;
class QUndoStack;

namespace quorva {

class GuideDocument;

class FrameDialog : public QDialog {
    Q_OBJECT

public:
    FrameDialog(GuideDocument* document, QUndoStack* undoStack, const Uuid& stepID, QWidget* parent = nullptr);

    const std::optional<std::int64_t>& picked() const { return picked_; }
    void pick(std::int64_t index);
    void useThisFrame();

private:
    void refresh();

    QPointer<GuideDocument> document_;
    QUndoStack* undoStack_;
    Uuid stepID_;
    std::optional<std::int64_t> picked_;
    QLabel* title_;
    QLabel* subtitle_;
    QWidget* grid_;
    QGridLayout* cells_;
};

} // namespace quorva
