#pragma once

#include "model/JsonCoding.h"
#include "model/NormalizedRect.h"

#include <optional>
#include <string>
#include <vector>

namespace quorva {

// What generation knew about a step's action, kept for text polishing.
struct StepFacts {
    std::string action; // "click", "type", "point out", ...
    std::optional<std::string> target;
    std::optional<std::string> role;
    std::optional<std::string> typed;
    bool pressedEnter = false;
    std::optional<std::string> keys;
    std::optional<std::string> keyMeaning;
    std::optional<std::string> app;
    std::optional<std::string> pageBefore;
    std::optional<std::string> pageAfter;
    std::optional<std::string> website;
    std::optional<std::string> area;
    std::optional<std::string> hintText;
    std::optional<std::string> chosenFrom;
    // Where the typed text shows on the step's picture, as read off it: a
    // hidden area over it keeps the text out of the step's texts.
    std::optional<std::vector<NormalizedRect>> typedBoxes;

    friend bool operator==(const StepFacts&, const StepFacts&) = default;
};

template <>
struct JsonCoder<StepFacts> {
    static Json encode(const StepFacts& f);
    static StepFacts decode(const Json& json, const std::string& path);
};

} // namespace quorva
