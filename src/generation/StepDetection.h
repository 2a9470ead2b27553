#pragma once

#include "generation/FingerprintStore.h"
#include "generation/FrameTimeline.h"
#include "generation/UserAction.h"
#include "model/Step.h"
#include "model/TimelineEvent.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quorva {

// A step found by detection, before it becomes a guide step.
struct DetectedStep {
    StepKind kind = StepKind::click;
    std::optional<UserAction> action; // absent for a screen change
    double start = 0;
    double end = 0;
    std::int64_t beforeFrame = 0;
    std::int64_t afterFrame = 0;
    std::int64_t shotFrame = 0;
    std::optional<NormalizedRect> changedBounds;
    std::optional<std::int64_t> previousFrame; // choices only
    // A walk through a menu: what changed in the chosen item's column between
    // the walk's first click and the choice (the menu the walk opened).
    std::optional<NormalizedRect> openedMenu;
    double globalChange = 0;
    double confidence = 0;

    friend bool operator==(const DetectedStep&, const DetectedStep&) = default;
};

// The numbers that steer detection; `standard()` is the built-in default.
struct StepDetectionSettings {
    double screenChangeFraction = 0.01;
    double targetHalfWidth = 0.06;
    double targetHalfHeight = 0.08;
    std::int64_t minimumLocalPixels = 3;
    std::int64_t minimumKeyPixels = 12;
    double settleTime = 0.5;
    double lookAhead = 4.0;
    double stateThreshold = 0.004;
    double screenChangeMinimum = 0.15;
    double screenChangeDuration = 1.0;
    double scrollFraction = 0.05;
    double undoWindow = 5.0;
    double typingSettle = 0.35;
    // A frame captured less than this after the last key may not show it yet.
    double keyDrawnDelay = 0.03;
    // How long after the next action starts (or after Enter) a frame still
    // shows the typing rather than the next action's effect.
    double nextActionEffectDelay = 0.1;
    double fieldClickWindow = 5.0;
    double weakClickFraction = 0.05;

    static const StepDetectionSettings& standard();

    friend bool operator==(const StepDetectionSettings&, const StepDetectionSettings&) = default;
};

struct StepDetectionResult {
    std::vector<DetectedStep> steps;      // ordered by start
    std::optional<std::int64_t> finalFrame;
    // Why each action that became no step was left out, by its position in
    // the action list (for the pipeline debug log).
    std::map<std::size_t, std::string> dropReasons;

    friend bool operator==(const StepDetectionResult&, const StepDetectionResult&) = default;
};

// A look at the recorded pictures of two frames where their fingerprints are
// too coarse to tell (a check box ticked, one new line of text): where they
// visibly differ, or none when nothing visibly changed or the pictures
// cannot be had.
using FrameLook = std::function<std::optional<NormalizedRect>(std::int64_t first, std::int64_t second)>;

// At most this many looks at pictures per detection, so that a long
// recording of many such clicks stays quick; later ones go by the fingerprints.
inline constexpr int kMostFrameLooks = 200;

// Decides which actions (ordered by start) became steps from how the frame
// fingerprints changed, adds steps for screen changes no action explains and
// picks the frame that ends the recording. Never fails.
//
// A click on a named control a person presses (a button, check box, radio
// button, switch, link, tab, menu or list item) is a step when anything on
// screen changed between the frame before it and its result frame, however
// little and wherever: a keypad key changes a display elsewhere in the
// window, a ticked check box a dozen pixels, a form's button one line of text
// below it. What the fingerprints cannot see is looked for in the pictures
// with `look`, when given (without it, any changed fingerprint pixel counts).
// Other clicks go by the place of the click and the share of the screen.
StepDetectionResult detectSteps(const std::vector<UserAction>& actions, const std::vector<TimelineEvent>& events,
                                const FingerprintStore& fingerprints, const FrameTimeline& timeline,
                                const StepDetectionSettings& settings, const FrameLook& look = {});

// Drops neighbouring pairs of steps whose second undoes the first (a menu
// opened and closed again).
std::vector<DetectedStep> dropUndonePairs(const std::vector<DetectedStep>& steps,
                                          const FingerprintStore& fingerprints,
                                          const StepDetectionSettings& settings);

void hashInto(Hasher& hasher, const DetectedStep& step);

} // namespace quorva

template <>
struct std::hash<quorva::DetectedStep> {
    std::size_t operator()(const quorva::DetectedStep& step) const noexcept;
};
