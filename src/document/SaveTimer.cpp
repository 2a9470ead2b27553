#include "document/SaveTimer.h"

#include <QTimer>

namespace quorva {

namespace {

class EventLoopSaveTimer final : public SaveTimer {
public:
    EventLoopSaveTimer()
    {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto fire = std::move(fire_))
                fire();
        });
    }
    void start(std::chrono::milliseconds delay, std::function<void()> fire) override
    {
        fire_ = std::move(fire);
        timer_.start(delay);
    }
    void cancel() override
    {
        timer_.stop();
        fire_ = nullptr;
    }

private:
    QTimer timer_;
    std::function<void()> fire_;
};

} // namespace

std::unique_ptr<SaveTimer> makeEventLoopSaveTimer()
{
    return std::make_unique<EventLoopSaveTimer>();
}

} // namespace quorva
