#include "generation/ReadableKeys.h"

#include "model/ShownKeys.h"

namespace quorva {

std::string readableKeys(std::string_view keyText)
{
    return spokenShortcut(keyText);
}

} // namespace quorva
