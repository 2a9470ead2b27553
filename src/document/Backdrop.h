#pragma once

#include <QImage>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorva {

class UserDefaults;

// The gradient backdrop exported pictures may sit on, its five swatches
// ("lavender", "sky", "peach", "mint", "graphite"), the padding codes and the
// palette text of custom swatch colours ("sky:3366CC,mint:C9F2DF").

using Rgb24 = std::uint32_t; // 0xRRGGBB

inline constexpr const char* kSwatchNames[] = {"lavender", "sky", "peach", "mint", "graphite"};

const std::map<std::string, Rgb24>& builtInBackdropColors();
std::vector<Rgb24> builtInBackdropGradient(std::string_view name);

// A typed colour: trimmed, upper-cased, one leading "#" dropped, three digits
// doubled; six hexadecimal digits or nothing.
std::optional<Rgb24> normalizeHex(std::string_view text);

std::map<std::string, Rgb24> decodeBackgroundPalette(std::string_view palette);
std::string encodeBackgroundPalette(const std::map<std::string, Rgb24>& palette);

Rgb24 backgroundColor(std::string_view name, std::string_view palette);
std::vector<Rgb24> backgroundGradientColors(Rgb24 base);
std::vector<Rgb24> backgroundGradient(std::string_view name, std::string_view palette);
// The swatch's stops under the stored "editor.backgroundPalette".
std::vector<Rgb24> backdropGradient(std::string_view name, const UserDefaults& defaults);

// "S" 32, "M" 56, "L" 84 backdrop points; anything else 56.
double backdropPadding(std::string_view code);

struct BackdropSettings {
    std::string swatch;
    double padding = 56;
    friend bool operator==(const BackdropSettings&, const BackdropSettings&) = default;
};

// Nothing when "editor.background" holds the Boolean false; otherwise the
// swatch of "editor.backgroundStyle" ("lavender") and the padding of
// "editor.backgroundPadding" ("M").
std::optional<BackdropSettings> currentBackdropSettings(const UserDefaults& defaults);

// The picture as a card with a soft shadow on the swatch's gradient, padded
// by `padding` backdrop points scaled to the picture's width. Nothing when
// the picture is empty.
std::optional<QImage> applyBackdrop(const QImage& picture, std::string_view swatch, double padding,
                                    std::string_view palette);

// What lies under the backdrop's rounded outer corners.
enum class BackdropBase {
    transparent, // a picture to place anywhere (32-bit premultiplied)
    white,       // a picture for a white page, drawn straight onto white (opaque 32-bit)
};
std::optional<QImage> applyBackdrop(const QImage& picture, std::string_view swatch, double padding,
                                    std::string_view palette, BackdropBase base);

} // namespace quorva
