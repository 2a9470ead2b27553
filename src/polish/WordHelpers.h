#pragma once

// The word and sentence helpers shared by rule-written step texts, the checks
// on model-written text, the guide-title checks and step building. Model text
// is compared with recorded facts only in the normalizedForMatch form.
// Every function is pure and may run on any thread.

#include "model/StepFacts.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorva {

// Whether the first word of the text (split at Unicode white space,
// lower-cased, punctuation except "-" trimmed from both ends) is one of the
// 133 action verbs: "Double-click …" and "“Open" count, "Saving" does not.
bool startsWithActionVerb(std::string_view text);

// The words of the lower-cased text: runs of letters, digits, "'", "@" and
// ".", with full stops trimmed from both ends of each word. Order and repeats
// remain ("report.final.pdf" and "@handle" stay whole).
std::vector<std::string> lowercaseWords(std::string_view text);

// Whether every content word of `text` (its lowercaseWords less the filler
// words and the words of `extra`) is also a word of `other`.
bool coversContentWords(std::string_view text, std::string_view other,
                        const std::optional<std::string>& extra = std::nullopt);

// Lower-cased, curly quotes straightened, white space runs made single spaces,
// no space at either end.
std::string normalizedForMatch(std::string_view text);

// White space runs made single spaces, one pair of surrounding double quotes
// (straight or curly) removed, spaces and tabs trimmed.
std::string cleanModelText(std::string_view text);

// cleanModelText, a final full stop unless it already ends a sentence, first
// letter capitalised, straight double quotes made curly. Empty stays empty.
std::string tidySentence(std::string_view text);

// The first character upper-cased when it is a lower-case letter.
std::string capitalizingFirstLetter(std::string_view text);

// Straight double quotes replaced by “ and ” in turn.
std::string curlyQuoted(std::string_view text);

// The present facts in a fixed order (target, typed, keys, keyMeaning, app,
// pageBefore, pageAfter, role, area, hintText, chosenFrom, and the website as
// its labels and itself).
std::vector<std::string> factTexts(const StepFacts& facts);

// The 133 action verbs and the 11 filler words (lower case).
const std::vector<std::string_view>& actionVerbList();
const std::vector<std::string_view>& fillerWordList();

} // namespace quorva
