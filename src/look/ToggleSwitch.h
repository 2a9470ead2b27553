#pragma once

// A switch of the mini size: a rounded track with a round knob, blue when on.
// Checkable like a check box (click, Space), with its label hidden: the row
// beside it names it, and its accessible name says the same.

#include <QAbstractButton>

namespace quorva {

class ToggleSwitch : public QAbstractButton {
    Q_OBJECT

public:
    explicit ToggleSwitch(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The track, centred in the widget.
    QRectF trackRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace quorva
