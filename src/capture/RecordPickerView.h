#pragma once

#include "capture/RecordPickerLayout.h"
#include "capture/RecordPickerModel.h"
#include "capture/RecordTarget.h"

#include <QPointer>
#include <QtWidgets/QWidget>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace quorva {

class PickerCard;
class Thumbnail;

// The picker's content: a header, the display cards, the window cards in a
// scrolling grid, and a footer with the shortcut hint and Cancel.
class RecordPickerView : public QWidget {
public:
    RecordPickerView(RecordPickerModel* model, RecordPickerMetrics metrics, std::string shortcutText,
                     std::function<void(RecordTarget)> onPick, std::function<void()> onCancel,
                     QWidget* parent = nullptr);

    const RecordPickerMetrics& metrics() const { return metrics_; }
    // What the body shows now (for the panel's owner and for checks).
    const std::vector<PickerCard*>& screenCards() const { return screenCards_; }
    const std::vector<PickerCard*>& windowCards() const { return windowCards_; }
    QLabel* screensCaption() const { return screensCaption_; }
    QLabel* windowCountLabel() const { return windowCount_; }
    QLabel* errorLabel() const { return error_; }
    QLabel* emptyLabel() const { return empty_; }
    QScrollArea* windowsArea() const { return windowsArea_; }
    QToolButton* closeButton() const { return closeButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildBody();
    void refreshThumbnails();
    PickerCard* makeScreenCard(const RecordPickerModel::ScreenItem* item, int screenCount);
    PickerCard* makeWindowCard(const RecordPickerModel::WindowItem& item);

    QPointer<RecordPickerModel> model_;
    RecordPickerMetrics metrics_;
    std::string shortcutText_;
    std::function<void(RecordTarget)> onPick_;
    std::function<void()> onCancel_;

    QWidget* body_ = nullptr;
    QVBoxLayout* bodyLayout_ = nullptr;
    QToolButton* closeButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QLabel* screensCaption_ = nullptr;
    QLabel* windowCount_ = nullptr;
    QLabel* error_ = nullptr;
    QLabel* empty_ = nullptr;
    QScrollArea* windowsArea_ = nullptr;
    std::vector<PickerCard*> screenCards_;
    std::vector<PickerCard*> windowCards_;
    std::vector<std::pair<std::uint32_t, Thumbnail*>> screenThumbs_;
    std::vector<std::pair<std::uint32_t, Thumbnail*>> windowThumbs_;
    // What the body was built for; a change of it rebuilds the body.
    std::vector<std::uint32_t> builtScreens_;
    std::vector<std::uint32_t> builtWindows_;
    int builtState_ = -1;
};

} // namespace quorva
