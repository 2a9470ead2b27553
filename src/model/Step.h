#pragma once

#include "model/Annotation.h"
#include "model/StepFacts.h"
#include "model/StepSource.h"
#include "model/UserAnnotation.h"
#include "model/Uuid.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorva {

// What a step shows.
enum class StepKind { click, doubleClick, rightClick, drag, scroll, shortcut, typing, key, select, point, screenChange, result };

template <>
struct EnumNames<StepKind> {
    static constexpr const char* typeName = "StepKind";
    using K = StepKind;
    static constexpr std::array cases{
        std::pair{K::click, "click"},         std::pair{K::doubleClick, "doubleClick"},
        std::pair{K::rightClick, "rightClick"}, std::pair{K::drag, "drag"},
        std::pair{K::scroll, "scroll"},       std::pair{K::shortcut, "shortcut"},
        std::pair{K::typing, "typing"},       std::pair{K::key, "key"},
        std::pair{K::select, "select"},       std::pair{K::point, "point"},
        std::pair{K::screenChange, "screenChange"}, std::pair{K::result, "result"},
    };
};

// A step's place in language-model polishing.
enum class PolishState { pending, polished, kept };

template <>
struct EnumNames<PolishState> {
    static constexpr const char* typeName = "PolishState";
    static constexpr std::array cases{std::pair{PolishState::pending, "pending"},
                                      std::pair{PolishState::polished, "polished"},
                                      std::pair{PolishState::kept, "kept"}};
};

// One step of a guide: a picture with its texts, highlights, drawings and view settings.
struct Step {
    // The largest zoom factor a step may hold.
    static constexpr double maxZoom = 1000;

    Uuid id = Uuid::random();
    StepKind kind = StepKind::click;
    std::string title;
    std::string detail;
    std::string callout;
    std::vector<std::string> keys;
    bool showCallout = true;
    double time = 0;
    std::int64_t frameIndex = 0;
    std::optional<std::int64_t> beforeFrameIndex;
    std::optional<std::int64_t> afterFrameIndex;
    std::vector<Annotation> annotations;
    std::optional<NormalizedRect> crop;
    bool cropEnabled = false;
    std::optional<double> zoom; // 0 to maxZoom; stored values beyond read as none
    std::optional<NormalizedPoint> zoomCenter;
    bool showMousePath = false;
    bool showAnnotations = true;
    bool showRedactions = true;
    std::optional<NormalizedPoint> lensCenter;
    bool editableHighlights = false;
    std::optional<std::string> appName;
    double confidence = 1.0;
    std::vector<UserAnnotation> userAnnotations;
    std::optional<StepSource> source;
    std::optional<std::string> imageFile; // "uploads/<name>", relative to the recording folder
    std::optional<StepFacts> facts;
    std::optional<std::string> templateTitle;
    std::optional<std::string> narration;
    std::optional<PolishState> polish;
    std::optional<std::string> reviewReason;

    // The part of the picture the step shows; nothing means the whole picture.
    // Zoom (above 1) wins over an enabled crop.
    std::optional<NormalizedRect> visibleRect() const;
    // The point the step is about: the first highlight's target centre or
    // point, else the crop's centre, else the middle.
    NormalizedPoint focusPoint() const;
    // A key for in-memory caches of the rendered picture: changes exactly when
    // a field that changes the picture changes. Differs from run to run.
    std::int64_t renderHash() const;

    friend bool operator==(const Step&, const Step&) = default;
};

template <>
struct JsonCoder<Step> {
    static Json encode(const Step& s);
    static Step decode(const Json& json, const std::string& path);
};

} // namespace quorva
