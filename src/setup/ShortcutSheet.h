#pragma once

// The sheet that changes the two global shortcuts. Each recorder shows its
// shortcut as key caps; clicking it listens for the next key press (the
// global hot keys suspended meanwhile), which the application state checks
// and takes, or refuses with a reason.

#include "setup/ShortcutRecorderModel.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;

namespace quorva {

class ShortcutSheet : public QDialog {
public:
    struct Model {
        std::function<Shortcut(ShortcutKind)> current;
        std::function<std::optional<ShortcutProblem>(ShortcutKind, const Shortcut&)> setShortcut;
        std::function<void(bool)> suspendHotKeys;
        // Whether Quorva's icon shows in a system tray; unknown when unset.
        std::function<bool()> trayShown;
    };

    explicit ShortcutSheet(Model model, QWidget* parent = nullptr);
    ~ShortcutSheet() override;

    ShortcutRecorderModel& recorder(ShortcutKind kind);
    const ShortcutListening& listening() const { return *listening_; }

    // A Qt key press as the recorders take it; none for a modifier alone.
    static std::optional<ShortcutKeyEvent> keyEventFrom(const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    QWidget* makeRecorder(ShortcutRecorderModel& recorder);
    void refresh();

    Model model_;
    std::unique_ptr<ShortcutListening> listening_;
    std::unique_ptr<ShortcutRecorderModel> recording_;
    std::unique_ptr<ShortcutRecorderModel> paste_;
    std::vector<std::function<void()>> refreshers_;
};

} // namespace quorva
