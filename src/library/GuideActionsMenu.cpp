#include "library/GuideActionsMenu.h"

#include "library/HomeModel.h"
#include "library/LibraryLook.h"
#include "model/FolderStore.h"

#include <QMenu>

namespace quorva {

std::vector<GuideMenuEntry> guideMenuEntries(GuideStatus status, const std::vector<GuideFolder>& folders,
                                             const std::optional<Uuid>& currentFolder)
{
    using K = GuideMenuEntry::Kind;
    const auto e = [](K kind, std::string text, bool enabled = true, std::optional<Uuid> folder = std::nullopt, int depth = 0) {
        return GuideMenuEntry{kind, std::move(text), enabled, folder, depth};
    };
    const bool completed = status == GuideStatus::completed;
    std::vector<GuideMenuEntry> entries{
        e(K::open, "Open Editor", status != GuideStatus::generating),
        e(K::rename, "Rename\u2026", completed),
        e(K::share, "Share\u2026", completed),
        e(K::separator, ""),
        e(K::moveTo, "Move to"),
    };
    for (const auto& folder : folders)
        entries.push_back({K::folder, folder.name, currentFolder != folder.id, folder.id, 1});
    if (folders.empty())
        entries.push_back({K::noFolders, "No folders yet", false, std::nullopt, 1});
    if (currentFolder) {
        entries.push_back({K::separator, "", true, std::nullopt, 1});
        entries.push_back({K::removeFromFolder, "Remove from Folder", true, std::nullopt, 1});
    }
    entries.push_back(e(K::separator, ""));
    entries.push_back(e(K::remove, "Delete\u2026"));
    return entries;
}

void populateGuideMenu(QMenu& menu, HomeModel& model, LibraryHost& host, const SessionSummary& session,
                       std::function<void()> after)
{
    using K = GuideMenuEntry::Kind;
    FolderStore& folders = host.folders();
    const Uuid id = session.id;
    const auto entries = guideMenuEntries(host.guideStatus(id), folders.folders(), folders.folderID(id));
    QMenu* sub = nullptr;
    for (const auto& entry : entries) {
        QMenu& target = entry.depth == 1 && sub ? *sub : menu;
        const QString text = QString::fromStdString(entry.text);
        QAction* action = nullptr;
        switch (entry.kind) {
        case K::separator: target.addSeparator(); continue;
        case K::moveTo: sub = menu.addMenu(text); sub->setObjectName("moveToMenu"); continue;
        case K::noFolders: action = target.addAction(text); break;
        case K::open: action = target.addAction(text, [&model, id, after] { model.open(id); after(); }); break;
        case K::rename: action = target.addAction(text, [&model, id, after] { model.beginRename(id); after(); }); break;
        case K::share: action = target.addAction(text, [&host, id, after] { host.shareGuide(id); after(); }); break;
        case K::folder: {
            const auto folder = entry.folderID;
            const auto icon = folders.folder(*folder) ? folders.folder(*folder)->icon : FolderIcon::folder;
            action = target.addAction(library::symbol(QString::fromUtf8(symbolName(icon).data(), int(symbolName(icon).size()))),
                                      text, [&model, id, folder, after] { model.move(id, folder); after(); });
            break;
        }
        case K::removeFromFolder:
            action = target.addAction(text, [&model, id, after] { model.move(id, std::nullopt); after(); });
            break;
        case K::remove: action = target.addAction(text, [&model, id, after] { model.beginDelete(id); after(); }); break;
        }
        action->setEnabled(entry.enabled);
    }
}

} // namespace quorva
