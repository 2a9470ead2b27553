#pragma once

// Shows a file or folder selected in the desktop's file manager through the
// freedesktop FileManager1 ShowItems call over the session bus, without
// waiting for the answer. Never through a shell and never by opening the
// folder with the desktop's default handler (which, with no file manager
// installed, can be a web browser over the user's work).

#include <filesystem>
#include <functional>

namespace quorva {

// `notRevealed` runs on the calling thread's event loop when no file manager
// answered (no session bus, no FileManager1, an error or no answer in 5 s).
void revealInFileManager(const std::filesystem::path& item, std::function<void()> notRevealed = {});

} // namespace quorva
