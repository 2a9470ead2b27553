#include "editor/ZoomNavigator.h"

#include "look/SharedLook.h"

#include "editor/PaneGeometry.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace quorva {

ZoomNavigator::ZoomNavigator(QWidget* parent) : QWidget(parent)
{
    setObjectName("zoomNavigator");
    setAccessibleName("Zoomed area");
    setAccessibleDescription("Drag to move the zoom");
    setCursor(Qt::OpenHandCursor);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ZoomNavigator::setPicture(std::optional<QImage> image, double aspect)
{
    image_ = std::move(image);
    aspect_ = aspect > 0 ? aspect : 1.6;
    updateGeometry();
    update();
}

void ZoomNavigator::setZoomedRect(const NormalizedRect& rect)
{
    rect_ = rect;
    update();
}

int ZoomNavigator::heightForWidth(int width) const
{
    return int(width / aspect_ + 0.5);
}

QSize ZoomNavigator::sizeHint() const
{
    return {256, heightForWidth(256)};
}

QSizeF ZoomNavigator::mapSize() const
{
    // The map keeps the picture's shape inside the widget.
    const double w = std::min<double>(width(), height() * aspect_);
    return {w, w / aspect_};
}

void ZoomNavigator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF map = mapSize();
    const QRectF whole(QPointF(), map);
    QPainterPath clip;
    clip.addRoundedRect(whole, 6, 6);
    painter.setClipPath(clip);
    if (image_)
        painter.drawImage(whole, *image_);
    else
        painter.fillRect(whole, Palette::well().current());
    const QRectF r = panegeometry::navigatorFrame(rect_, map);
    QPainterPath dim;
    dim.setFillRule(Qt::OddEvenFill);
    dim.addRect(whole);
    dim.addRect(r);
    painter.fillPath(dim, QColor(0, 0, 0, 97));
    painter.setPen(QPen(QColor(0, 117, 222), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(r.adjusted(1, 1, -1, -1), 3, 3);
    painter.setClipping(false);
    painter.setPen(QPen(QColor(0, 0, 0, 31), 0.5));
    painter.drawRoundedRect(whole.adjusted(0.25, 0.25, -0.25, -0.25), 6, 6);
}

void ZoomNavigator::moved(QPointF location)
{
    const QSizeF map = mapSize();
    if (!dragging_) {
        dragging_ = true;
        if (onBegin)
            onBegin();
        grab_ = panegeometry::navigatorGrab(location, panegeometry::navigatorFrame(rect_, map));
    }
    const QPointF c = panegeometry::navigatorCenter(location, grab_, map);
    if (onMove)
        onMove(c.x(), c.y());
}

void ZoomNavigator::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        moved(event->position());
}

void ZoomNavigator::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging_)
        moved(event->position());
}

void ZoomNavigator::mouseReleaseEvent(QMouseEvent*)
{
    if (!dragging_)
        return;
    dragging_ = false;
    if (onEnd)
        onEnd();
}

} // namespace quorva
