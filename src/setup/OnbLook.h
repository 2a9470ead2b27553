#pragma once

// The setup window's own look: its colours, the solid primary and the quiet
// ghost button, the floating tile and the backdrop with two soft blue glows
// that glide when the screen changes. Also the settings pages' colours.

#include <QColor>
#include <QPushButton>
#include <QVariantAnimation>
#include <QWidget>

#include <cstdint>

class QPainter;

namespace quorva {

class MotionTween;

// A light and a dark sRGB value; the dark one when the application's window
// colour is dark.
struct DualColor {
    std::uint32_t light = 0, dark = 0;
    QColor resolve(bool darkAppearance) const { return QColor::fromRgb(darkAppearance ? dark : light); }
    QColor current() const;
    // The pair as a style sheet token that follows the appearance.
    QString token() const { return QString::asprintf("@#%06X/#%06X", unsigned(light), unsigned(dark)); }
};

bool applicationIsDark();

namespace OnbPalette {
inline constexpr DualColor ink{0x1D1D1F, 0xF2F2F5};
inline constexpr DualColor body{0x55555C, 0xB4B4BC};
inline constexpr DualColor hint{0x98989D, 0x8A8A92};
inline constexpr DualColor fill{0xF2F2F4, 0x3A3A3E};
inline constexpr DualColor rule{0xE9E9EC, 0x3A3A3E};
inline constexpr DualColor surface{0xFFFFFF, 0x2C2C2E};
inline constexpr DualColor strong{0x191919, 0xF2F2F5};
inline constexpr DualColor onStrong{0xFFFFFF, 0x1D1D1F};
inline constexpr DualColor backdrop{0xFBFAF8, 0x1C1C1E};
inline constexpr DualColor backdropGlow{0xF3F5F8, 0x1E2330};
inline constexpr DualColor blue{0x0075DE, 0x0075DE};
inline constexpr DualColor red{0xE03E3E, 0xE03E3E};
inline constexpr DualColor green{0x1A7F37, 0x1A7F37};
// Shared colours the setup window also uses.
inline constexpr DualColor secondaryText{0x5E5E66, 0xA0A0A8};
inline constexpr DualColor border{0xDCDCE2, 0x48484E};
inline constexpr DualColor track{0xE6E6EB, 0x3A3A40};
inline constexpr DualColor hoverFill{0xEDEDF0, 0x3A3A3E};
} // namespace OnbPalette

namespace SettingsPalette {
inline constexpr DualColor background{0xF7F7F9, 0x1E1E21};
inline constexpr DualColor card{0xFFFFFF, 0x2A2A2E};
inline constexpr DualColor border{0xE6E6EB, 0x3A3A40};
inline constexpr DualColor secondaryText{0x55555C, 0xB0B0B8};
inline constexpr DualColor tertiaryText{0x98989D, 0x8A8A92};
inline constexpr DualColor logoTile{0xF4F4F6, 0x333338};
inline constexpr DualColor neutralPill{0xF0F0F3, 0x38383E};
inline constexpr DualColor connectedPill{0xEAF6EC, 0x1D3324};
inline constexpr DualColor blue{0x0075DE, 0x0075DE};
inline constexpr DualColor green{0x1A7F37, 0x1A7F37};
inline constexpr DualColor red{0xB42318, 0xFF6B5E};
} // namespace SettingsPalette

// The solid button: 46 high, radius 12, the strong colour (40 % when
// disabled, 88 % while hovered, fading there and back over 0.12 s), a soft
// shadow, 85 % while pressed.
class OnbPrimaryButton : public QPushButton {
public:
    explicit OnbPrimaryButton(const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // How far the hover fade has got: 0 not hovered, 1 hovered.
    double hoverLevel() const;
    bool isFading() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    MotionTween* hover_;
};

// The fill's opacity of the solid button: 40 % disabled (hovered or not);
// from 100 % to 88 % as the hover fade goes from 0 to 1.
double onbPrimaryFillOpacity(bool enabled, double hoverLevel);

// The quiet button: no fill until hovered, secondary text turning ink.
class OnbGhostButton : public QPushButton {
public:
    OnbGhostButton(const QString& text, double fontSize, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double fontSize_;
};

// A tile behind `rect`: the surface colour with two blue-grey shadows.
void paintOnbTile(QPainter& painter, const QRectF& rect, double radius, bool dark);

// The glow positions of row `index` % 6 in unit coordinates.
struct GlowRow {
    QPointF large, small;
};
GlowRow backdropGlowRow(int index);

// The base colour with the glow band at the top; gliding between rows over 0.45 s.
class OnbBackdrop : public QWidget {
public:
    explicit OnbBackdrop(QWidget* parent = nullptr);
    void setIndex(int index);
    int index() const { return index_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int index_ = 0;
    GlowRow from_, to_;
    double t_ = 1;
    QVariantAnimation animation_;
};

} // namespace quorva
