#pragma once

#include "capture/RecordPickerLayout.h"
#include "capture/RecordPickerModel.h"
#include "capture/RecordPickerView.h"
#include "capture/RecordTarget.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace quorva {

class RecordPickerView;

// The floating "What do you want to record?" panel. One lives as long as the
// application; every opening makes a fresh model and view. The panel floats
// above other windows until a card is picked or it is cancelled (Escape,
// Cancel, the close button, or the owner's recording toggle). Main thread.
class RecordPickerPanel : public QObject {
public:
    using SourceFactory = std::function<std::shared_ptr<RecordPickerSource>()>;

    explicit RecordPickerPanel(SourceFactory sourceFactory, RecordPickerModel::Executor executor = {},
                               QObject* parent = nullptr);
    ~RecordPickerPanel() override;

    // Opens the picker (closing an open one without its cancel action).
    // `attach` with a visible library window centres it on that window's
    // screen as its child; otherwise it goes near the top of the screen under
    // the pointer. `shortcutText` is the recording shortcut's symbols.
    void show(bool attach, QWidget* libraryWindow, const std::string& shortcutText,
              std::function<void(RecordTarget)> onPick, std::function<void()> onCancel);
    // Safe when nothing is open.
    void close(bool reactivatePrevious);
    // The open test of the owner's recording toggle.
    bool isOpen() const { return panel_ != nullptr; }
    // What Escape, Cancel and the close button do: take the cancel action,
    // close (bringing back the application that was in front), run it.
    void cancel();
    // Places the panel on its screen for its current size.
    void position();

    // The open picker's parts (null while closed).
    QWidget* window() const { return panel_; }
    RecordPickerView* view() const { return view_; }
    RecordPickerModel* model() const { return model_; }
    const RecordPickerMetrics& metrics() const { return metrics_; }
    bool isAnchored() const { return anchor_ != nullptr; }

private:
    void pick(RecordTarget target);

    SourceFactory sourceFactory_;
    RecordPickerModel::Executor executor_;
    std::shared_ptr<RecordPickerSource> source_;
    QPointer<QWidget> panel_;
    QPointer<QWidget> anchor_;
    QPointer<RecordPickerView> view_;
    QPointer<RecordPickerModel> model_;
    std::function<void()> onCancel_;
    std::function<void(RecordTarget)> onPick_;
    std::optional<std::uint32_t> previousWindow_;
    RecordPickerMetrics metrics_ = RecordPickerMetrics::free();
    bool isPositioning_ = false;
};

} // namespace quorva
