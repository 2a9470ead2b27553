#pragma once

// How far a running GIF or video export has got: none (no percentage shown)
// or a fraction from 0 to 1. Lives on the interface thread; report() may be
// called from any thread and reaches it by a queued call.

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <optional>

namespace quorva {

class VideoProgress : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    const std::optional<double>& value() const { return value_; }
    // Tells readers only when the value changes.
    void setValue(std::optional<double> value)
    {
        if (value == value_)
            return;
        value_ = value;
        emit changed();
    }
    static void report(VideoProgress* progress, double fraction)
    {
        QPointer<VideoProgress> target(progress);
        QMetaObject::invokeMethod(
            progress, [target, fraction] { if (target) target->setValue(fraction); }, Qt::QueuedConnection);
    }

signals:
    void changed();

private:
    std::optional<double> value_;
};

} // namespace quorva
