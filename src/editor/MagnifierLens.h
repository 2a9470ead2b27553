#pragma once

// The round magnifying glass over the stage's picture: shows the rendered
// step enlarged around its centre, from a render of its own; dragged to
// move, its rim handle dragged to resize. Reports the end of each drag; the
// stage stores it. Like everything over the picture, it is cut to the
// picture's rounded corners.

#include "editor/PaneGeometry.h"
#include "model/Step.h"

#include <QImage>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace quorva {

class GuideDocument;
class StepImage;
class StepPictureView;

class MagnifierLens : public QWidget {
    Q_OBJECT

public:
    // (centre in view space, or nothing) and (diameter fraction, or nothing).
    using Change = std::function<void(std::optional<QPointF>, std::optional<double>)>;

    MagnifierLens(StepPictureView* picture, GuideDocument* document, const Step& step, int number, Change onChange);
    ~MagnifierLens() override;

    // Shows another step value (a new render when its picture changed).
    void setStep(const Step& step, int number);
    // The lens's own render of the step, once there.
    const std::optional<QImage>& render() const;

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

    // The picture's rounded shape, in this widget.
    QPainterPath pictureShape() const;

    QPointer<StepPictureView> picture_;
    std::unique_ptr<StepImage> render_;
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
