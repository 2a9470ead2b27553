#include "generation/TokenSearch.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace quorva {

namespace {

struct CodePoint {
    char32_t value = 0;
    std::size_t begin = 0; // bytes in the original text
    std::size_t end = 0;
};

std::vector<CodePoint> decode(std::string_view text)
{
    std::vector<CodePoint> points;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length) {
        const int32_t begin = i;
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c < 0)
            c = 0xFFFD;
        points.push_back({static_cast<char32_t>(c), static_cast<std::size_t>(begin), static_cast<std::size_t>(i)});
    }
    return points;
}

// The full case folding of one code point, as code points.
std::u32string folded(char32_t c)
{
    icu::UnicodeString one(static_cast<UChar32>(c));
    one.foldCase(U_FOLD_CASE_DEFAULT);
    std::u32string out;
    for (int32_t i = 0; i < one.length();) {
        const UChar32 f = one.char32At(i);
        out.push_back(static_cast<char32_t>(f));
        i += U16_LENGTH(f);
    }
    return out;
}

bool isWordCharacter(char32_t c)
{
    if (u_isalnum(static_cast<UChar32>(c)))
        return true;
    const auto type = u_charType(static_cast<UChar32>(c));
    return type == U_NON_SPACING_MARK || type == U_COMBINING_SPACING_MARK || type == U_ENCLOSING_MARK
           || type == U_CONNECTOR_PUNCTUATION;
}

// Characters that join the parts of one token ("ann.lee", "ann@example.com",
// "ann-marie") when word characters stand on both sides of them.
bool isJoiner(char32_t c)
{
    return c == U'@' || c == U'.' || c == U'-' || c == U'+' || c == U'%';
}

// Whether the token goes on at `neighbour`, the code point just outside a
// match, looking away from the match in direction `step` (-1 or +1).
bool tokenContinues(const std::vector<CodePoint>& points, std::ptrdiff_t neighbour, std::ptrdiff_t step)
{
    const auto count = static_cast<std::ptrdiff_t>(points.size());
    if (neighbour < 0 || neighbour >= count)
        return false;
    const char32_t c = points[static_cast<std::size_t>(neighbour)].value;
    if (isWordCharacter(c))
        return true;
    if (!isJoiner(c))
        return false;
    const std::ptrdiff_t beyond = neighbour + step;
    return beyond >= 0 && beyond < count && isWordCharacter(points[static_cast<std::size_t>(beyond)].value);
}

} // namespace

std::vector<TextRange> findWholeTokens(std::string_view text, std::string_view value)
{
    std::vector<TextRange> found;
    std::u32string key;
    for (const auto& point : decode(value))
        key += folded(point.value);
    if (key.empty())
        return found;

    const std::vector<CodePoint> points = decode(text);
    std::u32string haystack;
    std::vector<std::size_t> owner;        // folded unit -> code point
    std::vector<bool> startsPoint;         // the unit is the first of its code point's folding
    for (std::size_t p = 0; p < points.size(); ++p) {
        const std::u32string f = folded(points[p].value);
        for (std::size_t k = 0; k < f.size(); ++k) {
            haystack.push_back(f[k]);
            owner.push_back(p);
            startsPoint.push_back(k == 0);
        }
    }

    std::size_t from = 0;
    while (from + key.size() <= haystack.size()) {
        const auto at = haystack.find(key, from);
        if (at == std::u32string::npos)
            break;
        const std::size_t last = at + key.size() - 1;
        const bool wholePoints = startsPoint[at] && (last + 1 == haystack.size() || startsPoint[last + 1]);
        if (wholePoints) {
            const auto first = static_cast<std::ptrdiff_t>(owner[at]);
            const auto final = static_cast<std::ptrdiff_t>(owner[last]);
            if (!tokenContinues(points, first - 1, -1) && !tokenContinues(points, final + 1, +1)) {
                found.push_back({points[owner[at]].begin, points[owner[last]].end});
                from = last + 1;
                continue;
            }
        }
        from = at + 1;
    }
    return found;
}

} // namespace quorva
