#pragma once

// One value gliding from where it is to where it should be (a row sliding
// aside, a footer rising, a fade), over a duration and an easing curve. While
// the desktop asks for less motion it does not glide: the value is set to its
// end at once, and a glide under way when the switch turns ends at once too.
// Every animation of the windows goes through here or through MotionTimer.

#include <QEasingCurve>
#include <QObject>
#include <QVariantAnimation>

namespace quorva {

class MotionTween : public QObject {
    Q_OBJECT
public:
    MotionTween(int durationMs, QEasingCurve curve, double value = 0, QObject* parent = nullptr);

    // Glides from the current value to `to` (from where a glide under way
    // has got to); at once while motion is reduced or when already there.
    void glideTo(double to);
    // Glides from `from` to `to` (a fade that starts from nothing).
    void glide(double from, double to);
    // Sets the value at once, ending any glide.
    void jumpTo(double value);

    double value() const { return value_; }
    double target() const { return target_; }
    bool isGliding() const;

signals:
    void valueChanged(double value);
    // The value reached its target (at once or after gliding).
    void arrived();

private:
    void set(double value);

    QVariantAnimation animation_;
    double value_ = 0;
    double target_ = 0;
};

} // namespace quorva
