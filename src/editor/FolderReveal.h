#pragma once

// Shows a folder selected in the desktop's file manager: the freedesktop
// FileManager1 ShowItems call over D-Bus, or, when no file manager answers,
// the folder opened with the desktop's default handler. No shell is involved.

#include <filesystem>
#include <functional>

namespace quorva {

struct FolderReveal {
    // Returns whether the file manager took the request.
    std::function<bool(const std::filesystem::path&)> showItems;
    std::function<void(const std::filesystem::path&)> openFolder;

    // The desktop's: D-Bus and the default URL handler.
    static FolderReveal desktop();
    // Asks showItems, else opens the folder.
    void reveal(const std::filesystem::path& folder) const;
};

} // namespace quorva
