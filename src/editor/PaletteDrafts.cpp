#include "editor/PaletteDrafts.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace quorva::palette {

static std::string hex6(Rgb24 value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%06lX", static_cast<unsigned long>(value & 0xFFFFFF));
    return text;
}

Drafts loadDrafts(std::string_view stored)
{
    const auto custom = decodeBackgroundPalette(stored);
    Drafts drafts;
    for (const char* name : kSwatchNames) {
        Rgb24 value = 0xE3DEF7;
        if (const auto it = custom.find(name); it != custom.end())
            value = it->second;
        else if (const auto b = builtInBackdropColors().find(name); b != builtInBackdropColors().end())
            value = b->second;
        drafts[name] = hex6(value);
    }
    return drafts;
}

std::string editDraft(std::string_view typed)
{
    std::string out;
    for (const char c : typed) {
        const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (std::isxdigit(static_cast<unsigned char>(upper)) && out.size() < 6)
            out.push_back(upper);
    }
    return out;
}

bool draftValid(const std::string& draft)
{
    return normalizeHex(draft).has_value();
}

Rgb24 currentColor(const Drafts& drafts, const std::string& swatch, std::string_view stored)
{
    if (const auto it = drafts.find(swatch); it != drafts.end())
        if (const auto value = normalizeHex(it->second))
            return *value;
    return backgroundColor(swatch, stored);
}

bool saveEnabled(const Drafts& drafts)
{
    return std::all_of(std::begin(kSwatchNames), std::end(kSwatchNames), [&](const char* name) {
        const auto it = drafts.find(name);
        return it != drafts.end() && draftValid(it->second);
    });
}

bool resetEnabled(const Drafts& drafts, std::string_view stored)
{
    if (!stored.empty())
        return true;
    return !std::all_of(std::begin(kSwatchNames), std::end(kSwatchNames), [&](const char* name) {
        const auto it = drafts.find(name);
        const auto value = it == drafts.end() ? std::nullopt : normalizeHex(it->second);
        return value && *value == builtInBackdropColors().at(name);
    });
}

std::string savedPalette(const Drafts& drafts)
{
    std::map<std::string, Rgb24> colours;
    for (const auto& [name, draft] : drafts)
        if (const auto value = normalizeHex(draft))
            colours[name] = *value;
    return encodeBackgroundPalette(colours);
}

std::string draftFromComponents(double red, double green, double blue)
{
    const auto level = [](double c) {
        return static_cast<Rgb24>(std::clamp(std::round(c * 255.0), 0.0, 255.0));
    };
    return hex6((level(red) << 16) | (level(green) << 8) | level(blue));
}

QPoint colorPanelOrigin(const QRect& window, QSize panel, const QRect& visible)
{
    int x = window.x() + window.width() + 12;
    if (x + panel.width() > visible.x() + visible.width())
        x = window.x() - panel.width() - 12;
    x = std::max(x, visible.x());
    x = std::min(x, visible.x() + visible.width() - panel.width());
    int y = window.y();
    y = std::max(y, visible.y());
    y = std::min(y, visible.y() + visible.height() - panel.height());
    return {x, y};
}

} // namespace quorva::palette
