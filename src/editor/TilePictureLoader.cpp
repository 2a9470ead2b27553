#include "editor/TilePictureLoader.h"
#include "model/WorkPool.h"

#include "editor/FrameTile.h"
#include "platform/ThumbnailDecoding.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace quorva {

namespace {
std::atomic<int> startedDecodes{0};
} // namespace

TilePictureLoader::TilePictureLoader(QScrollArea* view, const std::vector<FrameTile*>& tiles,
                                     std::map<FrameTile*, std::filesystem::path> files, int pictureSide)
    : QObject(view), view_(view), files_(std::move(files)), pictureSide_(pictureSide)
{
    for (FrameTile* tile : tiles)
        tiles_.emplace_back(tile);
    view->viewport()->installEventFilter(this);
    if (view->widget())
        view->widget()->installEventFilter(this);
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, &TilePictureLoader::schedule);
    connect(view->verticalScrollBar(), &QScrollBar::rangeChanged, this, &TilePictureLoader::schedule);
    schedule();
}

TilePictureLoader::~TilePictureLoader()
{
    stopped_->store(true);
}

int TilePictureLoader::decodesStarted()
{
    return startedDecodes.load();
}

int TilePictureLoader::picturesHeld() const
{
    return int(held_.size());
}

bool TilePictureLoader::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Hide:
        if (view_ && watched == view_->viewport()) {
            // Closed or hidden: what is queued never starts.
            stopped_->store(true);
            stopped_ = std::make_shared<std::atomic<bool>>(false);
            pending_.clear();
            inFlight_ = 0;
            ++round_;
        }
        break;
    case QEvent::Show:
    case QEvent::Resize:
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
    if (scheduled_)
        return;
    scheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        scheduled_ = false;
        loadVisible();
    });
}

int TilePictureLoader::distanceFromView(const FrameTile* tile) const
{
    if (!view_ || !view_->widget())
        return 0;
    const int top = view_->verticalScrollBar()->value();
    const int bottom = top + view_->viewport()->height();
    const QRect box = tile->geometry();
    if (box.bottom() < top)
        return top - box.bottom();
    if (box.top() > bottom)
        return box.top() - bottom;
    return 0;
}

void TilePictureLoader::loadVisible()
{
    if (!view_ || !view_->viewport()->isVisible())
        return;
    // In view or within half a screenful of it, nearest first.
    const int reach = view_->viewport()->height() / 2;
    std::vector<std::pair<int, FrameTile*>> wanted;
    for (const auto& tile : tiles_) {
        if (!tile || !tile->picture().isNull() || pending_.count(tile.data()) || !files_.count(tile.data()))
            continue;
        const int distance = distanceFromView(tile.data());
        if (distance <= reach)
            wanted.emplace_back(distance, tile.data());
    }
    std::sort(wanted.begin(), wanted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [distance, tile] : wanted) {
        if (inFlight_ >= kMaxInFlight)
            break;
        ++inFlight_;
        pending_.insert(tile);
        const auto file = files_.at(tile);
        const std::uint64_t round = round_;
        decodeThumbnail(workPool(), this,
                        {file, pictureSide_, stopped_, [] { ++startedDecodes; }},
                        [this, tile, round](QImage picture) { finished(tile, std::move(picture), round); });
    }
}

void TilePictureLoader::finished(FrameTile* tile, QImage picture, std::uint64_t round)
{
    if (round != round_)
        return; // from before a hide: counted out already
    --inFlight_;
    pending_.erase(tile);
    const bool known = std::any_of(tiles_.begin(), tiles_.end(), [&](const auto& t) { return t && t.data() == tile; });
    if (known && !picture.isNull()) {
        tile->setPicture(std::move(picture));
        held_.insert(tile);
    } else if (known) {
        files_.erase(tile); // unreadable: its placeholder stays, it is not tried again
    }
    letGoFarthest();
    schedule();
}

void TilePictureLoader::letGoFarthest()
{
    // Tiles gone since are forgotten.
    std::set<FrameTile*> living;
    for (const auto& tile : tiles_)
        if (tile && held_.count(tile.data()))
            living.insert(tile.data());
    held_ = std::move(living);
    const int reach = view_ ? view_->viewport()->height() / 2 : 0;
    while (int(held_.size()) > kMaxPictures) {
        FrameTile* farthest = nullptr;
        int distance = reach; // what is in reach stays
        for (FrameTile* tile : held_) {
            const int d = distanceFromView(tile);
            if (d > distance) {
                distance = d;
                farthest = tile;
            }
        }
        if (!farthest)
            break;
        held_.erase(farthest);
        farthest->setPicture(QImage());
    }
}

} // namespace quorva
