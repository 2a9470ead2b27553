#include "setup/OnbLook.h"

#include "look/DesktopAppearance.h"
#include "look/MotionTween.h"

#include <QApplication>
#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>

namespace quorva {

bool applicationIsDark()
{
    if (!QApplication::instance())
        return false;
    return QApplication::palette().color(QPalette::Window).lightness() < 128;
}

QColor DualColor::current() const
{
    return resolve(applicationIsDark());
}

namespace {

QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

void paintSoftShadow(QPainter& p, const QRectF& rect, double radius, QColor color, double blur, QPointF offset)
{
    // A blur drawn as a few widening, fading rounded rectangles.
    const int steps = 6;
    for (int i = steps; i >= 1; --i) {
        const double grow = blur * i / steps;
        QColor c = color;
        c.setAlphaF(float(color.alphaF() / steps));
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(rect.translated(offset).adjusted(-grow / 2, -grow / 2, grow / 2, grow / 2), radius + grow / 2,
                          radius + grow / 2);
    }
}

} // namespace

double onbPrimaryFillOpacity(bool enabled, double hoverLevel)
{
    if (!enabled)
        return 0.4;
    return 1.0 - 0.12 * std::clamp(hoverLevel, 0.0, 1.0);
}

OnbPrimaryButton::OnbPrimaryButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent), hover_(new MotionTween(120, QEasingCurve::OutCubic, 0, this))
{
    connect(hover_, &MotionTween::valueChanged, this, qOverload<>(&QWidget::update));
    QFont f = font();
    f.setPixelSize(16);
    f.setWeight(QFont::DemiBold);
    setFont(f);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
}

QSize OnbPrimaryButton::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(text()) + 52, 46};
}

double OnbPrimaryButton::hoverLevel() const
{
    return hover_->value();
}

bool OnbPrimaryButton::isFading() const
{
    return hover_->isGliding();
}

void OnbPrimaryButton::enterEvent(QEnterEvent* event)
{
    QPushButton::enterEvent(event);
    hover_->glideTo(1);
}

void OnbPrimaryButton::leaveEvent(QEvent* event)
{
    QPushButton::leaveEvent(event);
    hover_->glideTo(0);
}

void OnbPrimaryButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = applicationIsDark();
    const QRectF r = QRectF(rect()).adjusted(1, 0, -1, -6);
    const double alpha = onbPrimaryFillOpacity(isEnabled(), hover_->value());
    if (isDown())
        p.setOpacity(0.85);
    if (isEnabled())
        paintSoftShadow(p, r.adjusted(4, 4, -4, 0), 12, QColor(0, 0, 0, 30), 8, {0, 3});
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(OnbPalette::strong.resolve(dark), alpha));
    p.drawRoundedRect(r, 12, 12);
    p.setPen(OnbPalette::onStrong.resolve(dark));
    p.setFont(font());
    p.drawText(r, Qt::AlignCenter, text());
    if (hasFocus()) {
        p.setPen(QPen(withAlpha(OnbPalette::blue.resolve(dark), 0.5), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 11, 11);
    }
}

OnbGhostButton::OnbGhostButton(const QString& text, double fontSize, QWidget* parent)
    : QPushButton(text, parent), fontSize_(fontSize)
{
    QFont f = font();
    f.setPixelSize(int(fontSize));
    f.setWeight(QFont::Medium);
    setFont(f);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

QSize OnbGhostButton::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(text()) + 28, fontSize_ > 14 ? 46 : 30};
}

void OnbGhostButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = applicationIsDark();
    const bool hovering = underMouse();
    if (isDown())
        p.setOpacity(0.8);
    if (hovering) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(OnbPalette::hoverFill.resolve(dark), 0.7));
        p.drawRoundedRect(QRectF(rect()), 10, 10);
    }
    p.setPen(hovering ? OnbPalette::ink.resolve(dark) : OnbPalette::secondaryText.resolve(dark));
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text());
}

void paintOnbTile(QPainter& p, const QRectF& rect, double radius, bool dark)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QColor shade = QColor::fromRgbF(0.16f, 0.20f, 0.43f, 0.16f);
    paintSoftShadow(p, rect.adjusted(6, 6, -6, 0), radius, shade, 20, {0, 12});
    paintSoftShadow(p, rect, radius, QColor::fromRgbF(0.16f, 0.20f, 0.43f, 0.06f), 3, {0, 2});
    p.setPen(Qt::NoPen);
    p.setBrush(OnbPalette::surface.resolve(dark));
    p.drawRoundedRect(rect, radius, radius);
    p.restore();
}

GlowRow backdropGlowRow(int index)
{
    static const GlowRow rows[6] = {
        {{0.85, 0.00}, {0.10, 0.12}}, {{0.80, 0.08}, {0.08, 0.00}}, {{0.88, 0.00}, {0.12, 0.20}},
        {{0.82, 0.10}, {0.00, 0.04}}, {{0.86, 0.00}, {0.10, 0.10}}, {{0.80, 0.00}, {0.14, 0.08}},
    };
    const int row = ((index % 6) + 6) % 6;
    return rows[row];
}

OnbBackdrop::OnbBackdrop(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    from_ = to_ = backdropGlowRow(0);
    animation_.setDuration(450);
    animation_.setEasingCurve(QEasingCurve::InOutQuad);
    animation_.setStartValue(0.0);
    animation_.setEndValue(1.0);
    QObject::connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        t_ = v.toDouble();
        update();
    });
}

void OnbBackdrop::setIndex(int index)
{
    if (index == index_)
        return;
    const auto lerp = [](QPointF a, QPointF b, double t) { return a + (b - a) * t; };
    from_ = {lerp(from_.large, to_.large, t_), lerp(from_.small, to_.small, t_)};
    to_ = backdropGlowRow(index);
    index_ = index;
    animation_.stop();
    if (motionReduced()) { // the glow moves at once
        t_ = 1;
        update();
        return;
    }
    t_ = 0;
    animation_.start();
}

void OnbBackdrop::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = applicationIsDark();
    p.fillRect(rect(), OnbPalette::backdrop.resolve(dark));
    const double bandHeight = 390;
    const QRectF band(0, 0, width(), bandHeight);
    const auto lerp = [](QPointF a, QPointF b, double t) { return a + (b - a) * t; };
    const QPointF large = lerp(from_.large, to_.large, t_);
    const QPointF small = lerp(from_.small, to_.small, t_);

    QImage layer(band.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter l(&layer);
        l.setRenderHint(QPainter::Antialiasing);
        l.fillRect(layer.rect(), OnbPalette::backdropGlow.resolve(dark));
        const QColor blue = OnbPalette::blue.resolve(dark);
        const auto glow = [&](QPointF unit, double radius, double alpha) {
            QRadialGradient g(QPointF(unit.x() * band.width(), unit.y() * band.height()), radius);
            g.setColorAt(0, withAlpha(blue, alpha));
            g.setColorAt(1, withAlpha(blue, 0));
            l.fillRect(layer.rect(), g);
        };
        glow(large, 420, 0.24);
        glow(small, 320, 0.10);
        // Fully visible down to 62 % of the band, then fading into the base.
        l.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        QLinearGradient mask(0, 0, 0, band.height());
        mask.setColorAt(0, Qt::black);
        mask.setColorAt(0.62, Qt::black);
        mask.setColorAt(1, Qt::transparent);
        l.fillRect(layer.rect(), mask);
    }
    p.drawImage(band.topLeft(), layer);
}

} // namespace quorva
