#pragma once

// The road from a finished recording folder to its saved "guide.json":
// buildGuideFromRecording() below is a plain blocking call, to be run on a
// worker thread, never on the interface thread. It reports progress through
// a GenerationProgressRelay (which must not block) and takes the narration
// from "transcript.json" or from the speech engine behind NarrationTranscriber.

#include "model/Guide.h"
#include "model/IsoDate.h"
#include "model/RecordingManifest.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorva {

// Receives the progress of one generation: a message and a fraction 0...1.
// Called on the generating thread; an implementation hands the values to the
// interface thread (a queued call) and returns at once. Never throws.
class GenerationProgressRelay {
public:
    virtual ~GenerationProgressRelay() = default;
    virtual void report(const std::string& message, double fraction) = 0;
};

// A relay made of a function (tests, small callers).
class CallbackProgressRelay final : public GenerationProgressRelay {
public:
    explicit CallbackProgressRelay(std::function<void(const std::string&, double)> callback)
        : callback_(std::move(callback))
    {
    }
    void report(const std::string& message, double fraction) override
    {
        if (callback_)
            callback_(message, fraction);
    }

private:
    std::function<void(const std::string&, double)> callback_;
};

// The speech engine as generation needs it. The application adapts the
// on-device engine (with the installed model's location) to this.
class NarrationTranscriber {
public:
    virtual ~NarrationTranscriber() = default;

    // Whether the speech model is installed and may be used now.
    virtual bool isModelReady() const = 0;

    // The words of a recording's audio file, with times on the recording's
    // clock (`startOffset`, the seconds from the recording's start to the
    // audio's start, added). Blocks until done, telling `progress` (when
    // given) how much of the audio is done, 0...1, as it goes. Throws a
    // std::exception on any failure, with the sentence the user reads as
    // what().
    virtual std::vector<TranscriptWord> transcribeRecording(const std::filesystem::path& audioFile,
                                                            double startOffset,
                                                            const std::function<void(double done)>& progress) = 0;
};

namespace generation {

inline constexpr std::int64_t kGeneratorVersion = 8;
inline constexpr const char* kGuideFile = "guide.json";
inline constexpr const char* kTranscriptFile = "transcript.json";

// The progress messages, in the order they can come.
inline constexpr const char* kLoadingMessage = "Loading recording…";
inline constexpr const char* kTranscribingMessage = "Transcribing your narration on this computer…";
inline constexpr const char* kFindingMessage = "Finding the steps…";
inline constexpr const char* kWritingMessage = "Writing the steps…";
inline constexpr const char* kHidingMessage = "Hiding passwords and emails…";
inline constexpr const char* kDoneMessage = "Done";

// The notes a guide can carry.
inline constexpr const char* kNoNarrationNote =
    "No narration was recorded, so step text comes from what you clicked and typed.";
inline constexpr const char* kModelNotReadyNote =
    "Quorva is still downloading its required resources. Narration will be added automatically when they’re ready.";
inline constexpr const char* kTranscriptionFailedNote = "Narration couldn't be transcribed: ";
inline constexpr const char* kNoKeyboardNote =
    "Keyboard wasn't recorded (this session gave no access to keyboard input), so typing and shortcuts may be missing.";
inline constexpr const char* kNoStepsNote =
    "No steps were found. Steps come from clicks, typing and shortcuts that change the screen.";

} // namespace generation

// What a caller may set besides the folder; the defaults are the real ones.
struct GenerationOptions {
    // Hide sign-in details; none reads "privacy.hideSignInDetails" (once).
    std::optional<bool> hideSignInDetails;
    // The current time, for the guide's dates and the debug log.
    std::function<Date()> clock;
};

// Turns one finished recording folder into a saved guide and returns it.
//
// - `folder`: the recording folder (with "manifest.json", "fingerprints.bin",
//   "events.json", frames, maybe audio).
// - `speech`: the speech engine, or nullptr when there is none; without one,
//   or when its model is not ready, the guide gets the not-ready note.
// - `progress`: where progress goes, or nullptr to report nothing (the merge
//   of a further shot). The stages that run share the bar, which moves on
//   within them as the narration is heard, the steps are written and the
//   frames are read (see StageProgress.h).
//
// Writes "transcript.json" (after a successful transcription),
// "pipeline-debug.json" and "guide.json" into the folder, each atomically.
// Throws StoreError when the recording cannot be loaded (nothing is written
// then), or the error of encoding or writing "guide.json" (std::system_error,
// EncodingError); an earlier "guide.json" is replaced only by a complete new
// one. Every error's what() is the sentence to show. Blocks; not cancellable
// once started.
Guide buildGuideFromRecording(const std::filesystem::path& folder, NarrationTranscriber* speech,
                              GenerationProgressRelay* progress, const GenerationOptions& options = {});

} // namespace quorva
