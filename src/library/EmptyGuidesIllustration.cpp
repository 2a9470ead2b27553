#include "library/EmptyGuidesIllustration.h"

#include "look/DesktopAppearance.h"

#include "library/LibraryLook.h"

#include <QDateTime>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTimer>

#include <cmath>

namespace quorva {

namespace {

// 1 January 2001 00:00 UTC in seconds since 1970.
constexpr double kReferenceEpoch = 978307200.0;

void shadowed(QPainter& p, const QRectF& rect, double radius, const QColor& fill)
{
    // A soft shadow: black at 8 %, 4 down, spread by a few fading outlines.
    for (int i = 4; i >= 1; --i) {
        QColor shade(0, 0, 0, 6);
        library::fillRounded(p, rect.translated(0, 4).adjusted(-i, -i, i, i), radius + i, shade);
    }
    library::fillRounded(p, rect, radius, fill);
}

void capsule(QPainter& p, double x, double y, double w, double h, const QColor& c)
{
    library::fillRounded(p, QRectF(x, y, w, h), h / 2, c);
}

} // namespace

EmptyGuidesIllustration::EmptyGuidesIllustration(QColor blue, QWidget* parent) : QWidget(parent), blue_(blue)
{
    setObjectName("emptyIllustration");
    // Still when the desktop asks for less motion, now or later.
    reduceMotion_ = motionReduced();
    connect(&DesktopAppearance::instance(), &DesktopAppearance::reduceMotionChanged, this,
            &EmptyGuidesIllustration::setReduceMotion);
    setFixedSize(360, 220);
    setAccessibleName(QString());
    timer_ = new QTimer(this);
    timer_->setInterval(16);
    connect(timer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    clock_ = [] { return QDateTime::currentMSecsSinceEpoch() / 1000.0 - kReferenceEpoch; };
}

void EmptyGuidesIllustration::setReduceMotion(bool on)
{
    reduceMotion_ = on;
    updateTimer();
    update();
}

bool EmptyGuidesIllustration::isAnimating() const
{
    return timer_->isActive();
}

double EmptyGuidesIllustration::bob(double t, double phase)
{
    return 3 * std::sin(1.1 * t + phase);
}

void EmptyGuidesIllustration::updateTimer()
{
    if (isVisible() && !reduceMotion_)
        timer_->start();
    else
        timer_->stop();
}

void EmptyGuidesIllustration::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateTimer();
}

void EmptyGuidesIllustration::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updateTimer();
}

void EmptyGuidesIllustration::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintPose(p, reduceMotion_ ? 0 : clock_());
}

void EmptyGuidesIllustration::paintPose(QPainter& p, double t) const
{
    const QColor ink = Palette::ink().current();
    const QColor hairline = Palette::track().current();
    const QColor subtle = Palette::well().current();
    const QColor paper = Palette::surface().current();
    const QPointF centre(180, 110);

    // 1. Glow.
    QRadialGradient glow(centre, 170);
    QColor inner = blue_;
    inner.setAlphaF(0.18);
    QColor outer = blue_;
    outer.setAlphaF(0);
    glow.setColorAt(0, inner);
    glow.setColorAt(1, outer);
    p.save();
    p.translate(centre);
    p.scale(1, 220.0 / 360.0);
    p.translate(-centre);
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(centre, 180, 180);
    p.restore();

    // Step cards (number 3 under number 2): 150 wide, content padded 10.
    const auto stepCard = [&](int n, double angle, double dx, double dy) {
        const double h = 10 + 16 + 7 + 52 + 7 + 5 + 10;
        p.save();
        p.translate(centre.x() + dx, centre.y() + dy);
        p.rotate(angle);
        p.translate(-75, -h / 2);
        shadowed(p, QRectF(0, 0, 150, h), 12, paper);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawEllipse(QRectF(10, 10, 16, 16));
        QFont f;
        f.setPixelSize(9);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(10, 10, 16, 16), Qt::AlignCenter, QString::number(n));
        capsule(p, 32, 15, 70, 6, hairline);
        library::fillRounded(p, QRectF(10, 33, 130, 52), 5, subtle);
        library::strokeRounded(p, QRectF(10 + 14 * n, 33 + 14, 34, 12), 3, blue_, 1.5);
        capsule(p, 10, 92, 90, 5, subtle);
        p.restore();
    };
    stepCard(3, 8, 96, 26 + bob(t, 2));
    stepCard(2, 4, 78, -4 + bob(t, 1));

    // The window card: 170 × 128.
    p.save();
    p.translate(centre.x() - 58, centre.y() + bob(t, 0));
    p.rotate(-4);
    p.translate(-85, -64);
    shadowed(p, QRectF(0, 0, 170, 128), 14, paper);
    p.setPen(Qt::NoPen);
    // A neutral title bar: a grey title line, no coloured window buttons.
    library::fillRounded(p, QRectF(10, 14, 31, 7), 3.5, subtle);
    const QRectF pill(160 - 10 - 36, 10, 36, 15);
    library::fillRounded(p, pill, 7.5, library::rgb(0x191919));
    p.setBrush(library::rgb(0xE03E3E));
    p.drawEllipse(QRectF(pill.left() + 6, pill.center().y() - 3, 6, 6));
    QFont rec;
    rec.setPixelSize(8);
    rec.setBold(true);
    p.setFont(rec);
    p.setPen(Qt::white);
    p.drawText(QRectF(pill.left() + 14, pill.top(), 20, 15), Qt::AlignLeft | Qt::AlignVCenter, "REC");
    p.setPen(Qt::NoPen);
    library::fillRounded(p, QRectF(10, 33, 34, 78), 4, subtle);
    capsule(p, 52, 33, 80, 6, hairline);
    capsule(p, 52, 45, 100, 6, subtle);
    capsule(p, 52, 57, 64, 6, subtle);
    // The click scene, centred under the lines.
    const QPointF scene(52 + 50, 63 + 6 + 17);
    library::fillRounded(p, QRectF(scene.x() - 28, scene.y() - 9, 56, 18), 5, blue_);
    QColor ring = blue_;
    ring.setAlphaF(0.45);
    p.setPen(QPen(ring, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(scene.x() + 18, scene.y() + 4), 16, 16);
    QPainterPath arrow;
    const QPointF tip(scene.x() + 18, scene.y() + 5);
    arrow.moveTo(tip);
    arrow.lineTo(tip + QPointF(0, 14));
    arrow.lineTo(tip + QPointF(3.5, 10.5));
    arrow.lineTo(tip + QPointF(6.5, 16));
    arrow.lineTo(tip + QPointF(8.5, 15));
    arrow.lineTo(tip + QPointF(5.5, 9.5));
    arrow.lineTo(tip + QPointF(10, 9.5));
    arrow.closeSubpath();
    p.fillPath(arrow.translated(0, 1), QColor(0, 0, 0, 51));
    p.fillPath(arrow, ink);
    p.setPen(QPen(paper, 1));
    p.drawPath(arrow);
    p.restore();

    // The arrow badge between them.
    const QPointF badge(centre.x() + 30, centre.y() + 4);
    QColor glowBlue = blue_;
    glowBlue.setAlphaF(0.35);
    p.setPen(Qt::NoPen);
    for (int i = 3; i >= 1; --i) {
        QColor c = glowBlue;
        c.setAlphaF(0.1);
        p.setBrush(c);
        p.drawEllipse(badge + QPointF(0, 4), 15 + i * 2, 15 + i * 2);
    }
    p.setBrush(blue_);
    p.drawEllipse(badge, 15, 15);
    p.setPen(QPen(Qt::white, 3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(badge, 13.5, 13.5);
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(badge + QPointF(-5, 0), badge + QPointF(5, 0));
    p.drawLine(badge + QPointF(1, -4), badge + QPointF(5, 0));
    p.drawLine(badge + QPointF(1, 4), badge + QPointF(5, 0));
}

} // namespace quorva
