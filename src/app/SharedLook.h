#pragma once

// The colours and controls every window shares: colours made of a light and
// a dark value resolved when drawn, two button styles and the wordmark.

#include <QColor>
#include <QLabel>

#include <cstdint>
#include <optional>

class QAbstractButton;
class QPalette;

namespace quorva {

// One colour as a light and a dark 0xRRGGBB value, or a fixed colour.
class AdaptiveColor {
public:
    AdaptiveColor(std::uint32_t light, std::uint32_t dark) : light_(light), dark_(dark) {}
    static AdaptiveColor fixed(QColor color) { return AdaptiveColor(color); }

    // The value for an appearance: dark, light, or none (light).
    QColor resolve(std::optional<bool> dark) const;
    // The value for the application's appearance now.
    QColor current() const;

private:
    explicit AdaptiveColor(QColor color) : fixed_(color) {}
    std::uint32_t light_ = 0, dark_ = 0;
    std::optional<QColor> fixed_;
};

AdaptiveColor adaptiveColor(std::uint32_t light, std::uint32_t dark);

// Whether the application draws in a dark appearance (its window colour is dark).
bool isDarkAppearance(const QPalette& palette);

namespace Palette {
const AdaptiveColor& ink();
const AdaptiveColor& inkSecondary();
const AdaptiveColor& inkTertiary();
const AdaptiveColor& icon();
const AdaptiveColor& danger();
const AdaptiveColor& accent();
const AdaptiveColor& selection();
const AdaptiveColor& selectionInk();
const AdaptiveColor& selectionEdge();
const AdaptiveColor& accentWash();
const AdaptiveColor& hover();
const AdaptiveColor& rowHover();
const AdaptiveColor& surface();
const AdaptiveColor& panel();
const AdaptiveColor& inspector();
const AdaptiveColor& well();
const AdaptiveColor& hairline();
const AdaptiveColor& track();
const AdaptiveColor& placeholder();
const AdaptiveColor& record();
} // namespace Palette

struct QuorvaButtonStyle {
    enum class Variant { primary, secondary, tinted, ghost, destructive };
    enum class Size { small, medium, dialog, large };
    Variant variant = Variant::primary;
    Size size = Size::medium;
    bool fullWidth = false;

    // Applies the look to a button (flat for ghost, default for primary,
    // tinted text for tinted and destructive, height by size).
    void apply(QAbstractButton& button) const;
    // Control height in points: small 22, medium and dialog 28, large 34.
    int height() const;
};

// How an icon button looks in a state.
struct IconButtonLook {
    QColor glyph;
    std::optional<QColor> fill; // none: clear
    double opacity = 1;
};

IconButtonLook iconButtonLook(bool isOn, bool enabled, bool hovering, bool pressed, std::optional<bool> dark);

// The "Quorva" wordmark at a height.
class LogoLockup : public QLabel {
public:
    explicit LogoLockup(double height, QWidget* parent = nullptr);
};

} // namespace quorva
