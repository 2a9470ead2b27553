// Guide generation over the on-device speech engine.

#include "app/PipelineGenerationDriver.h"
#include "app/wiring/LinuxServices.h"

#include "ondevice/SpeechEngine.h"

#include <system_error>

namespace quorva {

namespace {

// The shared speech engine with the installed model's location, as the
// pipeline asks for narration.
class SpeechEngineTranscriber final : public NarrationTranscriber {
public:
    explicit SpeechEngineTranscriber(SpeechModelLocation location) : location_(std::move(location)) {}

    bool isModelReady() const override
    {
        // The location was read when the model was ready; a folder removed
        // since (a reset of the models) makes it not ready again.
        std::error_code error;
        return std::filesystem::is_directory(location_.modelFolder, error);
    }

    std::vector<TranscriptWord> transcribeRecording(const std::filesystem::path& audioFile, double startOffset,
                                                    const std::function<void(double)>& progress) override
    {
        return SpeechEngine::shared().transcribeRecording(audioFile, location_, startOffset, progress);
    }

private:
    SpeechModelLocation location_;
};

} // namespace

std::unique_ptr<GenerationDriver> makeOnDeviceGeneration()
{
    return std::make_unique<PipelineGenerationDriver>(
        [](const SpeechModelLocation& location) -> std::unique_ptr<NarrationTranscriber> {
            return std::make_unique<SpeechEngineTranscriber>(location);
        });
}

} // namespace quorva
