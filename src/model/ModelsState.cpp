#include "model/ModelsState.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace quorva {

ModelsState ModelsState::make(const Inputs& in)
{
    ModelsState s;
    s.languageEnabled = in.languageEnabled;
    s.speechBytes = in.speechBytes;
    s.languageBytes = in.languageBytes;
    s.speechFraction = in.speechReady ? 1 : std::clamp(in.speechFraction, 0.0, 1.0);
    s.languageFraction = in.languageReady ? 1 : std::clamp(in.languageFraction, 0.0, 1.0);
    const bool languageFailed = in.languageEnabled && in.languageFailed && !in.languageReady;
    const bool speechFailed = in.speechFailed && !in.speechReady;
    if (in.speechReady && (in.languageReady || !in.languageEnabled))
        s.kind = Kind::ready;
    else if (!in.networkAvailable)
        s.kind = Kind::waitingForNetwork;
    else if (in.downloading)
        s.kind = Kind::downloading;
    else if (speechFailed || languageFailed) {
        s.kind = Kind::failed;
        s.failure = speechFailed ? in.speechFailure : in.languageFailure;
    } else
        s.kind = Kind::notStarted;
    return s;
}

double ModelsState::fraction() const
{
    const double language = languageEnabled ? double(std::max<std::int64_t>(languageBytes, 0)) : 0;
    const double speech = double(std::max<std::int64_t>(speechBytes, 0));
    if (speech + language <= 0)
        return isReady() ? 1 : 0;
    return std::clamp((speechFraction * speech + languageFraction * language) / (speech + language), 0.0, 1.0);
}

int ModelsState::percent() const
{
    if (isReady())
        return 100;
    return std::clamp(int(std::floor(fraction() * 100)), 0, 99);
}

std::string ModelsState::totalSizeText() const
{
    const std::int64_t total = speechBytes + (languageEnabled ? languageBytes : 0);
    return fmt::format("{:.1f} GB", double(total) / 1e9);
}

const char* modelsStateName(ModelsState::Kind kind)
{
    switch (kind) {
    case ModelsState::Kind::notStarted: return "notStarted";
    case ModelsState::Kind::downloading: return "downloading";
    case ModelsState::Kind::waitingForNetwork: return "waitingForNetwork";
    case ModelsState::Kind::failed: return "failed";
    case ModelsState::Kind::ready: return "ready";
    }
    return "?";
}

namespace {

// A store's message as a sentence: the failure with a full stop.
std::string sentence(const std::string& text)
{
    if (text.empty())
        return "The reason wasn’t given.";
    const char last = text.back();
    return (last == '.' || last == '!' || last == '?') ? text : text + ".";
}

} // namespace

std::string modelsSetupHint(const ModelsState& s, double secondsLeft)
{
    switch (s.kind) {
    case ModelsState::Kind::ready: return "All set. Downloaded and ready on this computer.";
    case ModelsState::Kind::downloading: {
        const std::string left = secondsLeft >= 60 ? fmt::format("About {} min left", int(std::ceil(secondsLeft / 60)))
                                                   : std::string("Less than a minute left");
        return left + " · Keeps going in the background, no need to wait.";
    }
    case ModelsState::Kind::waitingForNetwork:
        return "Offline: the download starts when this computer is connected. You can keep going.";
    case ModelsState::Kind::failed: return "The download failed: " + sentence(s.failure) + " You can keep going.";
    case ModelsState::Kind::notStarted: return "The download hasn’t started. You can keep going.";
    }
    return {};
}

std::string modelsSetupBody(const ModelsState& s, const std::string& totalSizeText)
{
    const std::string models = "its speech and AI models (" + totalSizeText + ")";
    switch (s.kind) {
    case ModelsState::Kind::downloading:
        return "Quorva is downloading " + models + " so everything runs privately on your computer.";
    case ModelsState::Kind::ready:
        return "Quorva’s speech and AI models are on this computer, so everything runs privately on it.";
    case ModelsState::Kind::waitingForNetwork:
        return "Quorva needs " + models + " so everything runs privately on your computer. This computer is "
               "offline: the download starts when it is connected.";
    case ModelsState::Kind::failed:
        return "Quorva couldn’t download " + models + ", which let everything run privately on your computer. "
               "Try again when you’re ready.";
    case ModelsState::Kind::notStarted:
        return "Quorva needs to download " + models + " so everything runs privately on your computer.";
    }
    return {};
}

std::optional<ModelsCardText> modelsCardText(const ModelsState& s)
{
    ModelsCardText card;
    card.percent = std::to_string(s.percent()) + "%";
    card.offersRetry = s.offersRetry();
    switch (s.kind) {
    case ModelsState::Kind::ready: return std::nullopt;
    case ModelsState::Kind::downloading:
        card.title = "Getting ready";
        card.note = "Downloading the speech and AI models (" + s.totalSizeText() + ", once).";
        break;
    case ModelsState::Kind::waitingForNetwork:
        card.title = "Offline";
        card.note = "The models download when this computer is connected.";
        break;
    case ModelsState::Kind::failed:
        card.title = "Download paused";
        card.failed = true;
        card.note = sentence(s.failure);
        break;
    case ModelsState::Kind::notStarted:
        card.title = "Not downloaded";
        card.note = "The speech and AI models (" + s.totalSizeText() + ") aren’t on this computer yet.";
        break;
    }
    return card;
}

std::optional<std::string> modelsNarrationNote(const ModelsState& s)
{
    switch (s.kind) {
    case ModelsState::Kind::ready: return std::nullopt;
    case ModelsState::Kind::downloading:
        return "Quorva is still downloading its required resources (" + std::to_string(s.percent())
               + "% done). Narration will be added automatically when they’re ready.";
    case ModelsState::Kind::waitingForNetwork:
        return "Narration wasn’t turned into text: the speech model isn’t on this computer and it is offline. "
               "Narration will be added once the model is downloaded.";
    case ModelsState::Kind::failed:
        return "Narration wasn’t turned into text: the speech model’s download failed (" + s.failure
               + "). Narration will be added once the model is downloaded: use Try again on the library’s "
                 "download card.";
    case ModelsState::Kind::notStarted:
        return "Narration wasn’t turned into text: the speech model isn’t on this computer. "
               "Narration will be added once the model is downloaded.";
    }
    return std::nullopt;
}

std::string editorNarrationNote(const ModelsState& s)
{
    if (const auto note = modelsNarrationNote(s))
        return *note;
    return "The speech model is ready now: choose Regenerate Guide… in the More menu (⋯) to turn your narration "
           "into step text.";
}

std::string dictationWaitHelp(const ModelsState& s)
{
    switch (s.kind) {
    case ModelsState::Kind::waitingForNetwork:
        return "Dictation needs the speech model, which isn’t on this computer: it downloads when this computer is "
               "connected";
    case ModelsState::Kind::failed:
        return "Dictation needs the speech model, whose download failed: use Try again on the library’s download card";
    case ModelsState::Kind::notStarted:
        return "Dictation needs the speech model, which isn’t on this computer yet: use Try again on the library’s "
               "download card";
    case ModelsState::Kind::downloading:
    case ModelsState::Kind::ready:
        break;
    }
    return "Available once required resources finish downloading";
}

ModelsMissingQuestion modelsMissingQuestion(const ModelsState& s)
{
    ModelsMissingQuestion q;
    q.recordButton = "Record now";
    const std::string consequence = "If you record now, the guide will still have its steps and screenshots, but your "
                                    "narration won’t be turned into step text, and the steps won’t be polished.";
    switch (s.kind) {
    case ModelsState::Kind::downloading:
    case ModelsState::Kind::ready:
        q.message = "Your resources are still downloading";
        q.informativeText = "Quorva is still downloading what it needs to turn your recording into a guide ("
                            + std::to_string(std::min(s.percent(), 99))
                            + "% done).\n\nYou can wait until the download finishes, or start recording now. If you "
                              "record now, the guide may come out lower quality: your narration might not be turned "
                              "into step text, and the steps won’t be polished.";
        q.waitButton = "Wait for download";
        return q;
    case ModelsState::Kind::waitingForNetwork:
        q.message = "Quorva is offline";
        q.informativeText = "What Quorva needs to turn your recording into a polished guide isn’t downloaded, and this "
                            "computer has no network connection. The download starts when it is connected.\n\n"
                            + consequence;
        break;
    case ModelsState::Kind::failed:
        q.message = "The download of Quorva’s resources failed";
        q.informativeText = "What Quorva needs to turn your recording into a polished guide isn’t downloaded: "
                            + sentence(s.failure) + " Try again from the library’s download card.\n\n" + consequence;
        break;
    case ModelsState::Kind::notStarted:
        q.message = "Quorva’s resources aren’t on this computer";
        q.informativeText = "What Quorva needs to turn your recording into a polished guide isn’t downloaded, and no "
                            "download is running.\n\n"
                            + consequence;
        break;
    }
    q.waitButton = "Cancel";
    return q;
}

bool asksModelsQuestion(const ModelsState& s, const std::optional<ModelsState::Kind>& answeredRecordFor)
{
    if (s.isReady())
        return false;
    if (s.kind == ModelsState::Kind::downloading)
        return true;
    return answeredRecordFor != s.kind;
}

} // namespace quorva
