#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Text helpers over UTF-8 strings, with ICU doing the Unicode work. "Character"
// means a user-perceived character (an extended grapheme cluster).
namespace quorva::text {

std::size_t graphemeCount(std::string_view utf8);

// The first `count` characters.
std::string prefixGraphemes(std::string_view utf8, std::size_t count);

// Number of UTF-16 code units (the unit some length rules are stated in).
std::size_t utf16Length(std::string_view utf8);

// Full Unicode case mapping, locale independent ("Straße" upper-cases to "STRASSE").
std::string lowercased(std::string_view utf8);
std::string uppercased(std::string_view utf8);

// Removes white space and line breaks (Unicode White_Space) at both ends.
std::string trimmed(std::string_view utf8);

bool isWhitespaceOnly(std::string_view utf8);

// One or more bullets ("\u2022") and nothing else: how a password field shows
// what was typed into it.
bool isBulletsOnly(std::string_view utf8);

// Whether the code point at the start of the text is white space.
bool isWhiteSpace(char32_t codePoint);

} // namespace quorva::text
