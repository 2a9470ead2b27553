#include "export/FileReveal.h"

#include "platform/FileManagerReveal.h"

namespace quorva {

void revealFile(const std::filesystem::path& file, std::function<void()> notRevealed)
{
    revealInFileManager(file, std::move(notRevealed));
}

std::string notRevealedTitle()
{
    return "Export finished";
}

std::string notRevealedMessage(const std::filesystem::path& file)
{
    return "Saved to " + file.string() + "\n\nNo file manager answered, so its folder wasn’t opened.";
}

} // namespace quorva
