#include "document/Backdrop.h"

#include "document/RenderFonts.h"
#include "document/RenderShadow.h"
#include "document/RenderThread.h"
#include "model/UserDefaults.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace quorva {

namespace {

constexpr Rgb24 kFallbackColor = 0xE3DEF7;

QColor toColor(Rgb24 v)
{
    return QColor((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find(separator, start);
        const std::size_t stop = end == std::string_view::npos ? text.size() : end;
        if (stop > start)
            parts.push_back(text.substr(start, stop - start));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return parts;
}

int channel(double value)
{
    return static_cast<int>(std::clamp(std::round(value), 0.0, 255.0));
}

Rgb24 pack(int r, int g, int b)
{
    return (static_cast<Rgb24>(r) << 16) | (static_cast<Rgb24>(g) << 8) | static_cast<Rgb24>(b);
}

} // namespace

const std::map<std::string, Rgb24>& builtInBackdropColors()
{
    static const std::map<std::string, Rgb24> colors{
        {"lavender", 0xE3DEF7}, {"sky", 0xC9E7FF}, {"peach", 0xFBC6D8}, {"mint", 0xC9F2DF}, {"graphite", 0x2B2B30}};
    return colors;
}

std::vector<Rgb24> builtInBackdropGradient(std::string_view name)
{
    if (name == "sky")
        return {0xA8D8FF, 0xC9E7FF, 0xE6F4FF};
    if (name == "peach")
        return {0xFFD8C2, 0xFBC6D8, 0xF4D6F0};
    if (name == "mint")
        return {0xC9F2DF, 0xB8E6F2, 0xDDF3EA};
    if (name == "graphite")
        return {0x3A3A40, 0x1D1D1F};
    return {0xEDE7FB, 0xD9DDF7, 0xE7E1F3};
}

std::optional<Rgb24> normalizeHex(std::string_view text)
{
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    std::string s;
    for (char c : text)
        s += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (!s.empty() && s.front() == '#')
        s.erase(0, 1);
    if (s.size() == 3)
        s = std::string{s[0], s[0], s[1], s[1], s[2], s[2]};
    if (s.size() != 6 || !std::all_of(s.begin(), s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    return static_cast<Rgb24>(std::stoul(s, nullptr, 16));
}

std::map<std::string, Rgb24> decodeBackgroundPalette(std::string_view palette)
{
    std::map<std::string, Rgb24> result;
    for (std::string_view item : split(palette, ',')) {
        const auto pieces = split(item, ':');
        if (pieces.size() != 2)
            continue;
        if (const auto color = normalizeHex(pieces[1]))
            result[std::string(pieces[0])] = *color;
    }
    return result;
}

std::string encodeBackgroundPalette(const std::map<std::string, Rgb24>& palette)
{
    std::string out;
    for (const char* name : kSwatchNames) {
        const auto it = palette.find(name);
        if (it == palette.end() || it->second == builtInBackdropColors().at(name))
            continue;
        char hex[8];
        std::snprintf(hex, sizeof hex, "%06X", static_cast<unsigned>(it->second & 0xFFFFFF));
        if (!out.empty())
            out += ",";
        out += std::string(name) + ":" + hex;
    }
    return out;
}

Rgb24 backgroundColor(std::string_view name, std::string_view palette)
{
    const auto custom = decodeBackgroundPalette(palette);
    if (const auto it = custom.find(std::string(name)); it != custom.end())
        return it->second;
    const auto& builtIn = builtInBackdropColors();
    if (const auto it = builtIn.find(std::string(name)); it != builtIn.end())
        return it->second;
    return kFallbackColor;
}

std::vector<Rgb24> backgroundGradientColors(Rgb24 base)
{
    const int R = (base >> 16) & 0xFF;
    const int G = (base >> 8) & 0xFF;
    const int B = base & 0xFF;
    const double luminance = (0.299 * R + 0.587 * G + 0.114 * B) / 255.0;
    const auto lighten = [&](double t) {
        return pack(channel(R + (255 - R) * t), channel(G + (255 - G) * t), channel(B + (255 - B) * t));
    };
    const auto darken = [&](double t) { return pack(channel(R - R * t), channel(G - G * t), channel(B - B * t)); };
    if (luminance < 0.35)
        return {lighten(0.08), darken(0.30)};
    return {lighten(0.35), base & 0xFFFFFF, lighten(0.20)};
}

std::vector<Rgb24> backgroundGradient(std::string_view name, std::string_view palette)
{
    const auto custom = decodeBackgroundPalette(palette);
    if (const auto it = custom.find(std::string(name)); it != custom.end())
        return backgroundGradientColors(it->second);
    return builtInBackdropGradient(name);
}

std::vector<Rgb24> backdropGradient(std::string_view name, const UserDefaults& defaults)
{
    return backgroundGradient(name, defaults.string("editor.backgroundPalette").value_or(""));
}

double backdropPadding(std::string_view code)
{
    if (code == "S")
        return 32;
    if (code == "L")
        return 84;
    return 56;
}

std::optional<BackdropSettings> currentBackdropSettings(const UserDefaults& defaults)
{
    if (defaults.boolValue("editor.background") == false)
        return std::nullopt;
    return BackdropSettings{defaults.string("editor.backgroundStyle").value_or("lavender"),
                            backdropPadding(defaults.string("editor.backgroundPadding").value_or("M"))};
}

std::optional<QImage> applyBackdrop(const QImage& picture, std::string_view swatch, double padding,
                                    std::string_view palette)
{
    return applyBackdrop(picture, swatch, padding, palette, BackdropBase::transparent);
}

std::optional<QImage> applyBackdrop(const QImage& picture, std::string_view swatch, double padding,
                                    std::string_view palette, BackdropBase base)
{
    if (picture.isNull() || !std::isfinite(padding))
        return std::nullopt;
    const double w = picture.width();
    const double h = picture.height();
    const double s = w / std::max(928 - 2 * padding, 200.0);
    const double P = padding * s;
    const int CW = static_cast<int>(std::round(w + 2 * P));
    const int CH = static_cast<int>(std::round(h + 2 * P));
    if (CW < 1 || CH < 1)
        return std::nullopt;

    std::optional<QImage> result;
    runOnRenderThread([&] {
        QImage out(CW, CH, base == BackdropBase::white ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
        out.setDotsPerMeterX(renderfonts::kDotsPerMeter);
        out.setDotsPerMeterY(renderfonts::kDotsPerMeter);
        out.fill(base == BackdropBase::white ? Qt::white : Qt::transparent);
        QPainter p(&out);
        if (!p.isActive())
            return;
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);

        const std::vector<Rgb24> stops = backgroundGradient(swatch, palette);
        if (!stops.empty()) {
            QLinearGradient gradient(QPointF(0, 0), QPointF(CW, CH));
            for (std::size_t i = 0; i < stops.size(); ++i)
                gradient.setColorAt(stops.size() == 1 ? 0.0
                                                      : static_cast<double>(i) / static_cast<double>(stops.size() - 1),
                                    toColor(stops[i]));
            QPainterPath background;
            background.addRoundedRect(QRectF(0, 0, CW, CH), 22 * s, 22 * s);
            p.fillPath(background, gradient);
        }

        const QRectF card(P, P, w, h);
        QPainterPath cardPath;
        cardPath.addRoundedRect(card, 10 * s, 10 * s);
        drawRoundedRectWithShadow(p, Shadow{QColor::fromRgbF(0, 0, 0, 0.22f), 36 * s, QPointF(0, 12 * s)}, card,
                                  10 * s, Qt::white);
        p.save();
        p.setClipPath(cardPath);
        p.drawImage(card, picture);
        p.restore();
        p.end();
        result = std::move(out);
    });
    return result;
}

} // namespace quorva
