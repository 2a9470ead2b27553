#pragma once

#include "generation/FrameContent.h"
#include "generation/FrameText.h"
#include "generation/RecordingData.h"
#include "generation/StepDetection.h"
#include "generation/TextRecognizer.h"
#include "generation/TokenSearch.h"
#include "model/PrivateField.h"
#include "model/Step.h"

#include <QImage>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quorva {

// Sign-in values seen during a recording, lower-cased, with their kind
// (email or username).
using KnownValues = std::map<std::string, PrivateField::Kind>;

// A place on a frame to hide: unit square of the whole frame, top left, and
// the kind of detail ("email", "username" or "password").
struct FoundBox {
    NormalizedRect rect;
    std::string reason;

    friend bool operator==(const FoundBox&, const FoundBox&) = default;
};

// A sign-in detail in one recognised line: a UTF-8 byte range of the line,
// or none for the whole line.
struct SensitiveMatch {
    std::optional<TextRange> range;
    std::string reason;

    friend bool operator==(const SensitiveMatch&, const SensitiveMatch&) = default;
};

// What the concurrent frame scan found, frame by frame.
class FoundBoxes {
public:
    void set(std::int64_t frameIndex, std::vector<FoundBox> boxes);
    // Empty when nothing was stored for the frame.
    std::vector<FoundBox> boxes(std::int64_t frameIndex) const;

private:
    mutable std::mutex lock_;
    std::map<std::int64_t, std::vector<FoundBox>> boxes_;
};

// Hides sign-in details on the steps' pictures (hide drawings appended to
// `userAnnotations`) and replaces known e-mail addresses and user names in
// their texts. Works only when `force` is on or `hideSignInDetails` is on.
// The frames are read in parallel; the call returns when all are done.
void maskSensitiveFields(std::vector<Step>& steps, const std::vector<DetectedStep>& detected,
                         const RecordingData& recording, bool force, bool hideSignInDetails);
// The same with the run's shared frames (pictures and whole-frame reads made
// by earlier stages, or started early, are used and not made again).
void maskSensitiveFields(std::vector<Step>& steps, const std::vector<DetectedStep>& detected,
                         const RecordingData& recording, bool force, bool hideSignInDetails, FrameContent& frames);

// The frames masking reads: the frame of every step without its own picture,
// once each, in frame order.
std::vector<std::int64_t> framesToScan(const std::vector<Step>& steps, const RecordingData& recording);
// The same, with the user's privacy setting.
void maskSensitiveFields(std::vector<Step>& steps, const std::vector<DetectedStep>& detected,
                         const RecordingData& recording, bool force);

// The sign-in values the recording shows or the user typed (step 2 and 3 of
// masking): values of recorded e-mail and user-name fields, and typing into
// such fields, trimmed, lower-cased, at least 3 characters, not bullets only.
KnownValues collectKnownValues(const std::vector<TimelineEvent>& events, const std::vector<DetectedStep>& detected,
                               bool hideSignInDetails);

// The keys of the known values, longest first (then in text order).
std::vector<std::string> knownValueKeys(const KnownValues& knownValues);

// The places of a whole frame that show e-mail addresses, known values or a
// masked password, read with the calling thread's recogniser.
std::vector<FoundBox> findSensitiveBoxes(const QImage& picture, const std::vector<std::string>& keys,
                                         const KnownValues& knownValues);
std::vector<FoundBox> findSensitiveBoxes(const QImage& picture, const std::vector<std::string>& keys,
                                         const KnownValues& knownValues, TextRecognizer& recognizer);

// The same over lines already recognised on a width x height picture.
std::vector<FoundBox> sensitiveBoxesInLines(const std::vector<RecognizedLine>& lines, int width, int height,
                                            const std::vector<std::string>& keys, const KnownValues& knownValues);

// E-mail addresses, then known values (whole tokens, any case), then a line
// that is a masked password, in this order.
std::vector<SensitiveMatch> findSensitiveRanges(const std::string& line, const std::vector<std::string>& keys,
                                                const KnownValues& knownValues);

// The text with every known value (whole tokens, any case, longest first)
// replaced by "your email address" or "your username", and those phrases
// freed of curly quotes.
std::string scrubKnownValues(const std::string& text, const KnownValues& knownValues);

} // namespace quorva
