#pragma once

// Shows a finished file in the desktop's file manager through the freedesktop
// FileManager1 ShowItems call over the session bus. Never through a shell and
// never by opening the folder with the desktop's default handler (which, with
// no file manager installed, can be a web browser over the user's work).

#include <filesystem>
#include <functional>
#include <string>

namespace quorva {

// `notRevealed` runs on the calling thread's event loop when no file manager
// answered (no session bus, no FileManager1, an error or no answer in 5 s).
void revealFile(const std::filesystem::path& file, std::function<void()> notRevealed = {});

// The finished message that gives the file's path instead.
std::string notRevealedTitle();
std::string notRevealedMessage(const std::filesystem::path& file);

} // namespace quorva
