#include "polish/LanguageModelEngine.h"

#include "polish/ReplyCollector.h"

namespace quorva {

GenerationStats generateWithCollector(LanguageModelEngine& engine, const GenerationRequest& request,
                                      ReplyCollector& collector)
{
    return engine.generate(request, [&collector](std::string_view piece) {
        collector.feed(piece);
        return !collector.isComplete();
    });
}

} // namespace quorva
