#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>

namespace quorva {

// Carries progress fractions from any thread to a receiver on its own thread,
// keeping only the newest value: while one delivery is queued, later values
// replace the pending one instead of queueing more calls.
class ProgressChannel : public std::enable_shared_from_this<ProgressChannel> {
public:
    ProgressChannel(QObject* receiver, std::function<void(double)> apply)
        : receiver_(receiver), apply_(std::move(apply))
    {
    }

    void send(double fraction)
    {
        latest_.store(fraction);
        if (finished_.load() || queued_.exchange(true))
            return;
        auto self = shared_from_this();
        // Posted to the application object (the receiver lives on the main
        // thread too); the receiver is looked at only there.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [self] { self->deliver(); }, Qt::QueuedConnection);
    }

    // No value is applied after this (called on the receiver's thread).
    void finish() { finished_.store(true); }

private:
    void deliver()
    {
        queued_.store(false);
        if (!finished_.load() && receiver_)
            apply_(latest_.load());
    }

    QPointer<QObject> receiver_;
    std::function<void(double)> apply_;
    std::atomic<double> latest_ = 0;
    std::atomic<bool> queued_ = false;
    std::atomic<bool> finished_ = false;
};

} // namespace quorva
