#pragma once

// What the grids of recorded frames share ("Choose a frame" and "Add from
// recorded frames"): a clickable tile showing one frame's picture, which is
// decoded as a thumbnail off the interface thread while it is in view, and
// the grid of four tiles to a row.

#include <QCache>
#include <QImage>
#include <QPointer>
#include <QToolButton>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QGridLayout;
class QPainter;
class QScrollArea;
class QTimer;

namespace quorva {

class GuideDocument;

class FrameTile : public QToolButton {
    Q_OBJECT

public:
    // The tile answers to the name `objectName` and keeps its frame index in
    // the "frameIndex" property as well.
    FrameTile(std::int64_t frameIndex, const QString& objectName, QSize size, QWidget* parent);

    std::int64_t frameIndex() const { return frameIndex_; }
    const QImage& picture() const { return picture_; }
    void setPicture(QImage picture);

protected:
    // The picture fills `box` under rounded corners; until it arrives (or
    // when the frame can't be read) the box is a light grey placeholder.
    void paintPicture(QPainter& painter, const QRectF& box) const;

private:
    std::int64_t frameIndex_;
    QImage picture_;
};

// The pictures of a grid of tiles in a scroll area, decoded lazily: only the
// tiles in view (and a row either side) get one, decoded as a thumbnail off the
// interface thread and handed over by a queued call. At most `capacity` decoded
// pictures are kept besides those shown; a tile scrolled away gives its picture
// back. A decode not yet begun is dropped when its tile leaves the view, when
// the scroll area is hidden (the sheet closed) and when the loader goes. A frame
// that can't be read leaves its tile's placeholder.
class TilePictureLoader : public QObject {
    Q_OBJECT

public:
    using Decode = std::function<std::optional<QImage>(const std::filesystem::path&)>;
    using Executor = std::function<void(std::function<void()>)>;
    struct Options {
        int capacity = 48;
        Decode decode;     // loadThumbnail at the document's thumbnail side when empty
        Executor executor; // the shared thread pool when empty
    };

    // `files` gives each tile's frame file; tiles without one keep their placeholder.
    TilePictureLoader(std::vector<FrameTile*> tiles, std::map<std::int64_t, std::filesystem::path> files,
                      QScrollArea* scroll, Options options = {});
    ~TilePictureLoader() override;

    // How many decodes have begun, and how many decoded pictures are kept.
    std::size_t decodesStarted() const;
    int picturesKept() const { return int(cache_.size()); }

    // Hands out the pictures of the tiles in view now (normally done after
    // every scroll, resize or show).
    void refreshNow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Shared;
    bool inView(const FrameTile* tile) const;
    void schedule();
    // A decoded picture, or nothing for a frame that can't be read (never
    // asked again); `dropped` when its decode never began.
    void arrived(std::int64_t index, std::optional<QImage> image, bool dropped);

    std::vector<FrameTile*> tiles_;
    std::map<std::int64_t, std::filesystem::path> files_;
    QPointer<QScrollArea> scroll_;
    Options options_;
    std::shared_ptr<Shared> shared_;
    QCache<std::int64_t, QImage> cache_;
    std::set<std::int64_t> pending_;
    std::set<std::int64_t> unreadable_;
    QTimer* refresh_;
};

// The frame files of a recording by frame index (only files inside its folder).
std::map<std::int64_t, std::filesystem::path> frameFiles(const GuideDocument& document);

// Gives the tiles their pictures lazily (see TilePictureLoader); the loader
// belongs to the scroll area.
TilePictureLoader* loadTilePictures(const GuideDocument& document, const std::vector<FrameTile*>& tiles,
                                    QScrollArea* scroll);

// Lays the tiles out four to a row, centred in their cells, with four
// columns also for fewer tiles and the spare height below the last row.
void layOutFourAcross(QGridLayout& grid, const std::vector<FrameTile*>& tiles);

} // namespace quorva
