#include "setup/ResourcesProgress.h"

#include <fmt/format.h>

#include <algorithm>

namespace quorva {

std::string ModelSizes::totalText() const
{
    return fmt::format("{:.1f} GB", gigabytes(totalBytes()));
}

ResourcesProgress ResourcesProgress::make(Speech speech, double speechProgress, bool speechReadyTest,
                                          Language language, double languageProgress, bool languageReadyTest,
                                          ModelSizes sizes)
{
    ResourcesProgress p;
    p.sizes = sizes;
    switch (speech) {
    case Speech::downloading: p.speechFraction = speechProgress; break;
    case Speech::preparing: p.speechFraction = 0.99; break;
    case Speech::failed:
    case Speech::notDownloaded: p.speechFraction = 0; break;
    case Speech::ready: p.speechFraction = 1; break;
    }
    switch (language) {
    case Language::downloading: p.languageFraction = languageProgress; break;
    case Language::failed:
    case Language::notDownloaded: p.languageFraction = 0; break;
    case Language::ready: p.languageFraction = 1; break;
    }
    p.speechFraction = std::clamp(p.speechFraction, 0.0, 1.0);
    p.languageFraction = std::clamp(p.languageFraction, 0.0, 1.0);
    p.speechFailed = speech == Speech::failed;
    p.aiFailed = language == Language::failed;
    p.speechReady = speechReadyTest;
    p.aiReady = languageReadyTest;
    if (speechReadyTest)
        p.speechFraction = 1;
    if (languageReadyTest)
        p.languageFraction = 1;
    p.bothReady = p.speechFraction >= 1 && p.languageFraction >= 1;
    ModelsState::Inputs in;
    in.speechReady = speechReadyTest;
    in.languageReady = languageReadyTest;
    in.downloading = speech == Speech::downloading || speech == Speech::preparing || language == Language::downloading;
    in.speechFraction = p.speechFraction;
    in.languageFraction = p.languageFraction;
    in.speechFailed = p.speechFailed;
    in.languageFailed = p.aiFailed;
    in.speechBytes = sizes.speechBytes;
    in.languageBytes = sizes.languageBytes;
    p.state = ModelsState::make(in);
    return p;
}

void ResourcesProgress::refineState(bool languageEnabled, bool networkAvailable, const std::string& speechFailure,
                                    const std::string& languageFailure, bool downloading)
{
    ModelsState::Inputs in;
    in.speechReady = speechReady;
    in.languageReady = aiReady;
    in.languageEnabled = languageEnabled;
    in.downloading = downloading;
    in.speechFraction = speechFraction;
    in.languageFraction = languageFraction;
    in.speechFailed = speechFailed;
    in.languageFailed = aiFailed;
    in.speechFailure = speechFailure;
    in.languageFailure = languageFailure;
    in.networkAvailable = networkAvailable;
    in.speechBytes = sizes.speechBytes;
    in.languageBytes = sizes.languageBytes;
    state = ModelsState::make(in);
}

double ResourcesProgress::overallFraction() const
{
    const double total = double(sizes.totalBytes());
    if (total <= 0)
        return 0;
    return (languageFraction * double(sizes.languageBytes) + speechFraction * double(sizes.speechBytes)) / total;
}

int ResourcesProgress::percent() const
{
    if (bothReady)
        return 100;
    return std::clamp(int(overallFraction() * 100), 0, 99);
}

} // namespace quorva
