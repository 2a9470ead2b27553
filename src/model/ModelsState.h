#pragma once

// The on-device models' state as every surface tells it: the setup window's
// models screen, the library's download card, the editor's note on a guide
// made without narration and the question before a recording. All of them
// read this one record and the texts below, so they never disagree.

#include <cstdint>
#include <optional>
#include <string>

namespace quorva {

struct ModelsState {
    enum class Kind {
        notStarted,        // not on this computer and no download runs
        downloading,       // a download runs: the fractions are real
        waitingForNetwork, // not ready and this computer has no network
        failed,            // the last download failed (`failure` says why)
        ready,             // speech ready, and the language model too when it is switched on
    };

    Kind kind = Kind::notStarted;
    double speechFraction = 0;   // 0 to 1, 1 when ready
    double languageFraction = 0; // 0 to 1, 1 when ready
    bool languageEnabled = true; // step-text improvement is on
    std::int64_t speechBytes = 632'000'000;
    std::int64_t languageBytes = 900'000'000;
    std::string failure; // failed: why, as the store said it

    struct Inputs {
        bool speechReady = false;
        bool languageReady = false;
        bool languageEnabled = true;
        bool downloading = false; // either store downloads or prepares now
        double speechFraction = 0;
        double languageFraction = 0;
        bool speechFailed = false;
        bool languageFailed = false;
        std::string speechFailure;
        std::string languageFailure;
        bool networkAvailable = true;
        std::int64_t speechBytes = 632'000'000;
        std::int64_t languageBytes = 900'000'000;
    };
    static ModelsState make(const Inputs& inputs);

    bool isReady() const { return kind == Kind::ready; }
    // The fractions weighted by download size (the language model counts
    // only while it is switched on), 0 to 1.
    double fraction() const;
    // 100 when ready; else the fraction × 100 cut towards zero, at most 99.
    int percent() const;
    // "1.5 GB": what the models still to come weigh together.
    std::string totalSizeText() const;
    // Whether "Try again" is offered: after a failure, offline, or before any download.
    bool offersRetry() const { return kind == Kind::failed || kind == Kind::waitingForNetwork || kind == Kind::notStarted; }

    friend bool operator==(const ModelsState&, const ModelsState&) = default;
};

// "notStarted", "downloading", ... (test names, logs).
const char* modelsStateName(ModelsState::Kind kind);

// The setup window's hint under the models screen (`secondsLeft`: the
// estimate while downloading).
std::string modelsSetupHint(const ModelsState& state, double secondsLeft);

// The setup window's models screen body (`totalSizeText`: both models' size,
// "1.5 GB"): what is happening to the download now.
std::string modelsSetupBody(const ModelsState& state, const std::string& totalSizeText);

// The library's download card; none when the models are ready.
struct ModelsCardText {
    std::string title;   // "Getting ready", "Offline", "Download paused", "Not downloaded"
    std::string percent; // "42%"
    std::string note;    // under the bar
    bool failed = false; // the bar in the error colour
    bool offersRetry = false;
    friend bool operator==(const ModelsCardText&, const ModelsCardText&) = default;
};
std::optional<ModelsCardText> modelsCardText(const ModelsState& state);

// What the editor says about a guide made before the speech model was there;
// none once the models are ready (the guide is made again with narration).
std::optional<std::string> modelsNarrationNote(const ModelsState& state);

// The editor's note on such a guide as the models are now: once they are
// ready, how to make it again with its narration.
std::string editorNarrationNote(const ModelsState& state);

// The Dictate button's help while the speech model is not on this computer:
// why dictation waits, and what brings it.
std::string dictationWaitHelp(const ModelsState& state);

// The question when a recording starts without the models.
struct ModelsMissingQuestion {
    std::string message;
    std::string informativeText;
    std::string waitButton;   // rejects
    std::string recordButton; // accepts: "Record now"
};
ModelsMissingQuestion modelsMissingQuestion(const ModelsState& state);

// Whether the question is asked: always while a download runs (its progress
// is news); in the other states once, until the state changes, after the
// user chose to record anyway (`answeredRecordFor`: the state of that answer).
bool asksModelsQuestion(const ModelsState& state, const std::optional<ModelsState::Kind>& answeredRecordFor);

} // namespace quorva
