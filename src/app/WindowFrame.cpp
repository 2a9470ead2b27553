#include "app/WindowFrame.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>

namespace quorva {

namespace {
std::string number(double v)
{
    return fmt::format("{}", v);
}
} // namespace

std::string frameText(const FrameRect& r)
{
    return "{{" + number(r.x) + ", " + number(r.y) + "}, {" + number(r.width) + ", " + number(r.height) + "}}";
}

FrameRect parseFrameText(const std::string& text)
{
    double values[4] = {0, 0, 0, 0};
    int found = 0;
    const char* p = text.c_str();
    while (*p && found < 4) {
        if ((*p >= '0' && *p <= '9') || *p == '-' || *p == '+' || *p == '.') {
            char* end = nullptr;
            const double v = std::strtod(p, &end);
            if (end != p) {
                values[found++] = v;
                p = end;
                continue;
            }
        }
        ++p;
    }
    return {values[0], values[1], values[2], values[3]};
}

std::optional<FrameRect> restorableFrame(const std::optional<std::string>& saved, double minWidth, double minHeight,
                                         const std::vector<FrameRect>& visibleScreens)
{
    if (!saved)
        return std::nullopt;
    const FrameRect rect = parseFrameText(*saved);
    if (rect.width < std::max(200.0, minWidth) || rect.height < std::max(200.0, minHeight))
        return std::nullopt;
    for (const auto& screen : visibleScreens) {
        const double w = std::min(rect.x + rect.width, screen.x + screen.width) - std::max(rect.x, screen.x);
        const double h = std::min(rect.y + rect.height, screen.y + screen.height) - std::max(rect.y, screen.y);
        if (w >= 200 && h >= 120)
            return fitFrame(rect, screen);
    }
    return std::nullopt;
}

FrameRect fitFrame(const FrameRect& rect, const FrameRect& screen)
{
    FrameRect fitted = rect;
    fitted.width = std::min(rect.width, screen.width);
    fitted.height = std::min(rect.height, screen.height);
    fitted.x = std::clamp(rect.x, screen.x, screen.x + screen.width - fitted.width);
    fitted.y = std::clamp(rect.y, screen.y, screen.y + screen.height - fitted.height);
    return fitted;
}

FrameRect flipVertically(const FrameRect& rect, double mainHeight)
{
    return {rect.x, mainHeight - (rect.y + rect.height), rect.width, rect.height};
}

} // namespace quorva
