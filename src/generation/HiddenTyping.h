#pragma once

// A step whose typed text lies under a hidden area never quotes that text:
// its generated title, callout and facts, and the guide's goal hint, say
// where the typing went instead ("Type in the “Name” field"). A title the
// user wrote stays as written.

#include "generation/FrameContent.h"
#include "generation/TextRecognizer.h"
#include "model/Guide.h"
#include "model/NormalizedRect.h"
#include "model/Step.h"

#include <optional>
#include <string>
#include <vector>

namespace quorva {

// Where a typed text shows on lines read off a picture of `width` x
// `height`: the whole text where a line holds it, else each of its words of
// three characters or more, as whole words; in the unit square.
std::vector<NormalizedRect> typedTextBoxes(const std::string& typed, const std::vector<RecognizedLine>& lines,
                                           int width, int height);

// Notes in each typing step's facts where its typed text shows on its
// picture (its frame read whole, on the recognition pool).
void noteTypedBoxes(std::vector<Step>& steps, FrameContent& frames);

// Whether one of the step's hidden areas (shown on its picture) covers what
// it typed: the field typed into (its highlight), or the typed text where
// the picture shows it, at least half of either.
bool typingIsHidden(const Step& step);

// The title of a typing step whose text is hidden: "Type in the “Name”
// field", "Type the text" without a field, and " and press Enter".
std::string hiddenTypingTitle(const std::optional<std::string>& field, bool pressedEnter);

// The goal hint without the typed text among its "Typed:" list; none when
// nothing is left.
std::optional<std::string> goalHintWithout(const std::optional<std::string>& hint, const std::string& typed);

// Makes every step whose typed text is hidden stop quoting it (see above)
// and takes it out of the goal hint. Answers whether anything changed.
bool unquoteHiddenTyping(Guide& guide);
// The same over the steps alone; the typed texts taken out are added to `removed`.
bool unquoteHiddenTyping(std::vector<Step>& steps, std::vector<std::string>* removed = nullptr);

} // namespace quorva
