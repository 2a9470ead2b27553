#pragma once

#include "generation/UserAction.h"
#include "model/RecordingManifest.h"
#include "model/TimelineEvent.h"

#include <vector>

namespace quorva {

// When pointing without a click becomes a step of its own (seconds).
struct HoverSettings {
    double wordsBefore = 2;     // a word counts when it ends no earlier than this before the hover
    double wordsAfter = 2.5;    // ... and starts no later than this after it
    double clickAfterWords = 4; // a click this soon after "click here" is the step instead
    double clickLookAhead = 8;  // clicks this soon after a rest are tested against the hovered thing
    double joinAfterEnd = 10;   // a hover joins the previous one at most this long after its end
    double joinAfterStart = 12; // ... and after its start

    static const HoverSettings& standard();

    friend bool operator==(const HoverSettings&, const HoverSettings&) = default;
};

// The pointing the user meant as a step: rests on clickable things that the
// narration talks about and circles drawn with the mouse, as `point` actions
// (text "hover", "click" or "circle") in the order of their hover events.
// `actions` are the cleaned actions ordered by start; they are not changed.
std::vector<UserAction> addHoverActions(const std::vector<TimelineEvent>& events,
                                        const std::vector<UserAction>& actions,
                                        const std::vector<TranscriptWord>& words, const HoverSettings& settings);

// Whether two pointing actions point at the same thing.
bool sameHoverTarget(const UserAction& a, const UserAction& b);

} // namespace quorva
