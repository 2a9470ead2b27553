#pragma once

// What the grids of recorded frames share ("Choose a frame" and "Add from
// recorded frames"): a clickable tile showing one frame's picture, which is
// decoded as a thumbnail off the interface thread, and the grid of four
// tiles to a row.

#include <QImage>
#include <QToolButton>

#include <cstdint>
#include <vector>

class QGridLayout;
class QPainter;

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

// Decodes the tiles' frames as thumbnails off the interface thread, lazily:
// only the tiles in or near the visible part of their scroll area, a bounded
// number held, nothing more once the grid is hidden or closed (see
// TilePictureLoader). A frame that can't be read leaves its placeholder.
void loadTilePictures(const GuideDocument& document, const std::vector<FrameTile*>& tiles);

// Lays the tiles out four to a row, centred in their cells, with four
// columns also for fewer tiles and the spare height below the last row.
void layOutFourAcross(QGridLayout& grid, const std::vector<FrameTile*>& tiles);

} // namespace quorva
