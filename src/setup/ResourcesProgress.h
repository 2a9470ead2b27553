#pragma once

#include "model/ModelsState.h"

#include <cstdint>
#include <string>

namespace quorva {

// The download sizes of the two models. Taken from the maker's model list
// when it could be read; else the sizes of the models the stores fetch. Every
// figure the setup window shows (the total in its text, each row's size) and
// the weighting of the overall fraction come from this one record.
struct ModelSizes {
    std::int64_t speechBytes = 632'000'000;
    std::int64_t languageBytes = 900'000'000;

    std::int64_t totalBytes() const { return speechBytes + languageBytes; }
    // Gigabytes (10^9 bytes).
    static double gigabytes(std::int64_t bytes) { return double(bytes) / 1e9; }
    // "%.1f GB" of the total.
    std::string totalText() const;
    friend bool operator==(const ModelSizes&, const ModelSizes&) = default;
};

// The download and readiness of the two models as the interface shows it.
struct ResourcesProgress {
    enum class Speech { downloading, preparing, failed, notDownloaded, ready };
    enum class Language { downloading, failed, notDownloaded, ready };

    // How far each model is, 0 to 1 (1 when ready).
    double speechFraction = 0;
    double languageFraction = 0;
    bool speechReady = false;
    bool aiReady = false;
    bool speechFailed = false;
    bool aiFailed = false;
    bool bothReady = false;
    ModelSizes sizes;
    // The state every surface tells (made from the same figures; the model
    // services add the failure's reason and whether there is a network).
    ModelsState state;

    // `speechReadyTest` / `languageReadyTest`: the stores' ready tests (the
    // marker on disk), which make a fraction 1 whatever the state says.
    static ResourcesProgress make(Speech speech, double speechProgress, bool speechReadyTest, Language language,
                                  double languageProgress, bool languageReadyTest, ModelSizes sizes = {});

    // Makes `state` again with what the figures don't carry: whether the
    // language model is wanted, whether there is a network, why a store failed.
    void refineState(bool languageEnabled, bool networkAvailable, const std::string& speechFailure,
                     const std::string& languageFailure, bool downloading);

    // The two fractions weighted by the models' download sizes, 0 to 1.
    double overallFraction() const;
    // 100 when both are ready; else the overall fraction × 100, cut towards
    // zero, at most 99.
    int percent() const;
};

} // namespace quorva
