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
    return p;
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
