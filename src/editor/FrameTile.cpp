#include "editor/FrameTile.h"

#include "document/GuideDocument.h"
#include "editor/TilePictureLoader.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>

#include <algorithm>
#include <map>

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
    if (tiles.empty())
        return;
    const auto& frames = document.manifest().frames;
    std::map<FrameTile*, std::filesystem::path> files;
    for (FrameTile* tile : tiles) {
        const auto record = std::find_if(frames.begin(), frames.end(),
                                         [&](const FrameRecord& frame) { return frame.index == tile->frameIndex(); });
        // Only files inside the recording's folder are read.
        if (const auto file = record != frames.end() ? record->resolvedIn(document.directory()) : std::nullopt)
            files[tile] = *file;
    }
    QScrollArea* view = nullptr;
    for (QWidget* up = tiles.front()->parentWidget(); up && !view; up = up->parentWidget())
        view = qobject_cast<QScrollArea*>(up);
    if (!view)
        return;
    // One loader a grid: a grid laid out anew replaces the old one's.
    for (auto* old : view->findChildren<TilePictureLoader*>(QString(), Qt::FindDirectChildrenOnly))
        delete old;
    new TilePictureLoader(view, tiles, std::move(files), GuideDocument::kThumbnailSide);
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
