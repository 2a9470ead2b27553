#pragma once

// Character-level helpers for the polisher's word tests. A "character" is a
// user-perceived character (extended grapheme cluster); its Unicode
// properties are those of its first scalar value, as the platform's text
// handling reads them. ICU does the Unicode work.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quorva::polishtext {

// One character of a text: its bytes and its first scalar value.
struct Character {
    std::string_view bytes;
    char32_t first = 0;
};

// The characters of a UTF-8 text, in order (invalid bytes become U+FFFD
// characters of one byte).
std::vector<Character> characters(std::string_view utf8);

bool isWhitespace(char32_t c);  // Unicode White_Space (line breaks included)
bool isPunctuation(char32_t c); // general category P
bool isSymbol(char32_t c);      // general category S
bool isLetter(char32_t c);      // general category L
bool isNumber(char32_t c);      // general category N
bool isDecimalDigit(char32_t c); // general category Nd
bool isUppercaseLetter(char32_t c);
bool isLowercaseLetter(char32_t c);

// Pieces between runs of white space, empty pieces dropped.
std::vector<std::string> splitWhitespace(std::string_view text);

// Removes characters matching `drop` from both ends.
std::string trimCharacters(std::string_view text, const std::function<bool(const Character&)>& drop);

// Removes the characters whose text is among `set` (each one UTF-8 character)
// from both ends.
std::string trimAny(std::string_view text, std::initializer_list<std::string_view> set);

// Character count, first n characters.
std::size_t length(std::string_view text);
std::string prefix(std::string_view text, std::size_t count);

// The cut rule: more than `limit` characters become the first limit - 1
// characters followed by "…".
std::string cut(std::string_view text, std::size_t limit);

bool contains(std::string_view text, std::string_view part);
bool startsWith(std::string_view text, std::string_view part);
bool endsWith(std::string_view text, std::string_view part);

// Replaces every occurrence of `from` by `to`.
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to);

std::string join(const std::vector<std::string>& parts, std::string_view separator);

// Whether the text is valid UTF-8.
bool isValidUtf8(std::string_view text);

} // namespace quorva::polishtext
