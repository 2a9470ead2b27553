#pragma once

#include "model/GuideFolder.h"

#include <QObject>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quorva {

class UserDefaults;

// The library's user folders and which guide lies in which folder, saved
// together under "guides.folders". Lives on the main thread.
class FolderStore : public QObject {
    Q_OBJECT
public:
    static constexpr const char* settingsKey = "guides.folders"; // settings::guidesFolders
    // Where a stored value that could not be read at all (damaged text, or a
    // value of another form than the encoded text saved here) is kept, so that the
    // next save does not destroy it ("-2", "-3"... after it for later ones:
    // an earlier copy is never overwritten).
    static constexpr const char* unreadableKey = "guides.folders.unreadable";

    explicit FolderStore(UserDefaults& defaults, QObject* parent = nullptr);

    const std::vector<GuideFolder>& folders() const { return folders_; }
    const std::map<Uuid, Uuid>& assignments() const { return assignments_; }

    // Memory only; call save() afterwards. An equal value notifies nobody.
    void setFolders(std::vector<GuideFolder> folders);
    void setAssignments(std::map<Uuid, Uuid> assignments);

    std::optional<Uuid> folderID(const Uuid& guideID) const;
    std::optional<GuideFolder> folder(const Uuid& folderID) const;

    GuideFolder createFolder(const std::string& name, FolderIcon icon);
    void updateFolder(const Uuid& folderID, const std::string& name, FolderIcon icon);
    void deleteFolder(const Uuid& folderID);
    void pruneFolderAssignments(const std::set<Uuid>& guideIDs);
    // Files the guides into the folder, or unfiles them when `folderID` is empty; saves once.
    void assign(const std::vector<Uuid>& guideIDs, const std::optional<Uuid>& folderID);

    void save();

    // What could not be read at start, for the user's notice: the settings
    // key a wholly unreadable value was set aside under, and how many
    // folders are hidden because they could not be read (they and the
    // guides filed in them are kept as stored and written back on every save).
    // A folder whose only fault is an icon this version doesn't know (one of
    // a later version) is not hidden: it shows the standard folder icon.
    const std::optional<std::string>& setAsideKey() const { return setAsideKey_; }
    std::size_t unreadableFolderCount() const { return unreadableFolders_.size(); }
    const std::vector<Json>& unreadableFolders() const { return unreadableFolders_; }

signals:
    void foldersChanged();
    void assignmentsChanged();

private:
    void load();

    UserDefaults& defaults_;
    std::vector<GuideFolder> folders_;
    std::map<Uuid, Uuid> assignments_;
    // Folders that could not be read (an icon of a later version, say), as
    // stored, and the guides filed in them.
    std::vector<Json> unreadableFolders_;
    std::map<Uuid, std::string> unreadableAssignments_;
    // The stored icon text of folders shown with the standard icon because
    // their own is unknown here; written back until another icon is chosen.
    std::map<Uuid, Json> unknownIcons_;
    std::optional<std::string> setAsideKey_;
};

} // namespace quorva
