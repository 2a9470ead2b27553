#pragma once

// The round magnifying glass over the stage's picture: shows the rendered
// step enlarged around its centre; dragged to move, its rim handle dragged
// to resize. Reports the end of each drag; the stage stores it.

#include "editor/PaneGeometry.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace quorva {

class StepPictureView;

class MagnifierLens : public QWidget {
    Q_OBJECT

public:
    // (centre in view space, or nothing) and (diameter fraction, or nothing).
    using Change = std::function<void(std::optional<QPointF>, std::optional<double>)>;

    MagnifierLens(StepPictureView* picture, Change onChange);

    void setLens(QPointF center, panegeometry::Lens lens, double zoom);
    double diameter() const;
    QPointF centerOnPicture() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    bool onHandle(QPointF local) const;
    QSizeF pictureSize() const;

    QPointer<StepPictureView> picture_;
    Change onChange_;
    QPointF center_{0.5, 0.5};
    panegeometry::Lens lens_;
    double zoom_ = 2.0;
    QPointF moveOffset_;
    double resize_ = 0;
    std::optional<QPointF> pressAt_;
    bool resizing_ = false;
    bool dragging_ = false;
    bool hovering_ = false;
};

} // namespace quorva
