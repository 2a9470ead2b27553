#include "model/UnicodeText.h"

#include <memory>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace quorva::text {

namespace {

icu::UnicodeString toUnicode(std::string_view utf8)
{
    return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

std::string unicodeToUtf8(const icu::UnicodeString& text)
{
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::unique_ptr<icu::BreakIterator> characterIterator()
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status))
        return nullptr;
    return it;
}

bool isAscii(std::string_view s)
{
    for (unsigned char c : s)
        if (c >= 0x80)
            return false;
    return true;
}

} // namespace

std::size_t graphemeCount(std::string_view utf8)
{
    if (isAscii(utf8)) {
        // "\r\n" is one character; every other ASCII byte is one.
        std::size_t count = 0;
        for (std::size_t i = 0; i < utf8.size(); ++i) {
            if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n')
                ++i;
            ++count;
        }
        return count;
    }
    const icu::UnicodeString text = toUnicode(utf8);
    auto it = characterIterator();
    if (!it)
        return static_cast<std::size_t>(text.countChar32());
    it->setText(text);
    std::size_t count = 0;
    for (int32_t p = it->next(); p != icu::BreakIterator::DONE; p = it->next())
        ++count;
    return count;
}

std::string prefixGraphemes(std::string_view utf8, std::size_t count)
{
    const icu::UnicodeString text = toUnicode(utf8);
    auto it = characterIterator();
    if (!it)
        return std::string(utf8);
    it->setText(text);
    int32_t end = 0;
    for (std::size_t i = 0; i < count; ++i) {
        int32_t next = it->next();
        if (next == icu::BreakIterator::DONE)
            return std::string(utf8);
        end = next;
    }
    return unicodeToUtf8(text.tempSubString(0, end));
}

std::size_t utf16Length(std::string_view utf8)
{
    return static_cast<std::size_t>(toUnicode(utf8).length());
}

std::string lowercased(std::string_view utf8)
{
    icu::UnicodeString text = toUnicode(utf8);
    text.toLower(icu::Locale::getRoot());
    return unicodeToUtf8(text);
}

std::string uppercased(std::string_view utf8)
{
    icu::UnicodeString text = toUnicode(utf8);
    text.toUpper(icu::Locale::getRoot());
    return unicodeToUtf8(text);
}

bool isWhiteSpace(char32_t codePoint)
{
    return u_hasBinaryProperty(static_cast<UChar32>(codePoint), UCHAR_WHITE_SPACE);
}

std::string trimmed(std::string_view utf8)
{
    const icu::UnicodeString text = toUnicode(utf8);
    int32_t start = 0;
    int32_t end = text.length();
    while (start < end) {
        UChar32 c = text.char32At(start);
        if (!isWhiteSpace(static_cast<char32_t>(c)))
            break;
        start += U16_LENGTH(c);
    }
    while (end > start) {
        int32_t before = text.moveIndex32(end, -1);
        UChar32 c = text.char32At(before);
        if (!isWhiteSpace(static_cast<char32_t>(c)))
            break;
        end = before;
    }
    if (start == 0 && end == text.length())
        return std::string(utf8);
    return unicodeToUtf8(text.tempSubString(start, end - start));
}

bool isWhitespaceOnly(std::string_view utf8)
{
    return trimmed(utf8).empty();
}

bool isBulletsOnly(std::string_view utf8)
{
    constexpr std::string_view bullet = "\u2022";
    if (utf8.empty() || utf8.size() % bullet.size() != 0)
        return false;
    for (std::size_t i = 0; i < utf8.size(); i += bullet.size())
        if (utf8.substr(i, bullet.size()) != bullet)
            return false;
    return true;
}

} // namespace quorva::text
