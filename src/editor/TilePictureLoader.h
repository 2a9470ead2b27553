#pragma once

// Loads the pictures of a grid of frame tiles lazily: only tiles in or near
// the visible part of their scroll area are decoded, a few at a time off the
// interface thread, and at most `kMaxPictures` are held (those farthest from
// view are let go first). Hiding or closing the grid stops what is queued;
// a decode already running is thrown away when it ends.

#include <QObject>
#include <QPointer>

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <vector>

class QScrollArea;

namespace quorva {

class FrameTile;

class TilePictureLoader : public QObject {
    Q_OBJECT

public:
    static constexpr int kMaxPictures = 96;
    static constexpr int kMaxInFlight = 3;

    // `files` gives each tile's frame file (tiles without one keep their
    // placeholder). The loader lives as long as `view`.
    TilePictureLoader(QScrollArea* view, const std::vector<FrameTile*>& tiles,
                      std::map<FrameTile*, std::filesystem::path> files, int pictureSide);
    ~TilePictureLoader() override;

    int picturesHeld() const;
    int inFlight() const { return inFlight_; }
    // Decodes started by every loader so far (for checks).
    static int decodesStarted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void schedule();
    void loadVisible();
    void finished(FrameTile* tile, QImage picture, std::uint64_t round);
    void letGoFarthest();
    // The tile's distance from the visible part, in pixels (0 when in view).
    int distanceFromView(const FrameTile* tile) const;

    QPointer<QScrollArea> view_;
    std::vector<QPointer<FrameTile>> tiles_;
    std::map<FrameTile*, std::filesystem::path> files_;
    int pictureSide_;
    std::set<FrameTile*> pending_;
    std::set<FrameTile*> held_;
    int inFlight_ = 0;
    bool scheduled_ = false;
    // Raised when the grid is hidden or gone: queued decodes end unstarted.
    std::shared_ptr<std::atomic<bool>> stopped_ = std::make_shared<std::atomic<bool>>(false);
    std::uint64_t round_ = 0;
};

} // namespace quorva
