#pragma once

// A step's rendered picture, scaled to fit, with rounded corners; while the
// render runs off the main thread, a grey placeholder of the picture's shape
// with a busy indicator.

#include "document/StepImage.h"

#include <QPainterPath>
#include <QPointer>
#include "look/MotionTimer.h"

#include <QTimer>
#include <QWidget>

#include <memory>

namespace quorva {

class StepPictureView : public QWidget {
    Q_OBJECT

public:
    // With `loadNow` false, nothing is rendered until `loadPicture`.
    StepPictureView(GuideDocument* document, const Step& step, int number, int maxPixelWidth, double cornerRadius,
                    QWidget* parent = nullptr, bool loadNow = true);

    // Renders the picture (once shown); `releasePicture` lets it go again.
    void loadPicture();
    void releasePicture();
    bool isPictureWanted() const { return logic_->isWanted(); }

    void setStep(const Step& step, int number);
    // Where the picture (or its placeholder) is drawn, in this widget.
    QRectF pictureRect() const;
    // The rounding of the picture's corners; what lies over it is cut the same way.
    double cornerRadius() const { return cornerRadius_; }
    QPainterPath pictureShape() const;
    bool hasPicture() const { return logic_->image().has_value(); }
    const std::optional<QImage>& picture() const { return logic_->image(); }
    // Fixed width mode: the height follows the picture's shape (preview).
    void setFitWidth(bool on) { fitWidth_ = on; updateGeometry(); }
    bool hasHeightForWidth() const override { return fitWidth_; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

signals:
    void pictureChanged();
    void pictureRectChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Whether the step's picture file can be read at all; without it the
    // placeholder says so instead of spinning.
    void checkSource(const Step& step);

    QPointer<GuideDocument> document_;
    bool missing_ = false;
    std::unique_ptr<StepImage> logic_;
    double cornerRadius_;
    bool fitWidth_ = false;
    MotionTimer spinner_{80, this};
    int spin_ = 0;
};

} // namespace quorva
