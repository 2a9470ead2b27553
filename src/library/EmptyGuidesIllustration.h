#pragma once

// The drawing of the first-run empty library: a window being recorded with a
// pointer clicking a button, two guide step cards fanned out, an arrow badge
// between them and a soft glow. The window and the cards bob gently; a timer
// drives the motion only while the drawing is shown, and never with reduced
// motion.

#include <QColor>
#include <QWidget>

#include <functional>

class QTimer;

namespace quorva {

class EmptyGuidesIllustration : public QWidget {
    Q_OBJECT
public:
    explicit EmptyGuidesIllustration(QColor blue, QWidget* parent = nullptr);

    void setReduceMotion(bool on);
    bool isAnimating() const;
    // The clock in seconds (default: since 1 January 2001 UTC).
    void setClock(std::function<double()> clock) { clock_ = std::move(clock); }
    // The vertical offset of a layer with this phase at time t.
    static double bob(double t, double phase);
    // Draws the pose at time t into a 360×220 box at the painter's origin.
    void paintPose(QPainter& p, double t) const;
    QSize sizeHint() const override { return {360, 220}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateTimer();

    QColor blue_;
    bool reduceMotion_ = false;
    QTimer* timer_ = nullptr;
    std::function<double()> clock_;
};

} // namespace quorva
