#pragma once

// A small map of the whole step picture: the zoomed part framed in blue,
// the rest darkened. Dragging on it reports new centres (begin, moves, end).

#include "model/NormalizedRect.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

namespace quorva {

class ZoomNavigator : public QWidget {
    Q_OBJECT

public:
    explicit ZoomNavigator(QWidget* parent = nullptr);

    void setPicture(std::optional<QImage> image, double aspect);
    void setZoomedRect(const NormalizedRect& rect);

    std::function<void()> onBegin;
    std::function<void(double x, double y)> onMove;
    std::function<void()> onEnd;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QSizeF mapSize() const;
    void moved(QPointF location);

    std::optional<QImage> image_;
    double aspect_ = 1.6;
    NormalizedRect rect_;
    bool dragging_ = false;
    QPointF grab_;
};

} // namespace quorva
