#include "capture/RecordPickerCards.h"

#include "look/DesktopAppearance.h"
#include "look/MotionTimer.h"

#include <QChildEvent>
#include <QtWidgets/QLayout>
#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>

namespace quorva {

namespace pickerColors {

bool isDark(const QWidget& widget)
{
    // The top-level window's colour: inner parts may be made see-through.
    const QWidget* top = widget.window();
    return (top ? top : &widget)->palette().color(QPalette::Window).lightness() < 128;
}

QColor resolve(const Pair& pair, const QWidget& widget)
{
    return isDark(widget) ? pair.dark : pair.light;
}

QColor border(const QWidget& widget)
{
    QColor c = isDark(widget) ? QColor(255, 255, 255) : QColor(0, 0, 0);
    c.setAlphaF(0.12f);
    return c;
}

} // namespace pickerColors

namespace {

void makeDrawOnly(QObject* object)
{
    if (auto* widget = qobject_cast<QWidget*>(object))
        widget->setAttribute(Qt::WA_TransparentForMouseEvents);
}

} // namespace

PickerCard::PickerCard(QColor blue, QWidget* parent)
    : QAbstractButton(parent), blue_(blue), hoverAnimation_(new QVariantAnimation(this))
{
    hoverAnimation_->setDuration(120);
    hoverAnimation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(hoverAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        hoverAmount_ = value.toDouble();
        update();
        for (auto* child : findChildren<QWidget*>())
            child->update();
    });
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QSize PickerCard::sizeHint() const
{
    return layout() ? layout()->sizeHint() : QSize(40, 40);
}

QSize PickerCard::minimumSizeHint() const
{
    return layout() ? layout()->minimumSize() : QSize(10, 10);
}

void PickerCard::setHovered(bool hovered)
{
    const bool value = hovered && isEnabled();
    if (value == hovering_)
        return;
    hovering_ = value;
    hoverAnimation_->stop();
    // With less motion asked for, the hover look comes at once.
    hoverAnimation_->setDuration(motionReduced() ? 0 : 120);
    hoverAnimation_->setStartValue(hoverAmount_);
    hoverAnimation_->setEndValue(value ? 1.0 : 0.0);
    hoverAnimation_->start();
    update();
    for (auto* child : findChildren<QWidget*>())
        child->update();
}

void PickerCard::enterEvent(QEnterEvent* event)
{
    setHovered(true);
    QAbstractButton::enterEvent(event);
}

void PickerCard::leaveEvent(QEvent* event)
{
    setHovered(false);
    QAbstractButton::leaveEvent(event);
}

void PickerCard::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        setHovered(false);
    QAbstractButton::changeEvent(event);
}

void PickerCard::childEvent(QChildEvent* event)
{
    if (event->added())
        makeDrawOnly(event->child());
    QAbstractButton::childEvent(event);
}

void PickerCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double t = isEnabled() ? hoverAmount_ : 0;
    auto mix = [t](const QColor& a, const QColor& b) {
        return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                                float(a.blueF() + (b.blueF() - a.blueF()) * t),
                                float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
    };
    const double lineWidth = 0.5 + (1.5 - 0.5) * t;
    const QRectF bounds = QRectF(rect()).adjusted(lineWidth / 2, lineWidth / 2, -lineWidth / 2, -lineWidth / 2);
    p.setPen(QPen(mix(pickerColors::border(*this), blue_), lineWidth));
    p.setBrush(mix(pickerColors::resolve(pickerColors::card, *this), pickerColors::resolve(pickerColors::cardHover, *this)));
    p.drawRoundedRect(bounds, 10, 10);
}

RecordPill::RecordPill(QColor blue, QWidget* parent) : QWidget(parent), blue_(blue)
{
    setFixedSize(sizeHint());
    setAccessibleName({});
}

bool RecordPill::isHovered() const
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* card = dynamic_cast<PickerCard*>(w))
            return card->isHovered();
    }
    return false;
}

QSize RecordPill::sizeHint() const
{
    QFont f = font();
    f.setPixelSize(11);
    f.setWeight(QFont::DemiBold);
    const int text = QFontMetrics(f).horizontalAdvance(QStringLiteral("Record"));
    return QSize(9 + 6 + 5 + text + 9, 22);
}

void RecordPill::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    double t = 0;
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* card = dynamic_cast<PickerCard*>(w)) {
            t = card->isEnabled() ? card->hoverAmount() : 0;
            break;
        }
    }
    auto mix = [t](const QColor& a, const QColor& b) {
        return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                                float(a.blueF() + (b.blueF() - a.blueF()) * t));
    };
    const QColor foreground = mix(pickerColors::resolve(pickerColors::textSecondary, *this), QColor(Qt::white));
    p.setPen(Qt::NoPen);
    p.setBrush(mix(pickerColors::resolve(pickerColors::chip, *this), blue_));
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    p.setBrush(foreground);
    p.drawEllipse(QRectF(9, (height() - 6) / 2.0, 6, 6));
    QFont f = font();
    f.setPixelSize(11);
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    p.setPen(foreground);
    p.drawText(QRectF(9 + 6 + 5, 0, width() - 20, height()), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("Record"));
}

Thumbnail::Thumbnail(QWidget* parent) : QWidget(parent), spin_(new MotionTimer(80, this))
{
    connect(spin_, &MotionTimer::timeout, this, [this] {
        angle_ = (angle_ + 30) % 360;
        update();
    });
    connect(spin_, &MotionTimer::motionSwitched, this, qOverload<>(&QWidget::update));
    spin_->start();
}

void Thumbnail::setImage(std::optional<QImage> image)
{
    image_ = std::move(image);
    if ((image_ && !image_->isNull()) || standIn_)
        spin_->stop();
    else
        spin_->start();
    update();
}

void Thumbnail::setStandIn(std::optional<QImage> icon, const QString& text)
{
    standIn_ = StandIn{std::move(icon), text};
    spin_->stop();
    setAccessibleDescription(text);
    update();
}

QRectF Thumbnail::imageRect() const
{
    if (!image_ || image_->isNull())
        return {};
    // Pictures are made at two pixels per point.
    const QSizeF natural(image_->width() / 2.0, image_->height() / 2.0);
    const QRectF box = QRectF(rect()).adjusted(4, 4, -4, -4);
    if (box.isEmpty() || natural.isEmpty())
        return {};
    const QSizeF fitted = natural.scaled(box.size(), Qt::KeepAspectRatio);
    return QRectF(box.center().x() - fitted.width() / 2, box.center().y() - fitted.height() / 2, fitted.width(),
                  fitted.height());
}

void Thumbnail::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 6, 6);
    p.setClipPath(clip);
    p.fillPath(clip, pickerColors::resolve(pickerColors::thumbnailWell, *this));
    if (image_ && !image_->isNull()) {
        p.drawImage(imageRect(), *image_);
        return;
    }
    if (standIn_) {
        const QRectF well = QRectF(rect()).adjusted(6, 4, -6, -4);
        const double side = std::min(28.0, std::max(12.0, well.height() - 22));
        QFont font = this->font();
        font.setPointSizeF(9.5);
        const QFontMetricsF metrics(font);
        const double block = side + 4 + metrics.height();
        const QRectF icon(well.center().x() - side / 2, well.center().y() - block / 2, side, side);
        if (standIn_->icon && !standIn_->icon->isNull()) {
            p.drawImage(icon, *standIn_->icon);
        } else {
            QPainterPath square;
            square.addRoundedRect(icon, side / 4, side / 4);
            p.fillPath(square, pickerColors::resolve(pickerColors::placeholder, *this));
        }
        p.setFont(font);
        p.setPen(pickerColors::resolve(pickerColors::textSecondary, *this));
        const QRectF line(well.left(), icon.bottom() + 4, well.width(), metrics.height());
        p.drawText(line, Qt::AlignCenter, metrics.elidedText(standIn_->text, Qt::ElideRight, line.width()));
        return;
    }
    // A mini spinner: eight ticks, the leading one darkest.
    const int angle = MotionTimer::still() ? 0 : angle_;
    const QPointF centre = QRectF(rect()).center();
    const QColor tick = pickerColors::resolve(pickerColors::textSecondary, *this);
    for (int i = 0; i < 8; ++i) {
        QColor c = tick;
        c.setAlphaF(0.2f + 0.1f * float((i * 45 + 360 - angle) % 360) / 45.0f);
        p.save();
        p.translate(centre);
        p.rotate(i * 45.0);
        p.setPen(QPen(c, 1.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(0, -3), QPointF(0, -6));
        p.restore();
    }
}

ElidingLabel::ElidingLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setMinimumWidth(10);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QString ElidingLabel::shownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void ElidingLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(foregroundRole()));
    p.drawText(contentsRect(), int(alignment() | Qt::TextSingleLine), shownText());
}

} // namespace quorva
