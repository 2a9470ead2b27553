#include "editor/FrameTile.h"

#include "document/GuideDocument.h"
#include "platform/ImageLoader.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>

namespace quorva {

FrameTile::FrameTile(std::int64_t frameIndex, const QString& objectName, QSize size, QWidget* parent)
    : QToolButton(parent), frameIndex_(frameIndex)
{
    setObjectName(objectName);
    setProperty("frameIndex", qint64(frameIndex));
    setFixedSize(size);
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
}

void FrameTile::setPicture(QImage picture)
{
    picture_ = std::move(picture);
    update();
}

void FrameTile::paintPicture(QPainter& painter, const QRectF& box) const
{
    QPainterPath shape;
    shape.addRoundedRect(box, 6, 6);
    painter.fillPath(shape, QColor(0, 0, 0, 20));
    if (picture_.isNull())
        return;
    painter.save();
    painter.setClipPath(shape);
    painter.drawImage(box, picture_);
    painter.restore();
}

void loadTilePictures(const GuideDocument& document, const std::vector<FrameTile*>& tiles)
{
    const auto& frames = document.manifest().frames;
    for (FrameTile* tile : tiles) {
        const auto record = std::find_if(frames.begin(), frames.end(),
                                         [&](const FrameRecord& frame) { return frame.index == tile->frameIndex(); });
        // Only files inside the recording's folder are read.
        const auto file = record != frames.end() ? record->resolvedIn(document.directory()) : std::nullopt;
        if (!file)
            continue;
        QPointer<FrameTile> target(tile);
        QThreadPool::globalInstance()->start([file = *file, target] {
            auto image = loadThumbnail(file, GuideDocument::kThumbnailSide);
            if (!image)
                return;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [target, image = std::move(*image)] {
                    if (target)
                        target->setPicture(image);
                },
                Qt::QueuedConnection);
        });
    }
}

void layOutFourAcross(QGridLayout& grid, const std::vector<FrameTile*>& tiles)
{
    int i = 0;
    for (FrameTile* tile : tiles) {
        grid.addWidget(tile, i / 4, i % 4, Qt::AlignCenter);
        ++i;
    }
    grid.setRowStretch(i / 4 + 1, 1);
    for (int c = 0; c < 4; ++c)
        grid.setColumnStretch(c, 1);
}

} // namespace quorva
