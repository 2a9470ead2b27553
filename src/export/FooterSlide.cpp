#include "export/FooterSlide.h"

#include "look/MotionTween.h"

#include <QGraphicsOpacityEffect>
#include <QLayout>
#include <QResizeEvent>

#include <cmath>

namespace quorva {

FooterSlide::FooterSlide(QWidget* content, QWidget* parent)
    : QWidget(parent), content_(content), height_(new MotionTween(220, QEasingCurve::OutCubic, 0, this)),
      fade_(new MotionTween(220, QEasingCurve::OutCubic, 1, this))
{
    setObjectName("footerSlide");
    content_->setParent(this);
    content_->show();
    setFixedHeight(0);
    hide();
    connect(height_, &MotionTween::valueChanged, this, [this](double h) {
        setFixedHeight(int(std::lround(h)));
        // The sheet gives the footer its room now, not on its next layout pass:
        // a footer that is there at once stands at the bottom edge at once.
        if (parentWidget() && parentWidget()->layout())
            parentWidget()->layout()->activate();
    });
    connect(fade_, &MotionTween::valueChanged, this, [this](double opacity) {
        if (opacity >= 1) {
            // Drawn directly again once opaque (the effect draws off screen).
            content_->setGraphicsEffect(nullptr);
            effect_ = nullptr;
            return;
        }
        if (!effect_) {
            effect_ = new QGraphicsOpacityEffect(content_);
            content_->setGraphicsEffect(effect_);
        }
        effect_->setOpacity(opacity);
    });
}

void FooterSlide::setShown(bool shown)
{
    if (shown == shown_)
        return;
    shown_ = shown;
    if (!shown) {
        height_->jumpTo(0);
        fade_->jumpTo(1);
        hide();
        return;
    }
    show();
    placeContent();
    fade_->glide(0, 1);
    height_->glide(0, fullHeight());
}

void FooterSlide::follow()
{
    if (!shown_)
        return;
    placeContent();
    height_->glideTo(fullHeight());
}

int FooterSlide::fullHeight() const
{
    QLayout* layout = content_->layout();
    if (!layout)
        return content_->sizeHint().height();
    const int width = std::max(1, this->width());
    return layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
}

int FooterSlide::shownHeight() const
{
    return int(std::lround(height_->value()));
}

double FooterSlide::opacity() const
{
    return fade_->value();
}

bool FooterSlide::isSliding() const
{
    return height_->isGliding() || fade_->isGliding();
}

QSize FooterSlide::sizeHint() const
{
    return {content_->sizeHint().width(), shownHeight()};
}

QSize FooterSlide::minimumSizeHint() const
{
    return {content_->minimumSizeHint().width(), shownHeight()};
}

void FooterSlide::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (event->size().width() != event->oldSize().width()) {
        placeContent();
        if (shown_)
            height_->glideTo(fullHeight());
    } else {
        placeContent();
    }
}

void FooterSlide::placeContent()
{
    // Pinned to the top edge at its full height: the slide's bottom edge,
    // the sheet's, cuts what has not risen yet.
    content_->setGeometry(0, 0, width(), std::max(fullHeight(), 1));
}

} // namespace quorva
