#pragma once

#include "model/Hasher.h"
#include "model/JsonCoding.h"

namespace quorva {

// A position in the unit square of a picture: fractions of its width and
// height from the top-left corner, y growing downward.
struct NormalizedPoint {
    double x = 0;
    double y = 0;

    friend bool operator==(const NormalizedPoint&, const NormalizedPoint&) = default;
};

inline void hashInto(Hasher& hasher, const NormalizedPoint& p)
{
    hasher.combine(p.x);
    hasher.combine(p.y);
}

template <>
struct JsonCoder<NormalizedPoint> {
    static Json encode(const NormalizedPoint& p);
    static NormalizedPoint decode(const Json& json, const std::string& path);
};

} // namespace quorva
