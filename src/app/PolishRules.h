#pragma once

// How a guide becomes a polishing request and how each result lands in the
// guide, never over what the user has written.

#include "model/Guide.h"
#include "polish/StepPolisher.h"

namespace quorva {

inline constexpr const char* kTitleOnlyNoteStart = "The AI's description didn't pass the checks (";
inline constexpr const char* kTitleOnlyNoteEnd = "); this one was built from what was recorded.";
inline constexpr const char* kRejectNoteStart = "The AI's text didn't pass the checks (";
inline constexpr const char* kRejectNoteEnd = "), so this step uses the text generated from the recording.";

// Still as generation wrote it: pending, with the template title as its
// title and its narration as its description.
bool isUntouched(const Step& step);

// The request of a guide (no debug folder).
StepPolisher::Request makePolishRequest(const Guide& guide);

// Applies one result; true when the guide changed.
bool applyPolishOutcome(const StepPolisher::Event& event, Guide& guide);

// The description built by rules for a step and a title.
std::string ruleBasedDescription(const Step& step, const std::string& title);

} // namespace quorva
