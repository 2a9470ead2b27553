#pragma once

// "Add steps from recorded frames": every recorded frame as a thumbnail
// with its time; frames that are steps already are marked and disabled;
// picked frames are numbered in recording order and added as steps at once.

#include <QDialog>
#include <QPointer>

#include <vector>

class QLabel;
class QPushButton;
class QUndoStack;

namespace quorva {

class GuideDocument;

class FramePickerSheet : public QDialog {
    Q_OBJECT

public:
    FramePickerSheet(GuideDocument* document, QUndoStack* undoStack, QWidget* parent = nullptr);

    const std::vector<std::int64_t>& picked() const { return picked_; }
    void toggle(std::int64_t index);
    void add();

private:
    void refresh();

    QPointer<GuideDocument> document_;
    QUndoStack* undoStack_;
    std::vector<std::int64_t> picked_;
    QWidget* grid_;
    QLabel* status_;
    QPushButton* add_;
};

} // namespace quorva
