#include "look/MotionTimer.h"

#include "look/DesktopAppearance.h"

#include <QPointer>
#include <QProgressBar>

namespace quorva {

MotionTimer::MotionTimer(int intervalMs, QObject* parent) : QObject(parent)
{
    timer_.setInterval(intervalMs);
    connect(&timer_, &QTimer::timeout, this, &MotionTimer::timeout);
    connect(&DesktopAppearance::instance(), &DesktopAppearance::reduceMotionChanged, this, [this] {
        follow();
        emit motionSwitched();
    });
}

void MotionTimer::start()
{
    wanted_ = true;
    follow();
}

void MotionTimer::stop()
{
    wanted_ = false;
    follow();
}

bool MotionTimer::still()
{
    return motionReduced();
}

void MotionTimer::follow()
{
    const bool ticks = wanted_ && !motionReduced();
    if (ticks && !timer_.isActive())
        timer_.start();
    else if (!ticks)
        timer_.stop();
}

void makeBusyBar(QProgressBar* bar)
{
    // The style sweeps a bar whose range is empty; a range of one, not
    // reached, stands still.
    bar->setTextVisible(false);
    const auto follow = [bar] {
        const bool still = motionReduced();
        bar->setRange(0, still ? 1 : 0);
        bar->setValue(0);
    };
    follow();
    QObject::connect(&DesktopAppearance::instance(), &DesktopAppearance::reduceMotionChanged, bar, follow);
}

bool busyBarSweeps(const QProgressBar* bar)
{
    return bar->minimum() == 0 && bar->maximum() == 0;
}

} // namespace quorva
