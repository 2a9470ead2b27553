#pragma once

// Without a tray nothing else on screen says that a recording runs: a small
// always-on-top window does, with the elapsed time and a Stop button. It never
// takes the focus from the application being recorded, and the recorder
// leaves Quorva's own windows out of its pictures.

#include <QWidget>

#include <optional>
#include <string>

class QLabel;
class QPushButton;

namespace quorva {

// The library window's title: "Quorva", or while recording
// "● Recording 1:05 — Quorva" (`elapsed`: the recording's elapsed time).
std::string libraryWindowTitle(const std::optional<std::string>& elapsed);

class RecordingIndicator final : public QWidget {
    Q_OBJECT
public:
    explicit RecordingIndicator(QWidget* parent = nullptr);

    // Shows "● Recording <elapsed>" at the top-right corner of the primary
    // screen's free area; hides with none.
    void setElapsed(const std::optional<std::string>& elapsed);
    QString text() const;

signals:
    void stopRequested();

private:
    void place();

    QLabel* label_ = nullptr;
    QPushButton* stop_ = nullptr;
};

} // namespace quorva
