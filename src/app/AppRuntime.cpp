#include "app/AppRuntime.h"
#include "model/WorkPool.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <memory>

namespace quorva {

namespace {

class QtTimerToken final : public TimerToken {
public:
    explicit QtTimerToken(QTimer* timer) : timer_(timer) {}
    ~QtTimerToken() override { cancel(); }
    void cancel() override
    {
        if (timer_) {
            timer_->stop();
            timer_->deleteLater();
            timer_ = nullptr;
        }
    }

private:
    QPointer<QTimer> timer_;
};

} // namespace

void AppRuntime::after(double seconds, std::function<void()> action)
{
    auto holder = std::make_shared<std::unique_ptr<TimerToken>>();
    *holder = schedule(seconds, false, [holder, action = std::move(action)]() mutable {
        auto keep = holder; // the token lives until this call ends
        action();
        keep->reset();
    });
}

Date QtAppRuntime::now()
{
    return quorva::now();
}

double QtAppRuntime::continuousSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

std::unique_ptr<TimerToken> QtAppRuntime::schedule(double seconds, bool repeating, std::function<void()> action)
{
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setSingleShot(!repeating);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [action = std::move(action)] { action(); });
    timer->start(int(seconds * 1000));
    return std::make_unique<QtTimerToken>(timer);
}

void QtAppRuntime::background(std::function<void()> work)
{
    runOnWorkPool(std::move(work));
}

QThreadPool& QtAppRuntime::networkPool()
{
    // Waiting threads cost no processor: enough of them for every sign-in,
    // upload and check that can run at once. Like the shared pool, it waits
    // for its work when the program ends.
    static QThreadPool pool;
    static const bool sized = [] {
        pool.setMaxThreadCount(std::max(8, QThread::idealThreadCount()));
        return true;
    }();
    (void)sized;
    return pool;
}

void QtAppRuntime::network(std::function<void()> work)
{
    networkPool().start(std::move(work));
}

void QtAppRuntime::post(std::function<void()> action)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(action), Qt::QueuedConnection);
}

void QtAppRuntime::waitUntil(const std::function<bool()>& done)
{
    // Posted calls and timers run; clicks and keys wait.
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (!done())
            QThread::msleep(5);
    }
}

} // namespace quorva
