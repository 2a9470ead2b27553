#pragma once

// The selection overlay: one window per screen over everything, showing the
// prompt, the outline of the element under the pointer and its name. The
// windows are shaped to what they draw (a bounding shape) and take no input
// at all (an empty input shape), so every click reaches what is underneath.

#include "pins/PinCoordinator.h"

#include <QPointer>
#include <QWidget>

#include <vector>

namespace quorva {

class SelectionOverlayWindow final : public QWidget {
    Q_OBJECT
public:
    explicit SelectionOverlayWindow(QRect screenGeometry);
    void setModel(const PinOverlayModel& model);
    const PinOverlayModel& model() const { return model_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect bannerRect() const;
    QRect labelRect() const;
    QRect localHighlight() const;
    void reshape();

    QRect screen_;
    PinOverlayModel model_;
};

class SelectionOverlay final : public PinOverlay {
public:
    ~SelectionOverlay() override;
    void show(const PinOverlayModel& model) override;
    void update(const PinOverlayModel& model) override;
    void hide() override;
    const std::vector<QPointer<SelectionOverlayWindow>>& windows() const { return windows_; }

private:
    std::vector<QPointer<SelectionOverlayWindow>> windows_;
};

} // namespace quorva
