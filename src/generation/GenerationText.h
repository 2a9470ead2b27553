#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Small text helpers shared by the generation stages, over UTF-8 with ICU's
// character properties. "Character" counts are user-perceived characters.
namespace quorva::gentext {

std::u32string toU32(std::string_view utf8);
std::string toUtf8(std::u32string_view text);

bool isPunctuation(char32_t c);  // Unicode general category P*
bool isBlank(char32_t c);        // space separators and tab, no line breaks
bool isWhiteSpace(char32_t c);   // white space and line breaks
bool isLetter(char32_t c);       // letters and marks

// Removes code points matching `drop` from both ends.
std::string trimmedWhere(std::string_view utf8, const std::function<bool(char32_t)>& drop);
std::string trimmedBlanks(std::string_view utf8);

// Pieces between white space (line breaks included), without empty pieces.
std::vector<std::string> splitWords(std::string_view utf8);

// The first character upper-cased, the rest unchanged.
std::string uppercasedFirst(std::string_view utf8);

bool containsLetter(std::string_view utf8);

} // namespace quorva::gentext
