#pragma once

#include "model/AnnotationColor.h"
#include "model/NormalizedRect.h"
#include "model/Uuid.h"

#include <optional>
#include <string>
#include <vector>

namespace quorva {

// One drawing on a step's picture: made by the user, or a hidden area placed
// by automatic masking of sign-in details.
struct UserAnnotation {
    enum class Kind { freehand, circle, square, box, line, arrow, stepMarker, text, redact };
    enum class Fill { outline, tinted, solid };

    static constexpr double defaultTextSize = 12;
    static constexpr double defaultCounterSize = 15;

    Uuid id = Uuid::random();
    Kind kind = Kind::freehand;
    std::vector<NormalizedPoint> points;
    AnnotationColor color = AnnotationColor::sky;
    double lineWidth = 0;
    std::optional<std::string> text;
    std::optional<std::string> hex;
    std::optional<double> size;
    std::optional<Fill> fill;
    std::optional<bool> plain;
    std::optional<NormalizedPoint> tail;
    std::optional<bool> fromAuto;
    std::optional<std::string> autoHidden; // "password", "email", "username" or "text"

    // The colour strokes, fills, counter discs and text boxes are painted in:
    // a valid `hex` overrides `color`.
    RgbColor cgColor() const;
    // The colour of text drawn on cgColor(): dark grey on light colours, else white.
    RgbColor contrastingTextColor() const;

    // `size`, or the default of the kind (12 for text, 15 for a counter).
    double effectiveSize() const;
    Fill effectiveFill() const { return fill.value_or(Fill::outline); }
    bool isPlainText() const { return plain.value_or(false); }
    bool isFromAuto() const { return fromAuto.value_or(false); }
    // Whether the drawing has enough points to be painted.
    bool isPaintable() const;

    friend bool operator==(const UserAnnotation&, const UserAnnotation&) = default;
};

template <>
struct EnumNames<UserAnnotation::Kind> {
    static constexpr const char* typeName = "UserAnnotation.Kind";
    using K = UserAnnotation::Kind;
    static constexpr std::array cases{
        std::pair{K::freehand, "freehand"}, std::pair{K::circle, "circle"},
        std::pair{K::square, "square"},     std::pair{K::box, "box"},
        std::pair{K::line, "line"},         std::pair{K::arrow, "arrow"},
        std::pair{K::stepMarker, "stepMarker"}, std::pair{K::text, "text"},
        std::pair{K::redact, "redact"},
    };
};

template <>
struct EnumNames<UserAnnotation::Fill> {
    static constexpr const char* typeName = "UserAnnotation.Fill";
    using F = UserAnnotation::Fill;
    static constexpr std::array cases{
        std::pair{F::outline, "outline"}, std::pair{F::tinted, "tinted"}, std::pair{F::solid, "solid"}};
};

// The custom colour rule on its own: "#" removed at both ends, the rest read
// as a signed 64-bit base-16 integer whose lowest 24 bits are 0xRRGGBB.
std::optional<RgbColor> colorFromHex(std::string_view hex);

void hashInto(Hasher& hasher, const UserAnnotation& annotation);

template <>
struct JsonCoder<UserAnnotation> {
    static Json encode(const UserAnnotation& a);
    static UserAnnotation decode(const Json& json, const std::string& path);
};

} // namespace quorva
