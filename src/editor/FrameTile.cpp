#include "editor/FrameTile.h"

#include "document/GuideDocument.h"
#include "platform/ImageLoader.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace quorva {

namespace fs = std::filesystem;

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

struct TilePictureLoader::Shared {
    std::mutex mutex;
    std::set<std::int64_t> wanted; // the tiles in view: only their decodes begin
    bool cancelled = false;
    std::atomic<std::size_t> decodes{0};
};

TilePictureLoader::TilePictureLoader(std::vector<FrameTile*> tiles, std::map<std::int64_t, fs::path> files,
                                     QScrollArea* scroll, Options options)
    : QObject(scroll), tiles_(std::move(tiles)), files_(std::move(files)), scroll_(scroll),
      options_(std::move(options)), shared_(std::make_shared<Shared>()), refresh_(new QTimer(this))
{
    if (!options_.decode)
        options_.decode = [](const fs::path& file) { return loadThumbnail(file, GuideDocument::kThumbnailSide); };
    if (!options_.executor)
        options_.executor = [](std::function<void()> job) { QThreadPool::globalInstance()->start(std::move(job)); };
    cache_.setMaxCost(std::max(options_.capacity, 1));
    refresh_->setSingleShot(true);
    refresh_->setInterval(0);
    connect(refresh_, &QTimer::timeout, this, &TilePictureLoader::refreshNow);
    for (FrameTile* tile : tiles_)
        connect(tile, &QObject::destroyed, this, [this, tile] { std::erase(tiles_, tile); });
    if (scroll) {
        connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &TilePictureLoader::schedule);
        connect(scroll->horizontalScrollBar(), &QScrollBar::valueChanged, this, &TilePictureLoader::schedule);
        scroll->viewport()->installEventFilter(this);
        scroll->installEventFilter(this);
    }
    schedule();
}

TilePictureLoader::~TilePictureLoader()
{
    std::lock_guard lock(shared_->mutex);
    shared_->cancelled = true;
    shared_->wanted.clear();
}

std::size_t TilePictureLoader::decodesStarted() const
{
    return shared_->decodes.load();
}

bool TilePictureLoader::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::LayoutRequest:
        schedule();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void TilePictureLoader::schedule()
{
    refresh_->start();
}

bool TilePictureLoader::inView(const FrameTile* tile) const
{
    if (!scroll_ || !scroll_->isVisible() || !tile->isVisible())
        return false;
    QWidget* viewport = scroll_->viewport();
    // A row beyond either edge is made ready before it scrolls in.
    const QRect area = viewport->rect().adjusted(0, -tile->height(), 0, tile->height());
    return area.intersects(QRect(tile->mapTo(viewport, QPoint(0, 0)), tile->size()));
}

void TilePictureLoader::refreshNow()
{
    std::set<std::int64_t> wanted;
    std::vector<std::int64_t> start;
    for (FrameTile* tile : tiles_) {
        const std::int64_t index = tile->frameIndex();
        if (!inView(tile)) {
            if (!tile->picture().isNull())
                tile->setPicture(QImage()); // the cache keeps a few; the rest are freed
            continue;
        }
        if (!files_.contains(index) || unreadable_.contains(index))
            continue;
        wanted.insert(index);
        if (const QImage* kept = cache_.object(index)) {
            if (tile->picture().isNull())
                tile->setPicture(*kept);
        } else if (tile->picture().isNull() && pending_.insert(index).second) {
            start.push_back(index);
        }
    }
    {
        std::lock_guard lock(shared_->mutex);
        shared_->wanted = wanted;
    }
    QPointer<TilePictureLoader> self(this);
    for (const std::int64_t index : start) {
        options_.executor([shared = shared_, decode = options_.decode, file = files_.at(index), index, self] {
            {
                std::lock_guard lock(shared->mutex);
                if (shared->cancelled)
                    return;
                if (!shared->wanted.contains(index)) {
                    // Scrolled away before its turn: asked again when it comes back.
                    QMetaObject::invokeMethod(
                        QCoreApplication::instance(),
                        [self, index] {
                            if (self)
                                self->arrived(index, std::nullopt, true);
                        },
                        Qt::QueuedConnection);
                    return;
                }
                ++shared->decodes;
            }
            auto image = decode(file);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, index, image = std::move(image)] {
                    if (self)
                        self->arrived(index, image, false);
                },
                Qt::QueuedConnection);
        });
    }
}

void TilePictureLoader::arrived(std::int64_t index, std::optional<QImage> image, bool dropped)
{
    pending_.erase(index);
    if (dropped) {
        schedule(); // asked again if it is back in view
        return;
    }
    if (!image) {
        unreadable_.insert(index); // its placeholder stays
        return;
    }
    cache_.insert(index, new QImage(*image), 1);
    for (FrameTile* tile : tiles_)
        if (tile->frameIndex() == index && inView(tile))
            tile->setPicture(*image);
}

std::map<std::int64_t, fs::path> frameFiles(const GuideDocument& document)
{
    std::map<std::int64_t, fs::path> files;
    for (const FrameRecord& frame : document.manifest().frames)
        if (const auto file = frame.resolvedIn(document.directory())) // only files inside the recording's folder
            files.emplace(frame.index, *file);
    return files;
}

TilePictureLoader* loadTilePictures(const GuideDocument& document, const std::vector<FrameTile*>& tiles,
                                    QScrollArea* scroll)
{
    return new TilePictureLoader(tiles, frameFiles(document), scroll);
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
