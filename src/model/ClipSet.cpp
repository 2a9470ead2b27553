#include "model/ClipSet.h"

#include "model/UnicodeText.h"

namespace quorva {

std::string ClipSet::plainText() const
{
    std::string joined;
    for (const auto& piece : pieces)
        if (const auto* t = piece.asText())
            joined += t->text;
    std::string out = text::trimmed(joined);
    out.push_back('\n');
    return out;
}

} // namespace quorva
