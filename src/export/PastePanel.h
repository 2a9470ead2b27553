#pragma once

// The small floating window of the paste queue: what is happening (being
// prepared, ready with the keys to press, pasting with a progress bar,
// stopped with the reason, done) and the buttons that go with it. It stays
// above other windows on every workspace and never takes the keyboard focus
// from the application the guide is pasted into.

#include "export/PasteQueue.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace quorva {

// One key of the paste shortcut as the hint draws it: the cap text and the
// spoken name (the Linux key name for a modifier, else the key label).
struct HintKey {
    std::string cap;
    std::string name;
    friend bool operator==(const HintKey&, const HintKey&) = default;
};

// Splits a shortcut in stored symbols (⌃⌥⇧⌘ then the key label) into keys:
// one per leading modifier symbol, then one for the rest when not empty.
std::vector<HintKey> shortcutHintKeys(const std::string& symbolText);
// "Ctrl+Alt+Super+V" for "⌃⌥⌘V"; empty for empty.
std::string shortcutDisplayText(const std::string& symbolText);

// What the panel shows in a phase, as plain data.
struct PastePanelContent {
    enum class Icon { clipboard, download, paused, done };
    enum class Tint { accent, orange, green };
    enum class Button { stop, resume, close, cancel };
    Icon icon = Icon::clipboard;
    Tint tint = Tint::accent;
    std::string title;
    std::optional<std::string> detail;
    bool shortcutHint = false;
    // pasting: pieces done and the bar's total (at least 1).
    std::optional<std::pair<std::size_t, std::size_t>> progress;
    std::vector<Button> buttons;
    std::string closeHelp;
};
PastePanelContent pastePanelContent(const PasteQueue::Phase& phase, std::size_t pieceCount,
                                    const std::string& shortcutSymbols);

// The content of the panel window for one queue; redraws on its changes.
class PastePanelView : public QWidget {
    Q_OBJECT
public:
    PastePanelView(PasteQueue& queue, std::function<QWidget*(QWidget*)> makeWordmark, QWidget* parent = nullptr);

    // Hides the window unless a run is going; the queue stays armed. After
    // a finished run the queue lets its set go (and the window goes with it).
    void close();
    // The content now on screen (for tests).
    const PastePanelContent& content() const { return content_; }
    QPushButton* button(PastePanelContent::Button which) const;

signals:
    // The user dragged the panel: its window's top left belongs there.
    void dragged(QPoint topLeft);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void refresh();

    PasteQueue& queue_;
    PastePanelContent content_;
    QLabel* icon_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* detail_ = nullptr;
    QWidget* hint_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* stop_ = nullptr;
    QPushButton* resume_ = nullptr;
    QPushButton* close_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPoint dragOffset_;
};

// Owns the panel window: made once, hidden and shown again, never closed.
class PastePanel final : public QObject, public PastePanelHost {
    Q_OBJECT
public:
    // `makeWordmark` makes the application's wordmark for the panel's top
    // (none: the name in bold).
    explicit PastePanel(std::function<QWidget*(QWidget*)> makeWordmark = {}, QObject* parent = nullptr);
    ~PastePanel() override;

    void show(PasteQueue& queue) override;
    void hide() override;

    QWidget* window() const { return window_; }
    PastePanelView* view() const { return view_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<QWidget*(QWidget*)> makeWordmark_;
    QPointer<QWidget> window_;
    PastePanelView* view_ = nullptr;
    // Where the panel stands: the top centre, or where the user dragged it.
    QPoint place_;
    // Moves made to put the panel back since it was shown.
    int placeCorrections_ = 0;
};

} // namespace quorva
