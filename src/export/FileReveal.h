#pragma once

// Shows a finished file in the desktop's file manager: the freedesktop
// FileManager1 ShowItems call over the session bus, else the file's folder
// opened by the desktop. Never through a shell.

#include <filesystem>

namespace quorva {

void revealFile(const std::filesystem::path& file);

} // namespace quorva
