#pragma once

// The commands of one guide: the row's context menu and its "More actions"
// menu show the same entries.

#include "look/AppTypes.h"
#include "model/GuideFolder.h"
#include "model/SessionStore.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QMenu;

namespace quorva {

class HomeModel;
class LibraryHost;

struct GuideMenuEntry {
    enum class Kind { open, rename, share, separator, moveTo, folder, noFolders, removeFromFolder, remove };
    Kind kind;
    std::string text;
    bool enabled = true;
    std::optional<Uuid> folderID; // folder entries
    int depth = 0;                // 1: inside "Move to"
};

// The entries in menu order, with the "Move to" submenu's entries at depth 1.
std::vector<GuideMenuEntry> guideMenuEntries(GuideStatus status, const std::vector<GuideFolder>& folders,
                                             const std::optional<Uuid>& currentFolder);

// Fills a menu for the row's guide; `after` runs after each command.
void populateGuideMenu(QMenu& menu, HomeModel& model, LibraryHost& host, const SessionSummary& session,
                       std::function<void()> after);

} // namespace quorva
