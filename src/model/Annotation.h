#pragma once

#include "model/NormalizedRect.h"

#include <optional>
#include <vector>

namespace quorva {

// One automatic highlight of a step, made by generation.
struct Annotation {
    enum class Kind { click, doubleClick, rightClick, drag, scroll, hover, highlight, circle };

    Kind kind = Kind::click;
    std::optional<NormalizedPoint> point;
    std::optional<NormalizedPoint> endPoint;
    std::optional<NormalizedRect> targetRect;
    std::vector<NormalizedPoint> path;
    std::optional<bool> scrollsDown;

    friend bool operator==(const Annotation&, const Annotation&) = default;
};

template <>
struct EnumNames<Annotation::Kind> {
    static constexpr const char* typeName = "Annotation.Kind";
    using K = Annotation::Kind;
    static constexpr std::array cases{
        std::pair{K::click, "click"},   std::pair{K::doubleClick, "doubleClick"},
        std::pair{K::rightClick, "rightClick"}, std::pair{K::drag, "drag"},
        std::pair{K::scroll, "scroll"}, std::pair{K::hover, "hover"},
        std::pair{K::highlight, "highlight"},   std::pair{K::circle, "circle"},
    };
};

void hashInto(Hasher& hasher, const Annotation& annotation);

template <>
struct JsonCoder<Annotation> {
    static Json encode(const Annotation& a);
    static Annotation decode(const Json& json, const std::string& path);
};

} // namespace quorva
