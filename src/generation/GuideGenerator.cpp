#include "generation/GuideGenerator.h"

#include "generation/ActionCleanup.h"
#include "generation/ActionCleanupPasses.h"
#include "generation/FrameContent.h"
#include "generation/GuideTitle.h"
#include "generation/HiddenTyping.h"
#include "generation/HoverActions.h"
#include "generation/PipelineDebugLog.h"
#include "generation/RecordingData.h"
#include "generation/RecordingScreenText.h"
#include "generation/SensitiveMasking.h"
#include "generation/StageProgress.h"
#include "generation/StepBuilding.h"
#include "generation/StepDetection.h"
#include "generation/VisibleChange.h"
#include "model/AtomicFile.h"
#include "model/Logger.h"
#include "model/PrivateField.h"
#include "model/SharedJsonCoders.h"
#include "model/StoreError.h"

#include <set>

namespace quorva {

namespace {

constexpr double kScrollJoinGap = 8.0;

// The cached transcript, or nothing when there is none or it cannot be used.
std::optional<std::vector<TranscriptWord>> cachedTranscript(const std::filesystem::path& file)
{
    std::error_code error;
    if (!std::filesystem::exists(file, error))
        return std::nullopt;
    try {
        return sharedJSONDecoder().read<std::vector<TranscriptWord>>(file);
    } catch (const std::exception& failure) {
        Logger("Generation").info("transcript.json is not used: {}", failure.what());
        return std::nullopt;
    }
}

} // namespace

Guide buildGuideFromRecording(const std::filesystem::path& folder, NarrationTranscriber* speech,
                              GenerationProgressRelay* relay, const GenerationOptions& options)
{
    using generation::Stage;
    generation::StageProgress progress(relay);
    const auto clock = options.clock ? options.clock : [] { return now(); };
    // Read once, before the bar is laid out: without hiding, the other
    // stages share its part of the bar.
    const bool hide = options.hideSignInDetails.value_or(hideSignInDetails());
    if (!hide)
        progress.leaveOut(Stage::hiding);

    progress.begin(Stage::loading);
    const RecordingData recording = loadRecordingData(folder);
    const RecordingManifest& manifest = recording.manifest;

    std::vector<TranscriptWord> words;
    std::vector<std::string> notes;
    const std::filesystem::path transcriptFile = folder / generation::kTranscriptFile;
    std::optional<std::vector<TranscriptWord>> cached = cachedTranscript(transcriptFile);
    const bool transcribes = !cached && manifest.audioFile && speech && speech->isModelReady();
    if (!transcribes)
        progress.leaveOut(Stage::transcribing);
    if (cached) {
        words = std::move(*cached);
    } else if (!manifest.audioFile) {
        notes.emplace_back(generation::kNoNarrationNote);
    } else if (!transcribes) {
        notes.emplace_back(generation::kModelNotReadyNote);
    } else {
        progress.begin(Stage::transcribing);
        try {
            const auto audio = recording.audioPath();
            if (!audio)
                throw StoreError::corrupt(*manifest.audioFile);
            // The bar moves as the audio is heard.
            words = speech->transcribeRecording(*audio, manifest.audioStartOffset,
                                                [&progress](double done) { progress.advance(done); });
            try {
                sharedJSONEncoder().write(words, transcriptFile);
            } catch (const std::exception& error) {
                Logger("Generation").error("transcript.json not written: {}", error.what());
            }
        } catch (const std::exception& error) {
            words.clear();
            notes.push_back(std::string(generation::kTranscriptionFailedNote) + error.what());
        }
    }
    if (!manifest.capabilities.keyboard)
        notes.emplace_back(generation::kNoKeyboardNote);

    progress.begin(Stage::finding);
    PipelineDebugLog log;
    log.logInputs(recording.events);
    std::vector<UserAction> actions =
        cleanUpActions(recording.events, ActionCleanupSettings::standard(), &log, manifest.duration);
    for (auto& hover : addHoverActions(recording.events, actions, words, HoverSettings::standard()))
        actions.push_back(std::move(hover));
    sortActions(actions);
    actions = mergeScrolls(actions, kScrollJoinGap, &log);
    // Pictures and text read off them are shared by the stages below:
    // detection looks at pictures where fingerprints are too coarse, step
    // building reads names off them, masking reads whole frames.
    // What was read of the screens while recording is taken as it is.
    FrameContent frames(recording, FrameContent::kDefaultPictureBudget, RecordingScreenText::take(folder));
    const FrameLook look = [&frames](std::int64_t first, std::int64_t second) -> std::optional<NormalizedRect> {
        const auto before = frames.picture(first);
        const auto after = frames.picture(second);
        if (!before || !after)
            return std::nullopt;
        if (auto change = visibleChange(*before, *after))
            return change->bounds;
        return std::nullopt;
    };
    const StepDetectionResult detection = detectSteps(actions, recording.events, recording.fingerprints,
                                                      recording.timeline, StepDetectionSettings::standard(), look);
    const std::vector<DetectedStep>& detected = detection.steps;

    std::set<std::size_t> stepPositions;
    for (std::size_t i = 0; i < actions.size(); ++i)
        if (!detection.dropReasons.contains(i))
            stepPositions.insert(i);
    log.logActions(actions, stepPositions, detection.dropReasons);

    progress.begin(Stage::writing);
    // The frames masking will read (each step shows its shot frame) are read
    // on the recognition pool while the steps are built.
    std::vector<std::int64_t> shown;
    if (hide)
        for (const auto& step : detected)
            if (step.shotFrame >= 0 && step.shotFrame < static_cast<std::int64_t>(manifest.frames.size()))
                shown.push_back(step.shotFrame);
    frames.readWholeFrames(shown);
    // The bar moves step by step.
    std::vector<Step> steps = buildSteps(detected, recording, words, &log, hide, &frames,
                                         [&progress](std::size_t built, std::size_t of) {
                                             progress.advance(double(built) / double(of));
                                         });

    if (hide) {
        progress.begin(Stage::hiding);
        // The bar moves as the frames are read.
        frames.waitForWholeFrames(framesToScan(steps, recording), [&](std::size_t ready, std::size_t of) {
            progress.advance(double(ready) / double(of));
        });
        maskSensitiveFields(steps, detected, recording, false, hide, frames);
        Logger("Generation").info("Frames read for hiding sign-in details: {} while recording, {} now ({} whole)",
                                  frames.textsFromRecording(), frames.wholeFrameReads(), frames.wholeReads());
    }
    // Where each step's typed text shows on its picture, so that a hidden
    // area over it (placed above, or by the user later) keeps it out of the
    // step's texts.
    noteTypedBoxes(steps, frames);
    unquoteHiddenTyping(steps);
    if (steps.empty())
        notes.emplace_back(generation::kNoStepsNote);

    const std::string title = guideTitle(steps, manifest.createdAt);
    std::vector<std::string> typed;
    for (const auto& step : steps)
        if (step.facts && step.facts->typed)
            typed.push_back(*step.facts->typed);
    const std::optional<double> firstStart = detected.empty() ? std::nullopt : std::optional(detected.front().start);
    const std::optional<std::string> hint = goalHint(words, firstStart, typed);
    log.setGoal(hint);

    for (std::size_t i = 0; i < steps.size(); ++i) {
        PipelineDebugLog::StepEntry entry;
        entry.number = static_cast<std::int64_t>(i) + 1;
        entry.kind = std::string(toString(steps[i].kind));
        entry.title = steps[i].title;
        if (i < detected.size()) {
            entry.start = detected[i].start;
            entry.end = detected[i].end;
        }
        entry.narration = steps[i].narration.value_or("");
        entry.reviewReason = steps[i].reviewReason;
        log.appendStep(std::move(entry));
    }
    const Date created = wholeSeconds(clock());
    log.write(folder, generation::kGeneratorVersion, created);

    Guide guide;
    guide.id = Uuid::random();
    guide.recordingID = manifest.id;
    guide.title = title;
    guide.createdAt = created;
    guide.updatedAt = created;
    guide.steps = std::move(steps);
    guide.notes = std::move(notes);
    guide.finalFrameIndex = detection.finalFrame;
    guide.generatorVersion = generation::kGeneratorVersion;
    guide.templateTitle = title;
    guide.goalHint = hint;

    // A guide that can't be read (damaged, or from a later version) holds
    // the user's title and edits: it is kept under a name of its own first,
    // never over an earlier copy.
    const auto existing = folder / generation::kGuideFile;
    if (std::error_code ec; std::filesystem::is_regular_file(std::filesystem::symlink_status(existing, ec))) {
        bool readable = false;
        try {
            sharedJSONDecoder().read<Guide>(existing);
            readable = true;
        } catch (const std::exception&) {
        }
        if (!readable) {
            const auto copy = setAsideWithoutOverwriting(existing, ".corrupt");
            if (!copy)
                throw StoreError::corrupt(generation::kGuideFile);
            Logger("Generation").error("The unreadable guide of {} was kept as {}", folder.string(), copy->string());
        }
    }
    sharedJSONEncoder().write(guide, folder / generation::kGuideFile);
    progress.finish();
    return guide;
}

} // namespace quorva
