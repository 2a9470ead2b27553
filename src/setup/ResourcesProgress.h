#pragma once

namespace quorva {

// The download and readiness of the two models as the setup window shows it.
struct ResourcesProgress {
    enum class Speech { downloading, preparing, failed, notDownloaded, ready };
    enum class Language { downloading, failed, notDownloaded, ready };

    double speechFraction = 0;
    double languageFraction = 0;
    bool bothReady = false;

    // `speechReadyTest` / `languageReadyTest`: the stores' ready tests, which
    // make a fraction 1 whatever the state says.
    static ResourcesProgress make(Speech speech, double speechProgress, bool speechReadyTest, Language language,
                                  double languageProgress, bool languageReadyTest);

    // 100 when both are ready; else (language × 900 + speech × 632) / 1532 × 100,
    // cut towards zero, at most 99.
    int percent() const;
};

} // namespace quorva
