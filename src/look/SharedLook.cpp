#include "look/SharedLook.h"

#include "look/DesktopAppearance.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPalette>
#include <QPushButton>
#include <QRegularExpression>
#include <QWidget>

#include <map>

namespace quorva {

namespace {
QColor lookColor(std::uint32_t value)
{
    return QColor::fromRgb((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}
} // namespace

QColor AdaptiveColor::resolve(std::optional<bool> dark) const
{
    if (fixed_)
        return *fixed_;
    if (systemRole_ && QApplication::instance()) {
        const QPalette palette = QApplication::palette();
        if (isDarkAppearance(palette) == dark.value_or(false))
            return palette.color(QPalette::ColorRole(*systemRole_));
    }
    return lookColor(dark.value_or(false) ? dark_ : light_);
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
QUORVA_COLOR(success, 0x1A7F37, 0x4CC26C)
QUORVA_COLOR(successWash, 0xEAF6EC, 0x1D3324)
QUORVA_COLOR(warning, 0xC76A00, 0xFFA94D)
QUORVA_COLOR(recordInk, 0xD70015, 0xFF6B5E)
QUORVA_COLOR(switchOff, 0xD1D1D6, 0x4E4E54)
QUORVA_COLOR(controlEdge, 0xD0D0D6, 0x5A5A60)
QUORVA_COLOR(controlDisabledInk, 0xA0A0A8, 0x6A6A72)
QUORVA_COLOR(primaryDisabled, 0x9CC7EF, 0x1F3B57)
QUORVA_COLOR(primaryDisabledInk, 0xF4F8FC, 0x8094AA)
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
    // The text-background colour of the palette the application draws with.
    static const AdaptiveColor color = AdaptiveColor::system(QPalette::Base, 0xFFFFFF, 0x2A2A2E);
    return color;
}

const AdaptiveColor& record()
{
    static const AdaptiveColor color = AdaptiveColor::fixed(QColor::fromRgb(229, 55, 43));
    return color;
}
} // namespace Palette

namespace {
const AdaptiveColor* namedColor(const QString& name)
{
    static const std::map<QString, const AdaptiveColor* (*)()> names = {
#define QUORVA_NAME(n) {QStringLiteral(#n), [] { return &Palette::n(); }}
        QUORVA_NAME(ink),          QUORVA_NAME(inkSecondary), QUORVA_NAME(inkTertiary), QUORVA_NAME(icon),
        QUORVA_NAME(danger),       QUORVA_NAME(accent),       QUORVA_NAME(selection),   QUORVA_NAME(selectionInk),
        QUORVA_NAME(selectionEdge), QUORVA_NAME(accentWash),  QUORVA_NAME(hover),       QUORVA_NAME(rowHover),
        QUORVA_NAME(surface),      QUORVA_NAME(panel),        QUORVA_NAME(inspector),   QUORVA_NAME(well),
        QUORVA_NAME(hairline),     QUORVA_NAME(track),        QUORVA_NAME(placeholder), QUORVA_NAME(record),
        QUORVA_NAME(success),      QUORVA_NAME(successWash),  QUORVA_NAME(warning),     QUORVA_NAME(recordInk),
        QUORVA_NAME(switchOff),    QUORVA_NAME(controlEdge),  QUORVA_NAME(controlDisabledInk),
        QUORVA_NAME(primaryDisabled), QUORVA_NAME(primaryDisabledInk),
#undef QUORVA_NAME
    };
    const auto found = names.find(name);
    return found == names.end() ? nullptr : found->second();
}

const char* const lookSheetProperty = "quorvaLookStyleSheet";
const char* const lookColorsProperty = "quorvaLookColors";

void wearLookColors(QWidget* widget, const QVariantMap& colors, bool dark)
{
    QPalette palette = widget->palette();
    for (auto it = colors.begin(); it != colors.end(); ++it) {
        const QVariantList pair = it.value().toList();
        palette.setColor(QPalette::ColorRole(it.key().toInt()), QColor::fromRgba(pair.value(dark ? 1 : 0).toUInt()));
    }
    widget->setPalette(palette);
}
} // namespace

void setLookColor(QWidget* widget, int role, const AdaptiveColor& color)
{
    QVariantMap colors = widget->property(lookColorsProperty).toMap();
    colors.insert(QString::number(role), QVariantList{color.resolve(false).rgba(), color.resolve(true).rgba()});
    widget->setProperty(lookColorsProperty, colors);
    wearLookColors(widget, colors, QApplication::instance() && isDarkAppearance(QApplication::palette()));
}

QString resolveLookStyle(const QString& sheet, std::optional<bool> dark)
{
    static const QRegularExpression token(QStringLiteral("@(?:#([0-9A-Fa-f]{6})/#([0-9A-Fa-f]{6})|([A-Za-z]+))"));
    QString result;
    qsizetype from = 0;
    auto matches = token.globalMatch(sheet);
    while (matches.hasNext()) {
        const auto match = matches.next();
        result += sheet.mid(from, match.capturedStart() - from);
        from = match.capturedEnd();
        if (match.hasCaptured(3)) {
            const AdaptiveColor* color = namedColor(match.captured(3));
            result += color ? color->resolve(dark).name(QColor::HexRgb) : match.captured(0);
        } else {
            result += AdaptiveColor(match.captured(1).toUInt(nullptr, 16), match.captured(2).toUInt(nullptr, 16))
                          .resolve(dark)
                          .name(QColor::HexRgb);
        }
    }
    result += sheet.mid(from);
    return result;
}

void setLookStyleSheet(QWidget* widget, const QString& sheet)
{
    widget->setProperty(lookSheetProperty, sheet);
    const bool dark = QApplication::instance() && isDarkAppearance(QApplication::palette());
    widget->setStyleSheet(resolveLookStyle(sheet, dark));
}

void refreshLookStyleSheets()
{
    const bool dark = isDarkAppearance(QApplication::palette());
    for (QWidget* widget : QApplication::allWidgets()) {
        const QVariant sheet = widget->property(lookSheetProperty);
        if (sheet.isValid())
            widget->setStyleSheet(resolveLookStyle(sheet.toString(), dark));
        const QVariant colors = widget->property(lookColorsProperty);
        if (colors.isValid())
            wearLookColors(widget, colors.toMap(), dark);
    }
}

void followLook(QObject* context, std::function<void()> draw)
{
    draw();
    QObject::connect(&DesktopAppearance::instance(), &DesktopAppearance::darkChanged, context,
                     [draw = std::move(draw)] { draw(); });
}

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
