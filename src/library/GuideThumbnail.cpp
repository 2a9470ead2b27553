#include "library/GuideThumbnail.h"

#include "library/LibraryLook.h"
#include "platform/ThumbnailDecoding.h"

#include <QMetaObject>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QThreadPool>

namespace quorva {

ThumbnailLoader::ThumbnailLoader(QThreadPool* pool, QObject* parent) : QObject(parent), pool_(pool)
{
    if (!pool_) {
        ownPool_ = std::make_unique<QThreadPool>();
        ownPool_->setMaxThreadCount(2);
        pool_ = ownPool_.get();
    }
}

ThumbnailLoader::~ThumbnailLoader()
{
    *gone_ = true;
    if (ownPool_)
        ownPool_->waitForDone();
}

QImage ThumbnailLoader::thumbnail(const QString& file)
{
    if (auto it = images_.constFind(file); it != images_.constEnd())
        return *it;
    if (file.isEmpty() || done_.contains(file) || pending_.contains(file))
        return {};
    pending_.insert(file);
    decodeThumbnail(*pool_, this, {file.toStdString(), kLargestSide, gone_, {}}, [this, file](QImage image) {
        pending_.remove(file);
        done_.insert(file);
        if (!image.isNull())
            images_.insert(file, image);
        emit loaded(file);
    });
    return {};
}

void ThumbnailLoader::waitForDone()
{
    pool_->waitForDone();
}

void paintThumbnail(QPainter& p, const QRectF& frame, const QImage& image, double radius)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath shape;
    shape.addRoundedRect(frame, radius, radius);
    p.fillPath(shape, Palette::well().current());
    if (!image.isNull()) {
        p.setClipPath(shape);
        // Fill the frame keeping the aspect ratio; the overflow is cut evenly.
        const double scale = std::max(frame.width() / image.width(), frame.height() / image.height());
        const QSizeF size(image.width() * scale, image.height() * scale);
        const QRectF target(frame.center().x() - size.width() / 2, frame.center().y() - size.height() / 2, size.width(),
                            size.height());
        p.drawImage(target, image);
        p.setClipping(false);
    } else {
        const double side = std::min(16.0, std::min(frame.width(), frame.height()) - 4);
        if (side > 4) {
            const QRectF glyph(frame.center().x() - side / 2, frame.center().y() - side / 2, side, side);
            p.drawPixmap(glyph.toRect(), library::symbolPixmap("photo", Palette::inkTertiary().current(), int(side)));
        }
    }
    library::strokeRounded(p, frame, radius, Palette::hairline().current(), 1);
    p.restore();
}

} // namespace quorva
