#pragma once

// The ticking clock behind a spinner, a level bar or any other drawing that
// moves by itself. A widget says whether it wants to move (start, stop); the
// clock ticks only while it is wanted and the desktop lets things move, and
// follows the desktop's animations switch live. Widgets draw their still
// state while `still()` (reduced motion) and repaint on `motionSwitched`.

#include <QObject>
#include <QTimer>

class QProgressBar;

namespace quorva {

class MotionTimer : public QObject {
    Q_OBJECT
public:
    explicit MotionTimer(int intervalMs, QObject* parent = nullptr);

    // Whether the owner wants to move (a spinner shown, a level listening).
    void start();
    void stop();
    bool isWanted() const { return wanted_; }
    // Whether it ticks now: wanted and motion not reduced.
    bool isActive() const { return timer_.isActive(); }
    // Whether the owner draws its still state: motion is reduced.
    static bool still();
    void setInterval(int intervalMs) { timer_.setInterval(intervalMs); }

signals:
    void timeout();
    // The desktop's animations switch changed: repaint, still or moving.
    void motionSwitched();

private:
    void follow();

    QTimer timer_;
    bool wanted_ = false;
};

// Makes `bar` a busy bar (no known end) whose style sweeps while things may
// move, and that rests, empty, while motion is reduced, now or later.
void makeBusyBar(QProgressBar* bar);
// Whether `bar` sweeps now (a busy bar while motion is not reduced).
bool busyBarSweeps(const QProgressBar* bar);

} // namespace quorva
