#include "setup/ResourcesProgress.h"

#include <algorithm>

namespace quorva {

ResourcesProgress ResourcesProgress::make(Speech speech, double speechProgress, bool speechReadyTest,
                                          Language language, double languageProgress, bool languageReadyTest)
{
    ResourcesProgress p;
    switch (speech) {
    case Speech::downloading: p.speechFraction = speechProgress; break;
    case Speech::preparing: p.speechFraction = 0.99; break;
    case Speech::failed:
    case Speech::notDownloaded: p.speechFraction = 0; break;
    case Speech::ready: p.speechFraction = 1; break;
    }
    if (speechReadyTest)
        p.speechFraction = 1;
    switch (language) {
    case Language::downloading: p.languageFraction = languageProgress; break;
    case Language::failed:
    case Language::notDownloaded: p.languageFraction = 0; break;
    case Language::ready: p.languageFraction = 1; break;
    }
    if (languageReadyTest)
        p.languageFraction = 1;
    p.bothReady = p.speechFraction >= 1 && p.languageFraction >= 1;
    return p;
}

int ResourcesProgress::percent() const
{
    if (bothReady)
        return 100;
    const double value = (languageFraction * 900 + speechFraction * 632) / 1532 * 100;
    return std::clamp(int(value), 0, 99);
}

} // namespace quorva
