#include "model/UserAnnotation.h"

#include <limits>

namespace quorva {

std::optional<RgbColor> colorFromHex(std::string_view hex)
{
    while (!hex.empty() && hex.front() == '#')
        hex.remove_prefix(1);
    while (!hex.empty() && hex.back() == '#')
        hex.remove_suffix(1);
    if (hex.empty())
        return std::nullopt;

    bool negative = false;
    if (hex.front() == '+' || hex.front() == '-') {
        negative = hex.front() == '-';
        hex.remove_prefix(1);
    }
    if (hex.empty())
        return std::nullopt;

    // Accumulate the magnitude, then check it fits the signed 64-bit range.
    unsigned __int128 magnitude = 0;
    for (char c : hex) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        magnitude = magnitude * 16 + static_cast<unsigned>(digit);
        if (magnitude > static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max()) + 1)
            return std::nullopt;
    }
    if (!negative && magnitude > static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max()))
        return std::nullopt;
    const auto bits = negative ? static_cast<std::uint64_t>(-static_cast<__int128>(magnitude))
                               : static_cast<std::uint64_t>(magnitude);
    return RgbColor{static_cast<double>((bits >> 16) & 0xFF) / 255.0,
                    static_cast<double>((bits >> 8) & 0xFF) / 255.0, static_cast<double>(bits & 0xFF) / 255.0,
                    1};
}

RgbColor UserAnnotation::cgColor() const
{
    if (hex)
        if (auto custom = colorFromHex(*hex))
            return *custom;
    return rgb(color);
}

RgbColor UserAnnotation::contrastingTextColor() const
{
    const RgbColor c = cgColor();
    const double luminance = 0.299 * c.red + 0.587 * c.green + 0.114 * c.blue;
    if (luminance > 0.62)
        return {0.08, 0.08, 0.08, 1};
    return {1, 1, 1, 1};
}

double UserAnnotation::effectiveSize() const
{
    if (size)
        return *size;
    return kind == Kind::stepMarker ? defaultCounterSize : defaultTextSize;
}

bool UserAnnotation::isPaintable() const
{
    if (points.empty())
        return false;
    if (kind == Kind::stepMarker || kind == Kind::text)
        return true;
    return points.size() >= 2;
}

void hashInto(Hasher& hasher, const UserAnnotation& a)
{
    hasher.combine(a.id.toString());
    hasher.combine(toString(a.kind));
    hasher.combine(static_cast<std::int64_t>(a.points.size()));
    for (const auto& p : a.points)
        hashInto(hasher, p);
    hasher.combine(toString(a.color));
    hasher.combine(a.lineWidth);
    auto text = [&](const std::optional<std::string>& s) {
        hasher.combine(s ? 1 : 0);
        if (s)
            hasher.combine(*s);
    };
    text(a.text);
    text(a.hex);
    hasher.combine(a.size ? 1 : 0);
    if (a.size)
        hasher.combine(*a.size);
    hasher.combine(a.fill ? 1 : 0);
    if (a.fill)
        hasher.combine(toString(*a.fill));
    hasher.combine(a.plain ? 1 : 0);
    if (a.plain)
        hasher.combine(*a.plain);
    hasher.combine(a.tail ? 1 : 0);
    if (a.tail)
        hashInto(hasher, *a.tail);
    hasher.combine(a.fromAuto ? 1 : 0);
    if (a.fromAuto)
        hasher.combine(*a.fromAuto);
    text(a.autoHidden);
}

Json JsonCoder<UserAnnotation>::encode(const UserAnnotation& a)
{
    JsonObjectWriter w;
    w.set("id", a.id);
    w.set("kind", a.kind);
    w.set("points", a.points);
    w.set("color", a.color);
    w.set("lineWidth", a.lineWidth);
    w.setIfPresent("text", a.text);
    w.setIfPresent("hex", a.hex);
    w.setIfPresent("size", a.size);
    w.setIfPresent("fill", a.fill);
    w.setIfPresent("plain", a.plain);
    w.setIfPresent("tail", a.tail);
    w.setIfPresent("fromAuto", a.fromAuto);
    w.setIfPresent("autoHidden", a.autoHidden);
    return w.take();
}

UserAnnotation JsonCoder<UserAnnotation>::decode(const Json& json, const std::string& path)
{
    JsonObjectReader r(json, path, "UserAnnotation");
    UserAnnotation a;
    a.id = r.required<Uuid>("id");
    a.kind = r.required<UserAnnotation::Kind>("kind");
    a.points = r.required<std::vector<NormalizedPoint>>("points");
    a.color = r.required<AnnotationColor>("color");
    a.lineWidth = r.required<double>("lineWidth");
    a.text = r.optional<std::string>("text");
    a.hex = r.optional<std::string>("hex");
    a.size = r.optional<double>("size");
    a.fill = r.optional<UserAnnotation::Fill>("fill");
    a.plain = r.optional<bool>("plain");
    a.tail = r.optional<NormalizedPoint>("tail");
    a.fromAuto = r.optional<bool>("fromAuto");
    a.autoHidden = r.optional<std::string>("autoHidden");
    return a;
}

} // namespace quorva
