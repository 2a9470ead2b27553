#include "app/PipelineGenerationDriver.h"

namespace quorva {

PipelineGenerationDriver::PipelineGenerationDriver(TranscriberFactory makeTranscriber, GenerationOptions options)
    : makeTranscriber_(std::move(makeTranscriber)), options_(std::move(options))
{
}

Guide PipelineGenerationDriver::build(const std::filesystem::path& folder,
                                      const std::optional<SpeechModelLocation>& speech,
                                      const GenerationProgress& progress)
{
    // Without a location the speech model is not ready: the pipeline then
    // notes that narration will follow, and the state waits for the model.
    std::unique_ptr<NarrationTranscriber> transcriber;
    if (speech && makeTranscriber_)
        transcriber = makeTranscriber_(*speech);
    // The merge of a further shot passes no progress: nothing is reported then.
    CallbackProgressRelay relay(progress);
    return buildGuideFromRecording(folder, transcriber.get(), progress ? &relay : nullptr, options_);
}

} // namespace quorva
