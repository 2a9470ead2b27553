#include "editor/StepPictureView.h"

#include "look/SharedLook.h"

#include "document/GuideDocument.h"
#include "platform/ImageLoader.h"

#include <QPainter>
#include <QPainterPath>

namespace quorva {

StepPictureView::StepPictureView(GuideDocument* document, const Step& step, int number, int maxPixelWidth,
                                 double cornerRadius, QWidget* parent, bool loadNow)
    : QWidget(parent), document_(document), logic_(std::make_unique<StepImage>(document, step, number, maxPixelWidth)),
      cornerRadius_(cornerRadius)
{
    setAccessibleName(logic_->accessibilityLabel());
    setMinimumSize(120, 80);
    connect(logic_.get(), &StepImage::imageChanged, this, [this] {
        if (hasPicture())
            spinner_.stop();
        update();
        emit pictureChanged();
        emit pictureRectChanged();
    });
    connect(&spinner_, &MotionTimer::timeout, this, [this] {
        spin_ = (spin_ + 1) % 12;
        update();
    });
    connect(&spinner_, &MotionTimer::motionSwitched, this, qOverload<>(&QWidget::update));
    checkSource(step);
    if (loadNow)
        loadPicture();
}

void StepPictureView::loadPicture()
{
    if (logic_->isWanted())
        return;
    if (!missing_)
        spinner_.start();
    logic_->load();
}

void StepPictureView::releasePicture()
{
    if (!logic_->isWanted())
        return;
    spinner_.stop();
    logic_->release();
}

void StepPictureView::checkSource(const Step& step)
{
    missing_ = false;
    if (!document_)
        return;
    const auto file = document_->imageURL(step);
    missing_ = !file || !readImageSize(*file);
    if (missing_)
        spinner_.stop();
}

void StepPictureView::setStep(const Step& step, int number)
{
    const QRectF before = pictureRect();
    logic_->update(step, number);
    checkSource(step);
    setAccessibleName(logic_->accessibilityLabel());
    if (logic_->isWanted() && !hasPicture() && !missing_ && !spinner_.isWanted())
        spinner_.start();
    if (pictureRect() != before)
        emit pictureRectChanged();
    update();
}

QRectF StepPictureView::pictureRect() const
{
    double aspect = logic_->placeholderAspectRatio();
    if (const auto& image = logic_->image(); image && image->height() > 0)
        aspect = double(image->width()) / image->height();
    if (!(aspect > 0))
        aspect = 1.6;
    const QRectF area = rect();
    double w = area.width();
    double h = w / aspect;
    if (h > area.height()) {
        h = area.height();
        w = h * aspect;
    }
    return {area.left() + (area.width() - w) / 2, area.top() + (area.height() - h) / 2, w, h};
}

QPainterPath StepPictureView::pictureShape() const
{
    QPainterPath shape;
    shape.addRoundedRect(pictureRect(), cornerRadius_, cornerRadius_);
    return shape;
}

int StepPictureView::heightForWidth(int width) const
{
    double aspect = logic_->placeholderAspectRatio();
    if (const auto& image = logic_->image(); image && image->height() > 0)
        aspect = double(image->width()) / image->height();
    return aspect > 0 ? int(width / aspect + 0.5) : width * 10 / 16;
}

QSize StepPictureView::sizeHint() const
{
    return {640, fitWidth_ ? heightForWidth(640) : 400};
}

void StepPictureView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF target = pictureRect();
    const QPainterPath clip = pictureShape();
    if (const auto& image = logic_->image()) {
        painter.setClipPath(clip);
        painter.drawImage(target, *image);
        return;
    }
    painter.fillPath(clip, QColor(0, 0, 0, 24));
    if (missing_) {
        painter.setPen(Palette::inkSecondary().current());
        painter.drawText(target, Qt::AlignCenter, "The picture of this step can't be found.");
        return;
    }
    // Busy indicator: twelve spokes, one lit after the other (resting while
    // motion is reduced).
    const int spin = MotionTimer::still() ? 0 : spin_;
    const QPointF c = target.center();
    for (int i = 0; i < 12; ++i) {
        painter.save();
        painter.translate(c);
        painter.rotate(i * 30);
        QColor spoke = Palette::inkSecondary().current();
        spoke.setAlphaF(0.15 + 0.85 * (((i - spin + 12) % 12) / 11.0));
        painter.setPen(QPen(spoke, 2.5, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -6), QPointF(0, -11));
        painter.restore();
    }
}

void StepPictureView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    emit pictureRectChanged();
}

} // namespace quorva
