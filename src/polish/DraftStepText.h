#pragma once

// Step texts written by rule from what the recording showed, for steps whose
// model-written text cannot be used.

#include "model/StepFacts.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorva {

// One imperative sentence for the step ("Type “hello” in the “Search” field
// and press Enter."), or nothing when the facts do not support one.
std::optional<std::string> draftStepText(const StepFacts& facts);

// One sentence on where the step leads or happens ("This opens “Trash”."),
// or nothing.
std::optional<std::string> draftStepContext(const StepFacts& facts);

// A fixed sentence by action kind, or nothing when the title already holds
// every content word of it (or the action has none).
std::optional<std::string> fallbackStepDescription(const StepFacts& facts, std::string_view title);

// The short phrase of an utterance as guide generation forms it (cleaned,
// first sentence, leading filler removed, capitalised), or nothing.
using SummaryPhraseFunction = std::function<std::optional<std::string>(std::string_view)>;

// The first phrase of the narration when it reads as an instruction (starts
// with an action verb, at most 25 words, no chatter), tidied as a sentence.
// `summaryPhrase` is guide generation's phrase maker; polishing does not link
// generation, so the caller hands it in.
std::optional<std::string> narrationAsDescription(std::string_view narration,
                                                  const SummaryPhraseFunction& summaryPhrase);

// The same rules applied to a phrase already made by summaryPhrase.
std::optional<std::string> narrationPhraseAsDescription(const std::optional<std::string>& phrase);

} // namespace quorva
