#pragma once

// The application's generation driver: the guide pipeline run on the calling
// (worker) thread, with the narration taken from the speech engine the
// application hands in for the installed model.

#include "app/AppServices.h"
#include "generation/GuideGenerator.h"

#include <functional>
#include <memory>

namespace quorva {

class PipelineGenerationDriver final : public GenerationDriver {
public:
    // Makes the transcriber for an installed speech model; empty (or one
    // answering nothing) leaves the narration untranscribed.
    using TranscriberFactory = std::function<std::unique_ptr<NarrationTranscriber>(const SpeechModelLocation&)>;

    explicit PipelineGenerationDriver(TranscriberFactory makeTranscriber, GenerationOptions options = {});

    Guide build(const std::filesystem::path& folder, const std::optional<SpeechModelLocation>& speech,
                const GenerationProgress& progress) override;

private:
    TranscriberFactory makeTranscriber_;
    GenerationOptions options_;
};

} // namespace quorva
