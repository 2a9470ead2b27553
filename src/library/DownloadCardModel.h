#pragma once

// The sidebar card that follows the download of the on-device models.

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
    std::string totalSize = "1.6 GB"; // both models, as the setup window names it
};

struct DownloadCardState {
    bool failed = false;
    std::string title;   // "Getting ready" / "Download paused"
    std::string percent; // "42%"
    double bar = 0;      // weighted fraction, 0 to 1
    bool offersRetry = false;
    std::string note;    // shown while downloading

    // None: nothing left to download, no card.
    static std::optional<DownloadCardState> make(const ModelDownloadStatus& status);
};

// Whether "Try again" may start the downloads now: only after a failure and
// while no download runs, so a second click never starts a second download.
bool mayRetryDownload(const ModelDownloadStatus& status);

} // namespace quorva
