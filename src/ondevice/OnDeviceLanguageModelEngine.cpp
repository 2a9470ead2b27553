#include "ondevice/OnDeviceLanguageModelEngine.h"

namespace quorva {

OnDeviceLanguageModelEngine::OnDeviceLanguageModelEngine(std::shared_ptr<LanguageEngine> engine)
    : engine_(std::move(engine))
{
}

GenerationStats OnDeviceLanguageModelEngine::generate(const GenerationRequest& request, const ChunkHandler& onChunk)
{
    LanguageEngine& engine = engine_ ? *engine_ : LanguageEngine::shared();
    std::vector<LanguageEngine::Example> examples;
    for (const auto& pair : request.examples)
        examples.emplace_back(pair.user, pair.assistant);
    return engine.generate(request.modelFolder, request.instructions, examples, request.prompt,
                           request.maxTokens, [&onChunk](const std::string& piece) { return onChunk(piece); });
}

} // namespace quorva
