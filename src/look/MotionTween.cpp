#include "look/MotionTween.h"

#include "look/DesktopAppearance.h"

namespace quorva {

MotionTween::MotionTween(int durationMs, QEasingCurve curve, double value, QObject* parent)
    : QObject(parent), value_(value), target_(value)
{
    animation_.setDuration(durationMs);
    animation_.setEasingCurve(curve);
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        if (animation_.state() == QAbstractAnimation::Running)
            set(v.toDouble());
    });
    connect(&animation_, &QVariantAnimation::finished, this, [this] {
        set(target_);
        emit arrived();
    });
    // The desktop turning animations off ends what glides now.
    connect(&DesktopAppearance::instance(), &DesktopAppearance::reduceMotionChanged, this, [this](bool reduce) {
        if (reduce && isGliding())
            jumpTo(target_);
    });
}

void MotionTween::glideTo(double to)
{
    glide(value_, to);
}

void MotionTween::glide(double from, double to)
{
    if (motionReduced() || from == to) {
        jumpTo(to);
        return;
    }
    animation_.stop();
    target_ = to;
    set(from);
    animation_.setStartValue(from);
    animation_.setEndValue(to);
    animation_.start();
}

void MotionTween::jumpTo(double value)
{
    const bool wasGliding = isGliding();
    target_ = value;
    if (wasGliding) {
        // Stopping by hand does not report the end: report it here.
        animation_.stop();
    }
    set(value);
    emit arrived();
}

bool MotionTween::isGliding() const
{
    return animation_.state() == QAbstractAnimation::Running;
}

void MotionTween::set(double value)
{
    if (value == value_)
        return;
    value_ = value;
    emit valueChanged(value);
}

} // namespace quorva
