#pragma once

// The verdict on one model-rewritten step: both texts usable, only the title,
// or neither, each refusal with the short reason the user reads in the step's
// note. Pure; safe on any thread.

#include "model/StepFacts.h"

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quorva {

namespace PolishCheck {

// What the checks know of one step.
struct Input {
    StepFacts facts;
    std::string draftTitle; // the title as written from the recording
    std::string narration;  // may be empty
    std::string goalHint;   // may be empty
    std::vector<std::string> otherTargets;
};

struct Accept {
    std::string title;
    std::string description;
    friend bool operator==(const Accept&, const Accept&) = default;
};
struct TitleOnly {
    std::string title;
    std::string reason;
    friend bool operator==(const TitleOnly&, const TitleOnly&) = default;
};
struct Reject {
    std::string reason;
    friend bool operator==(const Reject&, const Reject&) = default;
};

// accept / titleOnly / reject, in this order. Accepted texts are tidied and
// are the texts to store.
using Outcome = std::variant<Accept, TitleOnly, Reject>;

// 2 for accept, 1 for titleOnly, 0 for reject.
int rank(const Outcome& outcome);
// The reason of a titleOnly or reject outcome; empty for accept.
std::string reasonOf(const Outcome& outcome);
// The title an outcome carries (accept and titleOnly), or nothing.
const std::string* titleOf(const Outcome& outcome);

Outcome check(std::string_view modelTitle, std::string_view modelDescription, const Input& input);

} // namespace PolishCheck

// draftTitle, narration, goalHint and the fact texts, joined by spaces.
std::string knownText(const PolishCheck::Input& input);

// Whether any scalar value of the text is above 127.
bool hasNonASCII(std::string_view text);

} // namespace quorva
