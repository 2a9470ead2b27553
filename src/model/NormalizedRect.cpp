#include "model/NormalizedRect.h"

#include <algorithm>

namespace quorva {

namespace {

double unit(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

} // namespace

NormalizedRect NormalizedRect::united(const NormalizedRect& other) const
{
    const double left = std::min(x, other.x);
    const double top = std::min(y, other.y);
    return {left, top, std::max(x + width, other.x + other.width) - left,
            std::max(y + height, other.y + other.height) - top};
}

NormalizedRect NormalizedRect::clampedToUnit() const
{
    const double left = unit(x);
    const double top = unit(y);
    const double right = unit(x + width);
    const double bottom = unit(y + height);
    return {left, top, right - left > 0 ? right - left : 0.0, bottom - top > 0 ? bottom - top : 0.0};
}

bool NormalizedRect::contains(const NormalizedPoint& p) const
{
    return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height;
}

Json JsonCoder<NormalizedPoint>::encode(const NormalizedPoint& p)
{
    JsonObjectWriter w;
    w.set("x", p.x);
    w.set("y", p.y);
    return w.take();
}

NormalizedPoint JsonCoder<NormalizedPoint>::decode(const Json& json, const std::string& path)
{
    JsonObjectReader r(json, path, "NormalizedPoint");
    return {r.required<double>("x"), r.required<double>("y")};
}

Json JsonCoder<NormalizedRect>::encode(const NormalizedRect& rect)
{
    JsonObjectWriter w;
    w.set("x", rect.x);
    w.set("y", rect.y);
    w.set("width", rect.width);
    w.set("height", rect.height);
    return w.take();
}

NormalizedRect JsonCoder<NormalizedRect>::decode(const Json& json, const std::string& path)
{
    JsonObjectReader r(json, path, "NormalizedRect");
    return {r.required<double>("x"), r.required<double>("y"), r.required<double>("width"),
            r.required<double>("height")};
}

} // namespace quorva
