#pragma once

// Tests that decide whether model-written wording stays with what the
// recording shows: generic wording, names nothing recorded contains, another
// step's target, the app's name used as the action, an unsupported purpose,
// a chosen menu item described as a place, and whether a target is named.
// Pure functions; safe on any thread.

#include "model/StepFacts.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorva {

bool isGenericText(std::string_view text, const std::optional<std::string>& appName);

// The first word that looks like a name and that the (normalised) known text
// does not contain, as written in `text`; nothing when there is none.
std::optional<std::string> newNameInStepText(std::string_view text, std::string_view knownText);

// The same question with the guide-title rules (inner capitals, "@", digits,
// dotted words).
std::optional<std::string> newNameInGuideTitle(std::string_view title, std::string_view knownText);

// Whether the (already normalised) text names the target.
bool mentionsTarget(std::string_view target, std::string_view normalizedText);

bool appNameAsAction(std::string_view text, const StepFacts& facts);

// The first of `otherTargets` that the text names and the known text does not.
std::optional<std::string> otherStepTarget(std::string_view text, const std::vector<std::string>& otherTargets,
                                           std::string_view knownText);

// Cuts a trailing purpose clause ("to download your invoices") that nothing
// recorded or said supports; otherwise the text unchanged.
std::string trimUnsupportedPurpose(std::string_view text, const StepFacts& facts, std::string_view narration,
                                   std::string_view goalHint);

bool saysInsideChoice(std::string_view text, std::string_view chosenFrom);

bool anyWordHasPrefix(std::string_view text, const std::vector<std::string_view>& prefixes);

// Levenshtein distance in characters.
int editDistance(std::string_view a, std::string_view b);

const std::vector<std::string_view>& minorWordList();
const std::vector<std::string_view>& genericPhraseList();
const std::vector<std::string_view>& keyAndScreenWordList();
const std::vector<std::string_view>& purposeStopWordList();

} // namespace quorva
