#pragma once

#include "model/IsoDate.h"
#include "model/RecordingManifest.h"
#include "model/Step.h"

#include <optional>
#include <string>
#include <vector>

namespace quorva {

// The guide's first title: the application most steps happen in + " guide"
// (system components left out; on a tie the one met first in step order), or
// "Guide – " and the recording's date and time in the user's locale.
std::string guideTitle(const std::vector<Step>& steps, Date createdAt);

// A date and time as the title shows them (abbreviated date, short time) in
// the given locale ("" for the user's, QLocale::system()) and the local time zone.
std::string guideTitleDate(Date date, const std::string& locale = "");

// What the guide is for, in the user's words: what they said at the start
// and the end, and what they typed (bullets left out); none when nothing is
// known. `typedTexts` must hold only text that may be shown.
std::optional<std::string> goalHint(const std::vector<TranscriptWord>& words, std::optional<double> firstStepStart,
                                    const std::vector<std::string>& typedTexts);

} // namespace quorva
