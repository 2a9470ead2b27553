#pragma once

#include "model/NormalizedPoint.h"

namespace quorva {

// A rectangle in the unit square, given by its top-left corner and size.
// Values may lie outside 0...1; consumers clip with clampedToUnit().
struct NormalizedRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    // The intersection with the unit square; a rectangle wholly outside keeps
    // an origin on the nearest edge and gets zero size.
    NormalizedRect clampedToUnit() const;
    // The smallest rectangle holding this one and `other`.
    NormalizedRect united(const NormalizedRect& other) const;

    // Edges included; the rectangle is not clipped first.
    bool contains(const NormalizedPoint& p) const;

    NormalizedPoint center() const { return {x + width / 2, y + height / 2}; }

    friend bool operator==(const NormalizedRect&, const NormalizedRect&) = default;
};

inline void hashInto(Hasher& hasher, const NormalizedRect& r)
{
    hasher.combine(r.x);
    hasher.combine(r.y);
    hasher.combine(r.width);
    hasher.combine(r.height);
}

template <>
struct JsonCoder<NormalizedRect> {
    static Json encode(const NormalizedRect& r);
    static NormalizedRect decode(const Json& json, const std::string& path);
};

} // namespace quorva
