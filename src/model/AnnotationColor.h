#pragma once

#include "model/JsonCoding.h"

namespace quorva {

// An sRGB colour, components 0...1.
struct RgbColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    friend bool operator==(const RgbColor&, const RgbColor&) = default;
};

// The named colours of drawings.
enum class AnnotationColor { sky, accent, red, yellow, green, blue, purple, black, white };

template <>
struct EnumNames<AnnotationColor> {
    static constexpr const char* typeName = "AnnotationColor";
    static constexpr std::array cases{
        std::pair{AnnotationColor::sky, "sky"},       std::pair{AnnotationColor::accent, "accent"},
        std::pair{AnnotationColor::red, "red"},       std::pair{AnnotationColor::yellow, "yellow"},
        std::pair{AnnotationColor::green, "green"},   std::pair{AnnotationColor::blue, "blue"},
        std::pair{AnnotationColor::purple, "purple"}, std::pair{AnnotationColor::black, "black"},
        std::pair{AnnotationColor::white, "white"},
    };
};

// The sRGB value of a named colour (alpha 1).
RgbColor rgb(AnnotationColor color);

// The default highlight colour of the renderer: the same value as "sky" (4EACE8).
const RgbColor& skyColor();

} // namespace quorva
