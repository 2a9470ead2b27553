#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quorva {

// A stretch of a UTF-8 text, in bytes.
struct TextRange {
    std::size_t begin = 0;
    std::size_t end = 0;

    friend bool operator==(const TextRange&, const TextRange&) = default;
};

// Where `value` stands in `text` as a whole token, ignoring case (full Unicode
// case folding, so "STRASSE" finds "Straße"), left to right and without
// overlaps. A token is not cut out of a longer one: "ann" is not found in
// "Annotations", "joanne" or "ann.lee", but is in "ann." or "(ann)". The
// ranges lie on `text` itself, never on a case-mapped copy whose length may
// differ. An empty value is found nowhere.
std::vector<TextRange> findWholeTokens(std::string_view text, std::string_view value);

} // namespace quorva
