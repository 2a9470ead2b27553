#include "app/SharedLook.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPalette>
#include <QPushButton>

namespace quorva {

namespace {
QColor rgb(std::uint32_t value)
{
    return QColor::fromRgb((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}
} // namespace

QColor AdaptiveColor::resolve(std::optional<bool> dark) const
{
    if (fixed_)
        return *fixed_;
    return rgb(dark.value_or(false) ? dark_ : light_);
}

QColor AdaptiveColor::current() const
{
    if (fixed_)
        return *fixed_;
    return resolve(QApplication::instance() ? std::optional<bool>(isDarkAppearance(QApplication::palette()))
                                            : std::nullopt);
}

AdaptiveColor adaptiveColor(std::uint32_t light, std::uint32_t dark)
{
    return AdaptiveColor(light, dark);
}

bool isDarkAppearance(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightness() < 128;
}

namespace Palette {
#define QUORVA_COLOR(name, light, dark)                                                                               \
    const AdaptiveColor& name()                                                                                        \
    {                                                                                                                  \
        static const AdaptiveColor color = adaptiveColor(light, dark);                                                \
        return color;                                                                                                  \
    }
QUORVA_COLOR(ink, 0x1D1D1F, 0xF2F2F5)
QUORVA_COLOR(inkSecondary, 0x5E5E66, 0xA0A0A8)
QUORVA_COLOR(inkTertiary, 0x8A8A92, 0x76767E)
QUORVA_COLOR(icon, 0x3A3A42, 0xD0D0D6)
QUORVA_COLOR(danger, 0xB42318, 0xFF6B5E)
QUORVA_COLOR(selection, 0xEEF3FD, 0x1E2A44)
QUORVA_COLOR(selectionInk, 0x174AA8, 0x8DB2F5)
QUORVA_COLOR(selectionEdge, 0xC9D7F5, 0x2F4570)
QUORVA_COLOR(accentWash, 0xF3F7FE, 0x1A2335)
QUORVA_COLOR(hover, 0xEDEDF1, 0x3A3A40)
QUORVA_COLOR(rowHover, 0xF7F7F9, 0x26262A)
QUORVA_COLOR(panel, 0xF7F7F9, 0x26262A)
QUORVA_COLOR(inspector, 0xFBFBFC, 0x232326)
QUORVA_COLOR(well, 0xF2F2F5, 0x2A2A2E)
QUORVA_COLOR(hairline, 0xDCDCE2, 0x48484E)
QUORVA_COLOR(track, 0xE6E6EB, 0x3A3A40)
QUORVA_COLOR(placeholder, 0xE6E6EB, 0x34343A)
#undef QUORVA_COLOR

const AdaptiveColor& accent()
{
    // The application's accent: the highlight colour of the desktop's palette.
    static const AdaptiveColor color = AdaptiveColor::fixed(
        QApplication::instance() ? QApplication::palette().color(QPalette::Highlight) : QColor(0x4E, 0xAC, 0xE8));
    return color;
}

const AdaptiveColor& surface()
{
    static const AdaptiveColor color =
        AdaptiveColor::fixed(QApplication::instance() ? QApplication::palette().color(QPalette::Base) : Qt::white);
    return color;
}

const AdaptiveColor& record()
{
    static const AdaptiveColor color = AdaptiveColor::fixed(QColor::fromRgb(229, 55, 43));
    return color;
}
} // namespace Palette

int QuorvaButtonStyle::height() const
{
    switch (size) {
    case Size::small: return 22;
    case Size::medium:
    case Size::dialog: return 28;
    case Size::large: return 34;
    }
    return 28;
}

void QuorvaButtonStyle::apply(QAbstractButton& button) const
{
    if (auto* push = qobject_cast<QPushButton*>(&button)) {
        push->setFlat(variant == Variant::ghost);
        push->setDefault(variant == Variant::primary);
    }
    QPalette palette = button.palette();
    if (variant == Variant::tinted)
        palette.setColor(QPalette::ButtonText, Palette::accent().current());
    else if (variant == Variant::destructive)
        palette.setColor(QPalette::ButtonText, QColor(Qt::red));
    button.setPalette(palette);
    button.setMinimumHeight(height());
    button.setSizePolicy(fullWidth ? QSizePolicy::Expanding : QSizePolicy::Preferred, QSizePolicy::Fixed);
}

IconButtonLook iconButtonLook(bool isOn, bool enabled, bool hovering, bool pressed, std::optional<bool> dark)
{
    IconButtonLook look;
    look.glyph = isOn ? Palette::selectionInk().resolve(dark)
                 : enabled ? Palette::icon().resolve(dark)
                           : Palette::inkTertiary().resolve(dark);
    if (isOn)
        look.fill = Palette::selection().resolve(dark);
    else if (hovering && enabled)
        look.fill = Palette::hover().resolve(dark);
    look.opacity = !enabled ? 0.45 : pressed ? 0.8 : 1.0;
    return look;
}

LogoLockup::LogoLockup(double height, QWidget* parent) : QLabel("Quorva", parent)
{
    QFont font = this->font();
    font.setPixelSize(std::max(8, int(height * 0.8)));
    font.setBold(true);
    setFont(font);
    setFixedHeight(int(height));
    setAccessibleName("Quorva");
}

} // namespace quorva
