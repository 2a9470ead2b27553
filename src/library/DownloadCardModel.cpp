#include "library/DownloadCardModel.h"

#include <algorithm>
#include <cmath>

namespace quorva {

std::optional<DownloadCardState> DownloadCardState::make(const ModelDownloadStatus& s)
{
    if (s.speechReady && (s.languageReady || !s.languageEnabled))
        return std::nullopt;
    const double speech = s.speechReady ? 1 : std::clamp(s.speechFraction, 0.0, 1.0);
    const double language = s.languageReady ? 1 : std::clamp(s.languageFraction, 0.0, 1.0);
    DownloadCardState card;
    card.failed = s.speechFailed || s.languageFailed;
    card.title = card.failed ? "Download paused" : "Getting ready";
    card.bar = (language * 900 + speech * 632) / 1532;
    const int percent = (s.speechReady && s.languageReady) ? 100 : std::min(99, int(std::floor(card.bar * 100)));
    card.percent = std::to_string(percent) + "%";
    card.offersRetry = card.failed;
    if (!card.failed)
        card.note = "Downloading the speech and AI models (" + s.totalSize + ", once).";
    return card;
}

bool mayRetryDownload(const ModelDownloadStatus& status)
{
    return (status.speechFailed || status.languageFailed) && !status.busy;
}

} // namespace quorva
