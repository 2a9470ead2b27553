#include "model/Annotation.h"
#include "model/AnnotationColor.h"

namespace quorva {

namespace {

template <class T>
void hashOptional(Hasher& hasher, const std::optional<T>& value)
{
    if (!value) {
        hasher.combine(0);
        return;
    }
    hasher.combine(1);
    if constexpr (std::is_same_v<T, bool>)
        hasher.combine(*value);
    else
        hashInto(hasher, *value);
}

} // namespace

RgbColor rgb(AnnotationColor color)
{
    switch (color) {
    case AnnotationColor::sky: return skyColor();
    case AnnotationColor::accent: return {1.0, 0.36, 0.16, 1};
    case AnnotationColor::red: return {0.9, 0.18, 0.16, 1};
    case AnnotationColor::yellow: return {1.0, 0.8, 0.0, 1};
    case AnnotationColor::green: return {0.16, 0.66, 0.3, 1};
    case AnnotationColor::blue: return {0.12, 0.45, 0.95, 1};
    case AnnotationColor::purple: return {0.55, 0.3, 0.85, 1};
    case AnnotationColor::black: return {0.08, 0.08, 0.09, 1};
    case AnnotationColor::white: return {1.0, 1.0, 1.0, 1};
    }
    return skyColor();
}

const RgbColor& skyColor()
{
    static const RgbColor sky{78.0 / 255.0, 172.0 / 255.0, 232.0 / 255.0, 1};
    return sky;
}

void hashInto(Hasher& hasher, const Annotation& a)
{
    hasher.combine(toString(a.kind));
    hashOptional(hasher, a.point);
    hashOptional(hasher, a.endPoint);
    hashOptional(hasher, a.targetRect);
    hasher.combine(static_cast<std::int64_t>(a.path.size()));
    for (const auto& p : a.path)
        hashInto(hasher, p);
    hashOptional(hasher, a.scrollsDown);
}

Json JsonCoder<Annotation>::encode(const Annotation& a)
{
    JsonObjectWriter w;
    w.set("kind", a.kind);
    w.setIfPresent("point", a.point);
    w.setIfPresent("endPoint", a.endPoint);
    w.setIfPresent("targetRect", a.targetRect);
    w.set("path", a.path);
    w.setIfPresent("scrollsDown", a.scrollsDown);
    return w.take();
}

Annotation JsonCoder<Annotation>::decode(const Json& json, const std::string& path)
{
    JsonObjectReader r(json, path, "Annotation");
    Annotation a;
    a.kind = r.required<Annotation::Kind>("kind");
    a.point = r.optional<NormalizedPoint>("point");
    a.endPoint = r.optional<NormalizedPoint>("endPoint");
    a.targetRect = r.optional<NormalizedRect>("targetRect");
    a.path = r.required<std::vector<NormalizedPoint>>("path");
    a.scrollsDown = r.optional<bool>("scrollsDown");
    return a;
}

} // namespace quorva
