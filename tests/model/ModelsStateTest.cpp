#include "model/ModelsState.h"

#include <gtest/gtest.h>

#include <string>

namespace quorva {
namespace {

using Kind = ModelsState::Kind;

ModelsState::Inputs inputs()
{
    ModelsState::Inputs in;
    in.speechBytes = 600'000'000;
    in.languageBytes = 900'000'000;
    return in;
}

// --- From the stores to the one state ------------------------------------------------

struct StateCase {
    const char* name;
    ModelsState::Inputs in;
    Kind kind;
    int percent;
    std::string failure;
};

// Cases print their names, not their bytes.
void PrintTo(const StateCase& c, std::ostream* os)
{
    *os << c.name;
}

struct ModelsStateFromStores : ::testing::TestWithParam<StateCase> {};

TEST_P(ModelsStateFromStores, KindPercentAndReason)
{
    const auto& c = GetParam();
    const ModelsState s = ModelsState::make(c.in);
    EXPECT_EQ(modelsStateName(s.kind), std::string(modelsStateName(c.kind)));
    EXPECT_EQ(s.percent(), c.percent);
    EXPECT_EQ(s.failure, c.failure);
}

StateCase stateCase(const char* name, Kind kind, int percent, auto change, std::string failure = {})
{
    ModelsState::Inputs in = inputs();
    change(in);
    return {name, in, kind, percent, std::move(failure)};
}

INSTANTIATE_TEST_SUITE_P(
    Table, ModelsStateFromStores,
    ::testing::Values(
        stateCase("BothReady", Kind::ready, 100, [](auto& in) { in.speechReady = in.languageReady = true; }),
        stateCase("LanguageSwitchedOff", Kind::ready, 100, [](auto& in) {
            in.speechReady = true;
            in.languageEnabled = false;
        }),
        // Speech 600 MB of 1.5 GB ready, the language model at 0: 40 %, not
        // the overall figure given to both models.
        stateCase("SpeechReadyLanguageAtZero", Kind::downloading, 40, [](auto& in) {
            in.speechReady = true;
            in.downloading = true;
        }),
        stateCase("SpeechHalfway", Kind::downloading, 20, [](auto& in) {
            in.downloading = true;
            in.speechFraction = 0.5;
        }),
        stateCase("BothAtOneNotYetReady", Kind::downloading, 99, [](auto& in) {
            in.downloading = true;
            in.speechFraction = in.languageFraction = 1;
        }),
        stateCase("NothingRunsNothingThere", Kind::notStarted, 0, [](auto&) {}),
        stateCase("OfflineBeforeAnyDownload", Kind::waitingForNetwork, 0, [](auto& in) { in.networkAvailable = false; }),
        // A download waiting for the network is offline, whatever its store says.
        stateCase("DownloadWaitingForTheNetwork", Kind::waitingForNetwork, 20, [](auto& in) {
            in.networkAvailable = false;
            in.downloading = true;
            in.speechFraction = 0.5;
        }),
        stateCase(
            "SpeechFailed", Kind::failed, 0,
            [](auto& in) {
                in.speechFailed = true;
                in.speechFailure = "The download server returned an error (503)";
            },
            "The download server returned an error (503)"),
        stateCase(
            "LanguageFailed", Kind::failed, 40,
            [](auto& in) {
                in.speechReady = true;
                in.languageFailed = true;
                in.languageFailure = "The downloaded files couldn’t be unpacked. Try again.";
            },
            "The downloaded files couldn’t be unpacked. Try again."),
        // A failed language model that is switched off doesn't hold anything up.
        stateCase("FailedLanguageSwitchedOff", Kind::ready, 100, [](auto& in) {
            in.speechReady = true;
            in.languageEnabled = false;
            in.languageFailed = true;
        }),
        // A retry runs: the failure is over.
        stateCase("RetryRunsAfterAFailure", Kind::downloading, 0, [](auto& in) {
            in.speechFailed = true;
            in.downloading = true;
        })),
    [](const auto& info) { return std::string(info.param.name); });

// --- From the state to what each surface says ----------------------------------------

struct SurfaceCase {
    const char* name;
    ModelsState state;
    // The setup window's hint.
    std::string setupHint;
    // The library's card: shown, title, percent, note, error colour, "Try again".
    bool cardShown;
    std::string cardTitle, cardPercent, cardNote;
    bool cardFailed, retry;
    // The editor's note on a guide made without the speech model (empty: none).
    std::string editorNote;
    // The question before a recording: its message and its rejecting button.
    std::string questionMessage, questionWait;
};

void PrintTo(const SurfaceCase& c, std::ostream* os)
{
    *os << c.name;
}

ModelsState state(Kind kind, double speech, double language, std::string failure = {})
{
    ModelsState s;
    s.kind = kind;
    s.speechFraction = speech;
    s.languageFraction = language;
    s.speechBytes = 600'000'000;
    s.languageBytes = 900'000'000;
    s.failure = std::move(failure);
    return s;
}

struct ModelsStateSurfaces : ::testing::TestWithParam<SurfaceCase> {};

TEST_P(ModelsStateSurfaces, EverySurfaceSaysTheSame)
{
    const auto& c = GetParam();
    EXPECT_EQ(modelsSetupHint(c.state, 150), c.setupHint);

    const auto card = modelsCardText(c.state);
    ASSERT_EQ(card.has_value(), c.cardShown);
    if (card) {
        EXPECT_EQ(card->title, c.cardTitle);
        EXPECT_EQ(card->percent, c.cardPercent);
        EXPECT_EQ(card->note, c.cardNote);
        EXPECT_EQ(card->failed, c.cardFailed);
        EXPECT_EQ(card->offersRetry, c.retry);
    }
    EXPECT_EQ(c.state.offersRetry(), c.retry);

    EXPECT_EQ(modelsNarrationNote(c.state).value_or(""), c.editorNote);

    if (c.state.isReady())
        return; // no question is asked then
    const auto question = modelsMissingQuestion(c.state);
    EXPECT_EQ(question.message, c.questionMessage);
    EXPECT_EQ(question.waitButton, c.questionWait);
    EXPECT_EQ(question.recordButton, "Record now");
    // Only a running download speaks of progress.
    const bool downloading = c.state.kind == Kind::downloading;
    EXPECT_EQ(question.informativeText.find("% done") != std::string::npos, downloading) << question.informativeText;
    EXPECT_EQ(c.setupHint.find("min left") != std::string::npos, downloading);
    EXPECT_EQ(c.editorNote.find("still downloading") != std::string::npos, downloading);
    EXPECT_EQ(c.cardTitle == "Getting ready", downloading);
    if (!c.state.failure.empty()) {
        EXPECT_NE(c.setupHint.find(c.state.failure), std::string::npos);
        EXPECT_NE(c.cardNote.find(c.state.failure), std::string::npos);
        EXPECT_NE(c.editorNote.find(c.state.failure), std::string::npos);
        EXPECT_NE(question.informativeText.find(c.state.failure), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ModelsStateSurfaces,
    ::testing::Values(
        SurfaceCase{"Ready", state(Kind::ready, 1, 1), "All set. Downloaded and ready on this computer.", false, "", "",
                    "", false, false, "", "", ""},
        SurfaceCase{"Downloading", state(Kind::downloading, 1, 0),
                    "About 3 min left · Keeps going in the background, no need to wait.", true, "Getting ready", "40%",
                    "Downloading the speech and AI models (1.5 GB, once).", false, false,
                    "Quorva is still downloading its required resources (40% done). Narration will be added "
                    "automatically when they’re ready.",
                    "Your resources are still downloading", "Wait for download"},
        SurfaceCase{"Offline", state(Kind::waitingForNetwork, 0, 0),
                    "Offline: the download starts when this computer is connected. You can keep going.", true,
                    "Offline", "0%", "The models download when this computer is connected.", false, true,
                    "Narration wasn’t turned into text: the speech model isn’t on this computer and it is offline. "
                    "Narration will be added once the model is downloaded.",
                    "Quorva is offline", "Cancel"},
        SurfaceCase{"Failed", state(Kind::failed, 1, 0, "The download server returned an error (503)"),
                    "The download failed: The download server returned an error (503). You can keep going.", true,
                    "Download paused", "40%", "The download server returned an error (503).", true, true,
                    "Narration wasn’t turned into text: the speech model’s download failed (The download server "
                    "returned an error (503)). Narration will be added once the model is downloaded: use Try again on "
                    "the library’s download card.",
                    "The download of Quorva’s resources failed", "Cancel"},
        SurfaceCase{"NotStarted", state(Kind::notStarted, 0, 0), "The download hasn’t started. You can keep going.", true,
                    "Not downloaded", "0%", "The speech and AI models (1.5 GB) aren’t on this computer yet.", false,
                    true,
                    "Narration wasn’t turned into text: the speech model isn’t on this computer. Narration will be "
                    "added once the model is downloaded.",
                    "Quorva’s resources aren’t on this computer", "Cancel"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The setup window's models screen says what the download does now ------------------

TEST(ModelsSetupBody, SaysWhatTheDownloadDoesNow)
{
    struct Case {
        const char* name;
        ModelsState state;
        std::string body;
    };
    const Case cases[] = {
        {"downloading", state(Kind::downloading, 0.2, 0),
         "Quorva is downloading its speech and AI models (1.5 GB) so everything runs privately on your computer."},
        {"offline", state(Kind::waitingForNetwork, 0, 0),
         "Quorva needs its speech and AI models (1.5 GB) so everything runs privately on your computer. This "
         "computer is offline: the download starts when it is connected."},
        {"failed", state(Kind::failed, 0.3, 0, "no route"),
         "Quorva couldn’t download its speech and AI models (1.5 GB), which let everything run privately on your "
         "computer. Try again when you’re ready."},
        {"not started", state(Kind::notStarted, 0, 0),
         "Quorva needs to download its speech and AI models (1.5 GB) so everything runs privately on your computer."},
        {"ready", state(Kind::ready, 1, 1),
         "Quorva’s speech and AI models are on this computer, so everything runs privately on it."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string body = modelsSetupBody(c.state, "1.5 GB");
        EXPECT_EQ(body, c.body);
        // Only a running download is said to be downloading.
        EXPECT_EQ(body.find("is downloading") != std::string::npos, c.state.kind == Kind::downloading);
    }
}

// --- The question before a recording ---------------------------------------------------

TEST(ModelsQuestion, AskedWhileDownloadingOnceForEveryOtherStateUntilItChanges)
{
    const auto offline = state(Kind::waitingForNetwork, 0, 0);
    const auto failed = state(Kind::failed, 0, 0, "no route");
    const auto downloading = state(Kind::downloading, 0.2, 0);
    EXPECT_FALSE(asksModelsQuestion(state(Kind::ready, 1, 1), std::nullopt));
    EXPECT_TRUE(asksModelsQuestion(offline, std::nullopt));
    // "Record now" offline: not asked again while offline.
    EXPECT_FALSE(asksModelsQuestion(offline, Kind::waitingForNetwork));
    // The state changed: asked again.
    EXPECT_TRUE(asksModelsQuestion(failed, Kind::waitingForNetwork));
    EXPECT_TRUE(asksModelsQuestion(state(Kind::notStarted, 0, 0), Kind::failed));
    // A running download is asked about every time: its progress is news.
    EXPECT_TRUE(asksModelsQuestion(downloading, Kind::downloading));
}

TEST(ModelsQuestion, PercentNeverReads100BeforeReady)
{
    EXPECT_EQ(state(Kind::downloading, 1, 1).percent(), 99);
    EXPECT_EQ(state(Kind::ready, 0, 0).percent(), 100);
    auto speechOnly = state(Kind::downloading, 0.5, 0);
    speechOnly.languageEnabled = false;
    EXPECT_EQ(speechOnly.percent(), 50);
    EXPECT_EQ(speechOnly.totalSizeText(), "0.6 GB");
}

// The Dictate button says why it waits: offline or after a failed download
// there is nothing to wait for but the user's connection or their Try again.
TEST(DictationWaitHelp, SaysWhatBringsTheSpeechModel)
{
    struct Case {
        Kind kind;
        std::string help;
    };
    const Case cases[] = {
        {Kind::downloading, "Available once required resources finish downloading"},
        {Kind::waitingForNetwork,
         "Dictation needs the speech model, which isn’t on this computer: it downloads when this computer is connected"},
        {Kind::failed, "Dictation needs the speech model, whose download failed: use Try again on the library’s "
                       "download card"},
        {Kind::notStarted, "Dictation needs the speech model, which isn’t on this computer yet: use Try again on the "
                           "library’s download card"},
    };
    for (const Case& c : cases) {
        ModelsState state;
        state.kind = c.kind;
        EXPECT_EQ(dictationWaitHelp(state), c.help) << modelsStateName(c.kind);
    }
}

} // namespace
} // namespace quorva
