#pragma once

#include "model/IsoDate.h"
#include "model/Step.h"

namespace quorva {

// The guide made from one recording, stored as "guide.json" in its folder.
struct Guide {
    static constexpr std::int64_t currentGeneratorVersion = 8;

    Uuid id = Uuid::random();
    Uuid recordingID;
    std::string title;
    Date createdAt{};
    Date updatedAt{};
    std::vector<Step> steps;
    std::vector<std::string> notes;
    std::optional<std::int64_t> finalFrameIndex;
    std::int64_t generatorVersion = currentGeneratorVersion;
    std::optional<std::string> templateTitle;
    std::optional<std::string> goalHint;

    friend bool operator==(const Guide&, const Guide&) = default;
};

template <>
struct JsonCoder<Guide> {
    static Json encode(const Guide& g);
    static Guide decode(const Json& json, const std::string& path);
};

} // namespace quorva
