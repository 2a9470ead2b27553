#include "setup/OnbIllustration.h"

#include "look/DesktopAppearance.h"
#include "setup/OnbLook.h"
#include "setup/ProgressBar.h"
#include "setup/QuorvaMark.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <fmt/format.h>

#include <cmath>

namespace quorva {

namespace {

QColor alpha(QColor c, double a)
{
    c.setAlphaF(float(a));
    return c;
}

void capsule(QPainter& p, const QRectF& r, const QColor& fill)
{
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    const double radius = std::min(r.width(), r.height()) / 2;
    p.drawRoundedRect(r, radius, radius);
}

void roundRect(QPainter& p, const QRectF& r, double radius, const QColor& fill)
{
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r, radius, radius);
}

void strokeInside(QPainter& p, const QRectF& r, double radius, const QColor& color, double width)
{
    p.setPen(QPen(color, width));
    p.setBrush(Qt::NoBrush);
    const double h = width / 2;
    p.drawRoundedRect(r.adjusted(h, h, -h, -h), radius - h, radius - h);
}

void checkmark(QPainter& p, QPointF centre, double size, const QColor& color, double weight)
{
    QPainterPath path;
    path.moveTo(centre + QPointF(-0.42, 0.02) * size);
    path.lineTo(centre + QPointF(-0.12, 0.32) * size);
    path.lineTo(centre + QPointF(0.45, -0.32) * size);
    p.setPen(QPen(color, weight, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

void sparkle(QPainter& p, QPointF c, double size, const QColor& color)
{
    QPainterPath path;
    const double r = size / 2, k = size * 0.08;
    path.moveTo(c + QPointF(0, -r));
    path.quadTo(c + QPointF(k, -k), c + QPointF(r, 0));
    path.quadTo(c + QPointF(k, k), c + QPointF(0, r));
    path.quadTo(c + QPointF(-k, k), c + QPointF(-r, 0));
    path.quadTo(c + QPointF(-k, -k), c + QPointF(0, -r));
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(path);
}

void cursorArrow(QPainter& p, QPointF tip, double size, const QColor& color)
{
    QPainterPath path;
    const double s = size / 24;
    path.moveTo(tip);
    path.lineTo(tip + QPointF(0, 20) * s);
    path.lineTo(tip + QPointF(5, 15.5) * s);
    path.lineTo(tip + QPointF(8.5, 23) * s);
    path.lineTo(tip + QPointF(11.5, 21.6) * s);
    path.lineTo(tip + QPointF(8, 14.5) * s);
    path.lineTo(tip + QPointF(14.5, 14.5) * s);
    path.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 64));
    p.drawPath(path.translated(0, 2));
    p.setPen(QPen(Qt::white, 1.2));
    p.setBrush(color);
    p.drawPath(path);
}

void microphone(QPainter& p, QPointF c, double size, const QColor& color)
{
    const double s = size / 40;
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(color, 2.6 * s, Qt::SolidLine, Qt::RoundCap));
    p.drawRoundedRect(QRectF(c.x() - 7 * s, c.y() - 18 * s, 14 * s, 24 * s), 7 * s, 7 * s);
    QPainterPath cup;
    cup.moveTo(c + QPointF(-12, -2) * s);
    cup.cubicTo(c + QPointF(-12, 13) * s, c + QPointF(12, 13) * s, c + QPointF(12, -2) * s);
    p.drawPath(cup);
    p.drawLine(c + QPointF(0, 10) * s, c + QPointF(0, 18) * s);
}

} // namespace

const std::vector<double>& micBarHeights()
{
    static const std::vector<double> heights{14, 26, 38, 22, 44, 30, 18, 36, 24, 12, 28, 40, 20};
    return heights;
}

double micBarHeight(int i, double base, double t, bool reduceMotion)
{
    if (reduceMotion)
        return base;
    return base * (0.55 + 0.45 * std::abs(std::sin(0.5 * i + 3.2 * t)));
}

std::string modelRowStatus(bool ready, double fraction, double sizeGB)
{
    if (ready)
        return "Ready";
    if (fraction > 0)
        return fmt::format("{:.1f} of {:.1f} GB", fraction * sizeGB, sizeGB);
    return fmt::format("{:.1f} GB", sizeGB);
}

OnbIllustration::OnbIllustration(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    frames_.setInterval(33);
    connect(&frames_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    clock_.start();
    entrance_.setDuration(300);
    entrance_.setEasingCurve(QEasingCurve::InOutQuad);
    entrance_.setStartValue(0.0);
    entrance_.setEndValue(1.0);
    // The desktop turning animations off stops whatever moves now.
    connect(&DesktopAppearance::instance(), &DesktopAppearance::reduceMotionChanged, this, [this](bool reduce) {
        if (reduce) {
            frames_.stop();
            entrance_.stop();
            entered_ = 1;
            update();
        } else {
            show(screen_, granted_, progress_);
        }
    });
    connect(&entrance_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        entered_ = v.toDouble();
        update();
    });
}

void OnbIllustration::setReduceMotion(bool on)
{
    DesktopAppearance::instance().setReduceMotionVariable(on);
}

bool OnbIllustration::reduceMotion()
{
    return motionReduced();
}

void OnbIllustration::show(const OnboardScreen& screen, bool granted, const ResourcesProgress& progress)
{
    if (!(screen == screen_) && !motionReduced()) {
        entered_ = 0;
        entrance_.stop();
        entrance_.start();
    }
    screen_ = screen;
    granted_ = granted;
    progress_ = progress;
    const bool moves = !motionReduced() && screen.kind == OnboardScreen::Kind::permission &&
                       (screen.permission == PermissionKind::screenRecording ||
                        screen.permission == PermissionKind::microphone);
    if (moves && !frames_.isActive())
        frames_.start();
    else if (!moves)
        frames_.stop();
    update();
}

void OnbIllustration::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const bool dark = applicationIsDark();
    p.setOpacity(entered_);
    p.translate(0, (1 - entered_) * 8);
    switch (screen_.kind) {
    case OnboardScreen::Kind::welcome: paintWelcome(p, dark); break;
    case OnboardScreen::Kind::ready: paintDone(p, dark); break;
    case OnboardScreen::Kind::resources: paintModels(p, dark); break;
    case OnboardScreen::Kind::permission:
        if (screen_.permission == PermissionKind::screenRecording)
            paintScreen(p, dark);
        else if (screen_.permission == PermissionKind::microphone)
            paintMic(p, dark);
        else
            paintAccess(p, dark);
        break;
    }
}

void OnbIllustration::paintWelcome(QPainter& p, bool dark)
{
    const QRectF tile(width() / 2.0 - 66, height() / 2.0 - 66, 132, 132);
    paintOnbTile(p, tile, 30, dark);
    paintQuorvaSymbol(p, tile.center() - QPointF(46, 46), 92, dark);
}

void OnbIllustration::paintDone(QPainter& p, bool dark)
{
    const QRectF tile(width() / 2.0 - 66, height() / 2.0 - 66, 132, 132);
    paintOnbTile(p, tile, 30, dark);
    checkmark(p, tile.center(), 54, QColor(0x6B, 0x7A, 0x99), 7);
}

void OnbIllustration::paintScreen(QPainter& p, bool dark)
{
    // The scene is 260 × 150, centred; the window sits at its top-trailing corner.
    const QPointF scene(width() / 2.0 - 130, height() / 2.0 - 75);
    const QRectF window(scene.x() + 60, scene.y(), 200, 132);
    paintOnbTile(p, window, 22, dark);
    const QPointF inner = window.topLeft() + QPointF(12, 12);
    // A neutral title bar: a title line, no coloured window buttons.
    capsule(p, QRectF(inner.x(), inner.y(), 34, 8), OnbPalette::rule.resolve(dark));
    const double rowTop = inner.y() + 16;
    roundRect(p, QRectF(inner.x(), rowTop, 44, window.bottom() - 12 - rowTop), 6, OnbPalette::fill.resolve(dark));
    const double col = inner.x() + 52;
    capsule(p, QRectF(col, rowTop, 90, 8), OnbPalette::rule.resolve(dark));
    capsule(p, QRectF(col, rowTop + 14, 116, 8), OnbPalette::fill.resolve(dark));
    const QRectF button(col, rowTop + 34, 58, 22);
    roundRect(p, button, 6, OnbPalette::strong.resolve(dark));
    strokeInside(p, button.adjusted(-5, -5, 5, 5), 9, OnbPalette::blue.resolve(dark), 2);

    // The badge overhangs the window's upper right edge.
    QFont f = font();
    f.setPixelSize(13);
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    const QString text = granted_ ? "Allowed" : "0:12";
    const double textWidth = QFontMetricsF(f).horizontalAdvance(text);
    const double badgeWidth = 11 + 8 + 7 + textWidth + 11;
    const QRectF badge(window.right() + 30 - badgeWidth, window.top() - 12, badgeWidth, 30);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 30));
    p.drawRoundedRect(badge.translated(0, 6).adjusted(-3, -1, 3, 3), 16, 16);
    capsule(p, badge, QColor(0x19, 0x19, 0x19));
    double dotOpacity = 1;
    if (!motionReduced()) {
        // Eases between full and 35 % every 0.6 s, there and back.
        const double phase = std::fmod(clock_.elapsed() / 600.0, 2.0);
        const double x = phase < 1 ? phase : 2 - phase;
        dotOpacity = 1 - 0.65 * (0.5 - 0.5 * std::cos(M_PI * x));
    }
    p.setBrush(alpha(granted_ ? OnbPalette::green.resolve(dark) : OnbPalette::red.resolve(dark), dotOpacity));
    p.drawEllipse(QRectF(badge.left() + 11, badge.center().y() - 4, 8, 8));
    p.setPen(Qt::white);
    p.drawText(QRectF(badge.left() + 26, badge.top(), textWidth + 2, 30), Qt::AlignVCenter | Qt::AlignLeft, text);
}

void OnbIllustration::paintAccess(QPainter& p, bool dark)
{
    const QPointF scene(width() / 2.0 - 125, height() / 2.0 - 70);
    const QRectF dialog(scene.x() + 20, scene.y(), 230, 120);
    paintOnbTile(p, dialog, 22, dark);
    const double left = dialog.left() + 18, right = dialog.right() - 18;
    double y = dialog.top() + 16;
    capsule(p, QRectF(left, y, 130, 9), OnbPalette::rule.resolve(dark));
    y += 19;
    strokeInside(p, QRectF(left, y, right - left, 28), 7, OnbPalette::rule.resolve(dark), 1);
    y += 38;
    QFont f = font();
    f.setPixelSize(13);
    f.setWeight(QFont::DemiBold);
    const double saveWidth = QFontMetricsF(f).horizontalAdvance("Save") + 32;
    const QRectF save(right - saveWidth, y, saveWidth, 28);
    roundRect(p, QRectF(save.left() - 8 - 64, y, 64, 28), 7, OnbPalette::fill.resolve(dark));
    roundRect(p, save, 7, OnbPalette::blue.resolve(dark));
    strokeInside(p, save.adjusted(-6, -6, 6, 6), 11, alpha(OnbPalette::blue.resolve(dark), 0.45), 2.5);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(save, Qt::AlignCenter, "Save");
    cursorArrow(p, QPointF(save.center().x() + 4, save.center().y() - 2), 24, OnbPalette::ink.resolve(dark));

    // The step pill overhangs the dialog's lower left edge.
    QFont pill = font();
    pill.setPixelSize(13);
    pill.setWeight(QFont::DemiBold);
    const QString text = "Click “Save”";
    const double textWidth = QFontMetricsF(pill).horizontalAdvance(text);
    const QRectF box(dialog.left() - 16, dialog.bottom() - 28 + 14, 11 + 16 + 6 + textWidth + 11, 28);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgbF(0.16f, 0.20f, 0.43f, 0.10f));
    p.drawRoundedRect(box.translated(0, 6).adjusted(-3, -1, 3, 4), 16, 16);
    capsule(p, box, OnbPalette::surface.resolve(dark));
    const QRectF number(box.left() + 11, box.center().y() - 8, 16, 16);
    p.setBrush(OnbPalette::strong.resolve(dark));
    p.drawEllipse(number);
    QFont small = font();
    small.setPixelSize(10);
    small.setBold(true);
    p.setFont(small);
    p.setPen(OnbPalette::onStrong.resolve(dark));
    p.drawText(number, Qt::AlignCenter, "3");
    p.setFont(pill);
    p.setPen(OnbPalette::ink.resolve(dark));
    p.drawText(QRectF(number.right() + 6, box.top(), textWidth + 2, 28), Qt::AlignVCenter | Qt::AlignLeft, text);
}

void OnbIllustration::paintMic(QPainter& p, bool dark)
{
    const double barsWidth = 13 * 5 + 12 * 4 + 36;
    const double total = 104 + 14 + barsWidth;
    const double left = width() / 2.0 - total / 2;
    const QRectF micTile(left, height() / 2.0 - 52, 104, 104);
    paintOnbTile(p, micTile, 26, dark);
    microphone(p, micTile.center(), 40, OnbPalette::red.resolve(dark));
    const QRectF barsTile(micTile.right() + 14, height() / 2.0 - 36, barsWidth, 72);
    paintOnbTile(p, barsTile, 22, dark);
    const double t = clock_.elapsed() / 1000.0;
    const auto& heights = micBarHeights();
    for (int i = 0; i < int(heights.size()); ++i) {
        const double h = micBarHeight(i, heights[std::size_t(i)], t, motionReduced());
        const QRectF bar(barsTile.left() + 18 + i * 9, barsTile.center().y() - h / 2, 5, h);
        QLinearGradient g(bar.topLeft(), bar.bottomLeft());
        g.setColorAt(0, QColor(0xFF, 0x8A, 0x65));
        g.setColorAt(1, OnbPalette::red.resolve(dark));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(bar, 2.5, 2.5);
    }
}

void OnbIllustration::paintModels(QPainter& p, bool dark)
{
    const QRectF tile(width() / 2.0 - 150, height() / 2.0 - 54, 300, 108);
    paintOnbTile(p, tile, 22, dark);
    struct Row {
        QString name;
        double sizeGB;
        bool ready;
        double fraction;
    };
    const Row rows[2] = {
        {"Speech model", ModelSizes::gigabytes(progress_.sizes.speechBytes), progress_.speechReady,
         progress_.speechFraction},
        {"AI model", ModelSizes::gigabytes(progress_.sizes.languageBytes), progress_.aiReady,
         progress_.languageFraction},
    };
    QFont name = font();
    name.setPixelSize(13);
    name.setWeight(QFont::DemiBold);
    QFont status = font();
    status.setPixelSize(13);
    for (int i = 0; i < 2; ++i) {
        const Row& row = rows[i];
        const double top = tile.top() + 14 + i * (34 + 12);
        const QRectF icon(tile.left() + 16, top, 34, 34);
        roundRect(p, icon, 9, OnbPalette::fill.resolve(dark));
        if (row.ready)
            checkmark(p, icon.center(), 14, OnbPalette::green.resolve(dark), 2.4);
        else
            sparkle(p, icon.center(), 16, OnbPalette::blue.resolve(dark));
        const double colLeft = icon.right() + 12, colRight = tile.right() - 16;
        p.setFont(name);
        p.setPen(OnbPalette::ink.resolve(dark));
        p.drawText(QRectF(colLeft, top + 2, colRight - colLeft, 18), Qt::AlignLeft | Qt::AlignVCenter, row.name);
        p.setFont(status);
        p.setPen(OnbPalette::secondaryText.resolve(dark));
        p.drawText(QRectF(colLeft, top + 2, colRight - colLeft, 18), Qt::AlignRight | Qt::AlignVCenter,
                   QString::fromStdString(modelRowStatus(row.ready, row.fraction, row.sizeGB)));
        ProgressBar::paint(p, QRectF(colLeft, top + 25, colRight - colLeft, 5), row.ready ? 1 : row.fraction,
                           row.ready ? OnbPalette::green.resolve(dark) : OnbPalette::blue.resolve(dark), dark);
    }
}

} // namespace quorva
