#include "generation/GenerationText.h"

#include "model/UnicodeText.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace quorva::gentext {

std::u32string toU32(std::string_view utf8)
{
    std::u32string out;
    out.reserve(utf8.size());
    std::int32_t i = 0;
    const auto length = static_cast<std::int32_t>(utf8.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
    while (i < length) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        out.push_back(c < 0 ? U'\uFFFD' : static_cast<char32_t>(c));
    }
    return out;
}

std::string toUtf8(std::u32string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        std::uint8_t buffer[4];
        std::int32_t n = 0;
        UBool error = false;
        U8_APPEND(buffer, n, 4, static_cast<UChar32>(c), error);
        if (!error)
            out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
    }
    return out;
}

bool isPunctuation(char32_t c)
{
    return u_ispunct(static_cast<UChar32>(c));
}

bool isBlank(char32_t c)
{
    return u_isblank(static_cast<UChar32>(c));
}

bool isWhiteSpace(char32_t c)
{
    return u_isUWhiteSpace(static_cast<UChar32>(c));
}

bool isLetter(char32_t c)
{
    const auto category = U_GET_GC_MASK(static_cast<UChar32>(c));
    return (category & (U_GC_L_MASK | U_GC_M_MASK)) != 0;
}

std::string trimmedWhere(std::string_view utf8, const std::function<bool(char32_t)>& drop)
{
    const std::u32string text = toU32(utf8);
    std::size_t begin = 0, end = text.size();
    while (begin < end && drop(text[begin]))
        ++begin;
    while (end > begin && drop(text[end - 1]))
        --end;
    return toUtf8(std::u32string_view(text).substr(begin, end - begin));
}

std::string trimmedBlanks(std::string_view utf8)
{
    return trimmedWhere(utf8, isBlank);
}

std::vector<std::string> splitWords(std::string_view utf8)
{
    std::vector<std::string> words;
    std::u32string current;
    for (char32_t c : toU32(utf8)) {
        if (isWhiteSpace(c)) {
            if (!current.empty())
                words.push_back(toUtf8(current));
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty())
        words.push_back(toUtf8(current));
    return words;
}

std::string uppercasedFirst(std::string_view utf8)
{
    const std::string first = text::prefixGraphemes(utf8, 1);
    return text::uppercased(first) + std::string(utf8.substr(first.size()));
}

bool containsLetter(std::string_view utf8)
{
    for (char32_t c : toU32(utf8))
        if (isLetter(c))
            return true;
    return false;
}

} // namespace quorva::gentext
