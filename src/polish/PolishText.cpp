#include "polish/PolishText.h"

#include "model/UnicodeText.h"

#include <memory>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unicode/utext.h>

namespace quorva::polishtext {

namespace {

bool isAscii(std::string_view s)
{
    for (unsigned char c : s)
        if (c >= 0x80)
            return false;
    return true;
}

char32_t firstScalar(std::string_view bytes)
{
    int32_t i = 0;
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<const uint8_t*>(bytes.data()), i, static_cast<int32_t>(bytes.size()), c);
    return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

} // namespace

std::vector<Character> characters(std::string_view utf8)
{
    std::vector<Character> out;
    out.reserve(utf8.size());
    if (isAscii(utf8)) {
        for (std::size_t i = 0; i < utf8.size(); ++i) {
            std::size_t n = (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') ? 2 : 1;
            out.push_back({utf8.substr(i, n), static_cast<char32_t>(static_cast<unsigned char>(utf8[i]))});
            i += n - 1;
        }
        return out;
    }
    UErrorCode status = U_ZERO_ERROR;
    UText* ut = utext_openUTF8(nullptr, utf8.data(), static_cast<int64_t>(utf8.size()), &status);
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !it) {
        if (ut)
            utext_close(ut);
        // Fall back to scalar values.
        int32_t i = 0;
        const int32_t n = static_cast<int32_t>(utf8.size());
        while (i < n) {
            int32_t start = i;
            UChar32 c = 0;
            U8_NEXT(reinterpret_cast<const uint8_t*>(utf8.data()), i, n, c);
            out.push_back({utf8.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)),
                           c < 0 ? U'\uFFFD' : static_cast<char32_t>(c)});
        }
        return out;
    }
    it->setText(ut, status);
    int32_t start = it->first();
    for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next()) {
        std::string_view bytes = utf8.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
        out.push_back({bytes, firstScalar(bytes)});
    }
    utext_close(ut);
    return out;
}

bool isWhitespace(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE); }
bool isPunctuation(char32_t c) { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_P_MASK) != 0; }
bool isSymbol(char32_t c) { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_S_MASK) != 0; }
bool isLetter(char32_t c) { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_L_MASK) != 0; }
bool isNumber(char32_t c) { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_N_MASK) != 0; }
bool isDecimalDigit(char32_t c) { return u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER; }
bool isUppercaseLetter(char32_t c) { return u_isupper(static_cast<UChar32>(c)) != 0; }
bool isLowercaseLetter(char32_t c) { return u_islower(static_cast<UChar32>(c)) != 0; }

std::vector<std::string> splitWhitespace(std::string_view text)
{
    std::vector<std::string> out;
    std::string current;
    for (const Character& ch : characters(text)) {
        if (isWhitespace(ch.first)) {
            if (!current.empty())
                out.push_back(std::move(current));
            current.clear();
        } else {
            current.append(ch.bytes);
        }
    }
    if (!current.empty())
        out.push_back(std::move(current));
    return out;
}

std::string trimCharacters(std::string_view text, const std::function<bool(const Character&)>& drop)
{
    const auto chars = characters(text);
    std::size_t a = 0;
    std::size_t b = chars.size();
    while (a < b && drop(chars[a]))
        ++a;
    while (b > a && drop(chars[b - 1]))
        --b;
    if (a == b)
        return {};
    const char* begin = chars[a].bytes.data();
    const char* end = chars[b - 1].bytes.data() + chars[b - 1].bytes.size();
    return std::string(begin, end);
}

std::string trimAny(std::string_view text, std::initializer_list<std::string_view> set)
{
    return trimCharacters(text, [&](const Character& c) {
        for (std::string_view s : set)
            if (c.bytes == s)
                return true;
        return false;
    });
}

std::size_t length(std::string_view text) { return text::graphemeCount(text); }

std::string prefix(std::string_view text, std::size_t count) { return text::prefixGraphemes(text, count); }

std::string cut(std::string_view text, std::size_t limit)
{
    if (limit == 0 || length(text) <= limit)
        return std::string(text);
    return prefix(text, limit - 1) + "\u2026";
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }
bool startsWith(std::string_view text, std::string_view part) { return text.substr(0, part.size()) == part; }
bool endsWith(std::string_view text, std::string_view part)
{
    return text.size() >= part.size() && text.substr(text.size() - part.size()) == part;
}

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to)
{
    if (from.empty())
        return std::string(text);
    std::string out;
    std::size_t pos = 0;
    while (true) {
        std::size_t hit = text.find(from, pos);
        if (hit == std::string_view::npos) {
            out.append(text.substr(pos));
            return out;
        }
        out.append(text.substr(pos, hit - pos));
        out.append(to);
        pos = hit + from.size();
    }
}

std::string join(const std::vector<std::string>& parts, std::string_view separator)
{
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i)
            out.append(separator);
        out.append(parts[i]);
    }
    return out;
}

bool isValidUtf8(std::string_view text)
{
    int32_t i = 0;
    const int32_t n = static_cast<int32_t>(text.size());
    while (i < n) {
        UChar32 c = 0;
        U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, n, c);
        if (c < 0)
            return false;
    }
    return true;
}

} // namespace quorva::polishtext
