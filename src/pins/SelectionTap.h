#pragma once

// The pick tap over the X11 pointer and keyboard grab: events come back to
// the interface thread, which keeps the grab's watchdog fed.

#include "pins/PinCoordinator.h"
#include "platform/X11SelectionGrab.h"

#include <QObject>

class QTimer;

namespace quorva {

class SelectionTap final : public QObject, public PinSelectionTap {
    Q_OBJECT
public:
    SelectionTap();
    ~SelectionTap() override;
    bool start() override;
    void stop() override;
    bool isGrabbing() const { return grab_.isGrabbing(); }

private:
    X11SelectionGrab grab_;
    QTimer* heartbeat_ = nullptr;
};

} // namespace quorva
