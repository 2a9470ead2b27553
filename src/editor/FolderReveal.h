#pragma once

// Shows a folder or file selected in the desktop's file manager (the
// freedesktop FileManager1 call, never waited for). When no file manager
// answers, a message gives its path: nothing else is opened in its place.

#include <filesystem>
#include <functional>
#include <string>

class QWidget;

namespace quorva {

struct FolderReveal {
    // Asks the file manager to show the item; calls `notRevealed` later, on
    // this thread's event loop, when none answered.
    std::function<void(const std::filesystem::path&, std::function<void()> notRevealed)> showItems;

    // The desktop's: FileManager1 over the session bus.
    static FolderReveal desktop();
    // Asks showItems; when no file manager answers, a window-modal message
    // over `parent` (while it still exists) gives the item's path.
    void reveal(const std::filesystem::path& item, QWidget* parent) const;
};

// The message given when no file manager answered.
std::string notShownTitle();
std::string notShownMessage(const std::filesystem::path& item);

} // namespace quorva
