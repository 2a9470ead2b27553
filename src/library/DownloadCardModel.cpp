#include "library/DownloadCardModel.h"


namespace quorva {

ModelsState ModelDownloadStatus::state() const
{
    ModelsState::Inputs in;
    in.speechReady = speechReady;
    in.languageReady = languageReady;
    in.languageEnabled = languageEnabled;
    in.downloading = busy;
    in.speechFraction = speechFraction;
    in.languageFraction = languageFraction;
    in.speechFailed = speechFailed;
    in.languageFailed = languageFailed;
    in.speechFailure = speechFailure;
    in.languageFailure = languageFailure;
    in.networkAvailable = networkAvailable;
    in.speechBytes = speechBytes;
    in.languageBytes = languageBytes;
    return ModelsState::make(in);
}

std::optional<DownloadCardState> DownloadCardState::make(const ModelDownloadStatus& s)
{
    const ModelsState state = s.state();
    const auto text = modelsCardText(state);
    if (!text)
        return std::nullopt;
    DownloadCardState card;
    card.failed = text->failed;
    card.title = text->title;
    card.bar = state.fraction();
    card.percent = text->percent;
    card.offersRetry = text->offersRetry;
    card.note = text->note;
    return card;
}

bool mayRetryDownload(const ModelDownloadStatus& status)
{
    return status.state().offersRetry() && !status.busy;
}

} // namespace quorva
