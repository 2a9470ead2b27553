#include "editor/MagnifierLens.h"

#include "document/StepImage.h"
#include "editor/StepPictureView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quorva {

namespace {
constexpr int kMargin = 12; // room for the handle past the circle
constexpr double kHandle = 14;
} // namespace

MagnifierLens::MagnifierLens(StepPictureView* picture, GuideDocument* document, const Step& step, int number,
                             Change onChange)
    : QWidget(picture), picture_(picture), render_(std::make_unique<StepImage>(document, step, number, 1800)),
      onChange_(std::move(onChange))
{
    setObjectName("magnifierLens");
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setToolTip("Drag to move the magnifier");
    picture->installEventFilter(this);
    connect(render_.get(), &StepImage::imageChanged, this, qOverload<>(&QWidget::update));
    connect(picture, &StepPictureView::pictureRectChanged, this, &MagnifierLens::place);
    render_->load();
    place();
}

MagnifierLens::~MagnifierLens() = default;

void MagnifierLens::setStep(const Step& step, int number)
{
    render_->update(step, number);
}

const std::optional<QImage>& MagnifierLens::render() const
{
    return render_->image();
}

QPainterPath MagnifierLens::pictureShape() const
{
    if (!picture_)
        return {};
    return picture_->pictureShape().translated(-QPointF(pos()));
}

void MagnifierLens::setLens(QPointF center, panegeometry::Lens lens, double zoom)
{
    center_ = center;
    lens_ = lens;
    zoom_ = zoom;
    place();
}

QSizeF MagnifierLens::pictureSize() const
{
    return picture_ ? picture_->pictureRect().size() : QSizeF();
}

double MagnifierLens::diameter() const
{
    return panegeometry::lensSize(lens_, pictureSize(), resize_);
}

QPointF MagnifierLens::centerOnPicture() const
{
    return panegeometry::lensPosition(center_, pictureSize(), moveOffset_);
}

void MagnifierLens::place()
{
    if (!picture_)
        return;
    const double d = diameter();
    const QPointF at = picture_->pictureRect().topLeft() + centerOnPicture();
    setGeometry(QRectF(at.x() - d / 2, at.y() - d / 2, d + kMargin, d + kMargin).toAlignedRect());
    // Only the circle and the handle take the pointer.
    QPainterPath shape;
    shape.addEllipse(QRectF(0, 0, d, d));
    const double h = d - 0.146 * d; // the handle's centre on the rim, lower right
    shape.addEllipse(QRectF(h - kHandle / 2 - 2, h - kHandle / 2 - 2, kHandle + 4, kHandle + 4));
    // ... and only where the picture shows (not past its rounded corners).
    setMask(QRegion(shape.intersected(pictureShape()).toFillPolygon().toPolygon()));
    raise();
    update();
}

bool MagnifierLens::onHandle(QPointF local) const
{
    const double d = diameter();
    const double h = d - 0.146 * d;
    return QLineF(local, QPointF(h, h)).length() <= kHandle / 2 + 3;
}

bool MagnifierLens::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == picture_ && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void MagnifierLens::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The lens, ring and handle included, is cut to the picture's corners.
    painter.setClipPath(pictureShape());
    const double d = diameter();
    const QRectF circle(0, 0, d, d);
    QPainterPath clip;
    clip.addEllipse(circle);
    painter.save();
    painter.setClipPath(clip, Qt::IntersectClip);
    painter.fillRect(circle, Qt::white);
    if (const auto& image = render_->image()) {
        const QSizeF size = pictureSize();
        const QPointF pos = centerOnPicture();
        painter.translate(d / 2 - zoom_ * pos.x(), d / 2 - zoom_ * pos.y());
        painter.scale(zoom_, zoom_);
        painter.drawImage(QRectF(QPointF(0, 0), size), *image);
    }
    painter.restore();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 3));
    painter.drawEllipse(circle.adjusted(1.5, 1.5, -1.5, -1.5));
    painter.setPen(QPen(hovering_ ? QColor(0, 117, 222, 178) : QColor(0, 0, 0, 36), 1));
    painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    // The resize handle.
    const double h = d - 0.146 * d;
    painter.setOpacity(hovering_ || resize_ != 0 ? 1.0 : 0.85);
    painter.setBrush(Qt::white);
    painter.setPen(QPen(QColor(0, 117, 222), 2));
    painter.drawEllipse(QPointF(h, h), kHandle / 2 - 1, kHandle / 2 - 1);
}

void MagnifierLens::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    pressAt_ = event->globalPosition();
    resizing_ = onHandle(event->position());
    dragging_ = false;
}

void MagnifierLens::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressAt_) {
        const bool handle = onHandle(event->position());
        setCursor(handle ? Qt::SizeFDiagCursor : Qt::OpenHandCursor);
        setToolTip(handle ? "Drag to make the magnifier bigger or smaller" : "Drag to move the magnifier");
        return;
    }
    const QPointF t = event->globalPosition() - *pressAt_;
    if (!dragging_ && QLineF(QPointF(), t).length() < (resizing_ ? 1 : 2))
        return;
    dragging_ = true;
    if (resizing_)
        resize_ = t.x() + t.y();
    else
        moveOffset_ = t;
    place();
}

void MagnifierLens::mouseReleaseEvent(QMouseEvent* event)
{
    if (!pressAt_)
        return;
    const QPointF t = event->globalPosition() - *pressAt_;
    pressAt_.reset();
    if (!dragging_)
        return;
    dragging_ = false;
    const QSizeF size = pictureSize();
    if (resizing_) {
        const double fraction = panegeometry::lensResizeEnd(lens_, size, t);
        resize_ = 0;
        lens_.customFraction = fraction;
        place();
        if (onChange_)
            onChange_(std::nullopt, fraction);
    } else {
        const QPointF center = panegeometry::lensMoveEnd(center_, size, t);
        moveOffset_ = {};
        center_ = center;
        place();
        if (onChange_)
            onChange_(center, std::nullopt);
    }
}

void MagnifierLens::enterEvent(QEnterEvent* event)
{
    hovering_ = true;
    update();
    QWidget::enterEvent(event);
}

void MagnifierLens::leaveEvent(QEvent* event)
{
    hovering_ = false;
    update();
    QWidget::leaveEvent(event);
}

} // namespace quorva
