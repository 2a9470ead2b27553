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

// A text folded once, to look for many values in it as findWholeTokens does.
// The ranges it finds lie on the text it was made from.
class TokenText {
public:
    explicit TokenText(std::string_view text);

    // findWholeTokens(text, value).
    std::vector<TextRange> find(std::string_view value) const;

private:
    struct CodePoint {
        char32_t value = 0;
        std::size_t begin = 0; // bytes in the original text
        std::size_t end = 0;
    };

    bool continuesAt(std::ptrdiff_t neighbour, std::ptrdiff_t step) const;

    std::vector<CodePoint> points_;
    std::u32string folded_;
    std::vector<std::size_t> owner_;  // folded unit -> code point
    std::vector<bool> startsPoint_;   // the unit is the first of its code point's folding
};

} // namespace quorva
