#pragma once

// The sidebar card that follows the download of the on-device models.

#include "model/ModelsState.h"

#include <optional>
#include <string>

namespace quorva {

// The two models as the card needs them.
struct ModelDownloadStatus {
    bool speechReady = false;
    bool languageReady = false;
    bool languageEnabled = false; // step-text improvement is on
    bool speechFailed = false;
    bool languageFailed = false;
    bool busy = false;            // a download runs now
    double speechFraction = 0;    // 0 to 1
    double languageFraction = 0;  // 0 to 1
    std::string speechFailure;    // why, when failed
    std::string languageFailure;
    bool networkAvailable = true;
    std::int64_t speechBytes = 632'000'000;
    std::int64_t languageBytes = 900'000'000;

    // The models' state these figures make (the one every surface tells).
    ModelsState state() const;
};

struct DownloadCardState {
    bool failed = false;
    std::string title;   // "Getting ready", "Offline", "Download paused", "Not downloaded"
    std::string percent; // "42%"
    double bar = 0;      // weighted fraction, 0 to 1
    bool offersRetry = false;
    std::string note;    // under the bar: the size, or why nothing downloads

    // None: nothing left to download, no card.
    static std::optional<DownloadCardState> make(const ModelDownloadStatus& status);
};

// Whether "Try again" may start the downloads now: only after a failure,
// offline or before any download, and while no download runs, so a second click never starts a second download.
bool mayRetryDownload(const ModelDownloadStatus& status);

} // namespace quorva
