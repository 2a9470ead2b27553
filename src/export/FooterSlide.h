#pragma once

// The export sheet's footer coming into view: once shown it rises from the
// bottom edge while fading in, and follows the height its content needs
// (another format, other options) by growing or shrinking, over 0.22 s eased
// out. The content keeps its full height and is cut by the slide's edge.
// With motion reduced every change is there at once.

#include <QWidget>

class QGraphicsOpacityEffect;

namespace quorva {

class MotionTween;

class FooterSlide : public QWidget {
public:
    FooterSlide(QWidget* content, QWidget* parent = nullptr);

    // Shows (sliding in) or hides (at once) the footer.
    void setShown(bool shown);
    bool isShown() const { return shown_; }
    // The content changed what it shows: the slide follows its height.
    void follow();

    // The height the content needs at the present width.
    int fullHeight() const;
    // How much of it shows now, and how opaque it is.
    int shownHeight() const;
    double opacity() const;
    // Whether it still moves.
    bool isSliding() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeContent();

    QWidget* content_;
    MotionTween* height_;
    MotionTween* fade_;
    QGraphicsOpacityEffect* effect_ = nullptr;
    bool shown_ = false;
};

} // namespace quorva
