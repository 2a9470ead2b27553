#pragma once

// The colours and controls every window shares: colours made of a light and
// a dark value resolved when drawn, two button styles and the wordmark.

#include <QColor>
#include <QLabel>

#include <cstdint>
#include <functional>
#include <optional>

class QAbstractButton;
class QPalette;

namespace quorva {

// One colour as a light and a dark 0xRRGGBB value, or a fixed colour.
class AdaptiveColor {
public:
    AdaptiveColor(std::uint32_t light, std::uint32_t dark) : light_(light), dark_(dark) {}
    static AdaptiveColor fixed(QColor color) { return AdaptiveColor(color); }
    // A colour of the desktop's palette: the application's palette's role
    // when it draws in the asked appearance, else the light or dark value.
    static AdaptiveColor system(int role, std::uint32_t light, std::uint32_t dark)
    {
        AdaptiveColor color(light, dark);
        color.systemRole_ = role;
        return color;
    }

    // The value for an appearance: dark, light, or none (light).
    QColor resolve(std::optional<bool> dark) const;
    // The value for the application's appearance now.
    QColor current() const;

private:
    explicit AdaptiveColor(QColor color) : fixed_(color) {}
    std::uint32_t light_ = 0, dark_ = 0;
    std::optional<QColor> fixed_;
    std::optional<int> systemRole_;
};

AdaptiveColor adaptiveColor(std::uint32_t light, std::uint32_t dark);

// Whether the application draws in a dark appearance (its window colour is dark).
bool isDarkAppearance(const QPalette& palette);

// Style sheets that follow the appearance. In `sheet`, "@name" stands for
// the named colour of the palette below (for instance "color:@inkSecondary;")
// and "@#RRGGBB/#RRGGBB" for a light and dark pair. The widget keeps the
// sheet and wears it again, resolved anew, whenever the appearance changes.
QString resolveLookStyle(const QString& sheet, std::optional<bool> dark);
void setLookStyleSheet(QWidget* widget, const QString& sheet);
// Gives `widget` the colour for `role` in its palette, for the appearance now
// and again each time the appearance changes.
void setLookColor(QWidget* widget, int role, const AdaptiveColor& color);
// Re-resolves every widget's kept sheet and look colours for the application's appearance now.
void refreshLookStyleSheets();
// Calls `draw` now and again each time the appearance changes, for as long
// as `context` lives: for pixmaps and icons made in a look colour.
void followLook(QObject* context, std::function<void()> draw);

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
// Text and marks that say something went well, and their faint fill.
const AdaptiveColor& success();
const AdaptiveColor& successWash();
// Text and marks asking for a look (a step to check).
const AdaptiveColor& warning();
// The red of a live recording's text and dot (dictation).
const AdaptiveColor& recordInk();
// The track of a switch that is off.
const AdaptiveColor& switchOff();
// The border of a plain push button, and its text while disabled.
const AdaptiveColor& controlEdge();
const AdaptiveColor& controlDisabledInk();
// The fill and text of a disabled accent-filled button.
const AdaptiveColor& primaryDisabled();
const AdaptiveColor& primaryDisabledInk();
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
