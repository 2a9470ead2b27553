#include "pins/SelectionTap.h"

#include <QPointer>
#include <QTimer>

namespace quorva {

SelectionTap::SelectionTap()
{
    heartbeat_ = new QTimer(this);
    heartbeat_->setInterval(250);
    connect(heartbeat_, &QTimer::timeout, this, [this] { grab_.heartbeat(); });
    QPointer<SelectionTap> self(this);
    grab_.onSelect = [self](X11SelectionGrab::Point point) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, point] {
                if (self && self->onSelect)
                    self->onSelect(QPoint(point.x, point.y));
            },
            Qt::QueuedConnection);
    };
    auto cancel = [self] {
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                if (self && self->onCancel)
                    self->onCancel();
            },
            Qt::QueuedConnection);
    };
    grab_.onCancel = cancel;
    grab_.onReleasedByWatchdog = cancel;
}

SelectionTap::~SelectionTap() { stop(); }

bool SelectionTap::start()
{
    if (!grab_.start())
        return false;
    heartbeat_->start();
    return true;
}

void SelectionTap::stop()
{
    heartbeat_->stop();
    grab_.stop();
}

} // namespace quorva
