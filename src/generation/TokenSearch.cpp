#include "generation/TokenSearch.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace quorva {

namespace {

// The code points of a UTF-8 text (a broken sequence counts as U+FFFD),
// with where each stands in the text.
template <typename Point>
std::vector<Point> decode(std::string_view text)
{
    std::vector<Point> points;
    points.reserve(text.size());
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

// Appends the full case folding of one code point. ASCII folds to its lower
// case letter; ICU folds the rest.
void appendFolded(char32_t c, std::u32string& out)
{
    if (c < 0x80) {
        out.push_back(c >= U'A' && c <= U'Z' ? c + (U'a' - U'A') : c);
        return;
    }
    icu::UnicodeString one(static_cast<UChar32>(c));
    one.foldCase(U_FOLD_CASE_DEFAULT);
    for (int32_t i = 0; i < one.length();) {
        const UChar32 f = one.char32At(i);
        out.push_back(static_cast<char32_t>(f));
        i += U16_LENGTH(f);
    }
}

bool isWordCharacter(char32_t c)
{
    if (c < 0x80)
        return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || c == U'_';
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

} // namespace

TokenText::TokenText(std::string_view text) : points_(decode<CodePoint>(text))
{
    folded_.reserve(points_.size());
    owner_.reserve(points_.size());
    startsPoint_.reserve(points_.size());
    for (std::size_t p = 0; p < points_.size(); ++p) {
        const std::size_t first = folded_.size();
        appendFolded(points_[p].value, folded_);
        for (std::size_t k = first; k < folded_.size(); ++k) {
            owner_.push_back(p);
            startsPoint_.push_back(k == first);
        }
    }
}

// Whether the token goes on at `neighbour`, the code point just outside a
// match, looking away from the match in direction `step` (-1 or +1).
bool TokenText::continuesAt(std::ptrdiff_t neighbour, std::ptrdiff_t step) const
{
    const auto count = static_cast<std::ptrdiff_t>(points_.size());
    if (neighbour < 0 || neighbour >= count)
        return false;
    const char32_t c = points_[static_cast<std::size_t>(neighbour)].value;
    if (isWordCharacter(c))
        return true;
    if (!isJoiner(c))
        return false;
    const std::ptrdiff_t beyond = neighbour + step;
    return beyond >= 0 && beyond < count && isWordCharacter(points_[static_cast<std::size_t>(beyond)].value);
}

std::vector<TextRange> TokenText::find(std::string_view value) const
{
    std::vector<TextRange> found;
    std::u32string key;
    for (const auto& point : decode<CodePoint>(value))
        appendFolded(point.value, key);
    if (key.empty())
        return found;

    std::size_t from = 0;
    while (from + key.size() <= folded_.size()) {
        const auto at = folded_.find(key, from);
        if (at == std::u32string::npos)
            break;
        const std::size_t last = at + key.size() - 1;
        const bool wholePoints = startsPoint_[at] && (last + 1 == folded_.size() || startsPoint_[last + 1]);
        if (wholePoints) {
            const auto first = static_cast<std::ptrdiff_t>(owner_[at]);
            const auto final = static_cast<std::ptrdiff_t>(owner_[last]);
            if (!continuesAt(first - 1, -1) && !continuesAt(final + 1, +1)) {
                found.push_back({points_[owner_[at]].begin, points_[owner_[last]].end});
                from = last + 1;
                continue;
            }
        }
        from = at + 1;
    }
    return found;
}

std::vector<TextRange> findWholeTokens(std::string_view text, std::string_view value)
{
    return TokenText(text).find(value);
}

} // namespace quorva
