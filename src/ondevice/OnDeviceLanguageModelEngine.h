#pragma once

#include "ondevice/LanguageEngine.h"
#include "polish/LanguageModelEngine.h"

#include <memory>

namespace quorva {

// The step polisher's language engine, served by the on-device engine.
class OnDeviceLanguageModelEngine final : public LanguageModelEngine {
public:
    // The process-wide engine unless another is given (tests).
    explicit OnDeviceLanguageModelEngine(std::shared_ptr<LanguageEngine> engine = nullptr);

    GenerationStats generate(const GenerationRequest& request, const ChunkHandler& onChunk) override;

private:
    std::shared_ptr<LanguageEngine> engine_;
};

} // namespace quorva
