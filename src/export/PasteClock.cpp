#include "export/PasteClock.h"

#include <QPointer>
#include <QTimer>

#include <cmath>
#include <ctime>

namespace quorva {
namespace {

class QtPasteTimer final : public PasteTimer {
public:
    QtPasteTimer(double seconds, std::function<void()> action) : timer_(new QTimer)
    {
        timer_->setSingleShot(true);
        timer_->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer_, &QTimer::timeout, timer_, std::move(action));
        timer_->start(static_cast<int>(std::lround(std::max(0.0, seconds) * 1000)));
    }
    ~QtPasteTimer() override { cancel(); }
    void cancel() override
    {
        if (timer_) {
            timer_->stop();
            // The action may be the one running now: delete later.
            timer_->deleteLater();
            timer_ = nullptr;
        }
    }

private:
    QPointer<QTimer> timer_;
};

} // namespace

double QtPasteClock::seconds()
{
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

std::unique_ptr<PasteTimer> QtPasteClock::after(double seconds, std::function<void()> action)
{
    return std::make_unique<QtPasteTimer>(seconds, std::move(action));
}

} // namespace quorva
