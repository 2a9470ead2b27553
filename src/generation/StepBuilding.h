#pragma once

#include "generation/FrameContent.h"
#include "generation/PipelineDebugLog.h"
#include "generation/RecordingData.h"
#include "generation/StepDetection.h"
#include "generation/UserAction.h"
#include "model/Step.h"
#include "model/TimelineEvent.h"

#include <QImage>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quorva {

// Turns each detected step into a guide step, in the same order: wording,
// frames, highlight, crop, narration, facts for polishing and review reason.
// Never fails: a missing or unreadable picture only leaves out what would
// have been read from it. Utterance entries go to the log when one is given.
// With `frames`, pictures come from the run's shared frames (decoded once
// per content for the whole run); without, from the frame files.
// `progress`, when given, is told after each step how many are built of how
// many.
using StepBuildingProgress = std::function<void(std::size_t built, std::size_t of)>;
std::vector<Step> buildSteps(const std::vector<DetectedStep>& detected, const RecordingData& recording,
                             const std::vector<TranscriptWord>& words, PipelineDebugLog* log,
                             bool hideSignInDetails, FrameContent* frames = nullptr,
                             const StepBuildingProgress& progress = {});

// Orders actions by start; equal starts keep their order.
void sortActions(std::vector<UserAction>& actions);

// The element's frame as far as it shows: inside its pop-up when it lies in
// one (a toolkit may tell an item of a list as wide as the list's contents).
std::optional<NormalizedRect> shownFrame(const UIElementInfo* element);

// The element's frame as a highlight target: clipped to the unit square,
// when it is a control of sensible size (not a window or page).
std::optional<NormalizedRect> elementTarget(const std::optional<NormalizedRect>& frame);

// The pointer's way over a span (moves and drags inside the unit square,
// points closer than 0.004 to the previous one skipped), ending at `endPoint`
// when given; empty when too short to draw.
std::vector<NormalizedPoint> pointerPath(const std::vector<TimelineEvent>& events,
                                         const std::optional<NormalizedPoint>& endPoint, double from, double to);

// The label when the element's frame is centred in the rectangle (grown by 0.02).
std::optional<std::string> labelIfCentredIn(const std::optional<std::string>& label,
                                             const std::optional<UIElementInfo>& element, const NormalizedRect& rect);

// The part of the frame to show: the window the step happens in, or a closer
// box around a small target or the pointer; none for the whole frame.
std::optional<NormalizedRect> focusCrop(const std::optional<NormalizedRect>& window,
                                        const std::optional<NormalizedRect>& target,
                                        const std::optional<NormalizedPoint>& pointer);

// A window title without the application's or a browser's name at its end
// ("Budget – Sheet1 - Google Chrome" gives "Budget – Sheet1").
std::optional<std::string> pageName(const std::optional<std::string>& windowTitle,
                                    const std::optional<std::string>& appName);

// The action named for text polishing ("click", "type", "hover", "point out", ...).
std::string factsActionName(StepKind kind, const UserAction* action);

// Decoded frame pictures of one run, at most six held at once.
class FramePictureCache {
public:
    static constexpr std::size_t kCapacity = 6;

    explicit FramePictureCache(const RecordingData& recording, FrameContent* shared = nullptr)
        : recording_(recording), shared_(shared)
    {
    }

    // Nothing for an unknown frame or an unreadable file.
    const QImage* picture(std::int64_t frameIndex);

    std::size_t size() const { return pictures_.size(); }
    std::int64_t loads() const { return loads_; }

private:
    const RecordingData& recording_;
    FrameContent* shared_;
    std::map<std::int64_t, QImage> pictures_;
    std::int64_t loads_ = 0;
};

} // namespace quorva
