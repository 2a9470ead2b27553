#include "model/FolderStore.h"

#include "model/Logger.h"
#include "model/UnicodeText.h"
#include "model/UserDefaults.h"

#include <algorithm>

namespace quorva {

namespace {

const Logger& folderStoreLog()
{
    static const Logger logger("Folders");
    return logger;
}

// Decodes one stored folder. An icon this version doesn't know (a later
// version's) costs only the icon: the folder gets the standard one and
// `storedIcon` keeps the stored value.
GuideFolder decodeFolder(const Json& json, const std::string& path, std::optional<Json>& storedIcon)
{
    storedIcon.reset();
    if (json.is_object() && json.contains("icon") && json["icon"].is_string()
        && !enumFromString<FolderIcon>(json["icon"].get<std::string>())) {
        Json known = json;
        known["icon"] = std::string(toString(FolderIcon::folder));
        GuideFolder folder = JsonCoder<GuideFolder>::decode(known, path);
        storedIcon = json["icon"];
        return folder;
    }
    return JsonCoder<GuideFolder>::decode(json, path);
}

} // namespace

FolderStore::FolderStore(UserDefaults& defaults, QObject* parent) : QObject(parent), defaults_(defaults)
{
    load();
}

void FolderStore::load()
{
    const auto stored = defaults_.object(settingsKey);
    if (!stored)
        return;
    // Keeps an unreadable value, as it is stored, where the next save cannot overwrite it.
    const auto setAside = [&](const std::string& reason) {
        std::string key = unreadableKey;
        for (int n = 2; defaults_.contains(key); ++n)
            key = std::string(unreadableKey).append("-").append(std::to_string(n));
        defaults_.setObject(key, *stored);
        defaults_.remove(settingsKey);
        setAsideKey_ = key;
        folderStoreLog().error("The saved library folders could not be read ({}); kept under {}", reason, key);
    };
    const auto bytes = defaults_.data(settingsKey);
    if (!bytes) {
        setAside("not stored as encoded text");
        return;
    }

    Json saved;
    try {
        saved = parseJsonText(*bytes);
        if (!saved.is_object() || !saved.contains("folders") || !saved["folders"].is_array())
            throw std::runtime_error("no folder list");
    } catch (const std::exception& error) {
        setAside(error.what());
        return;
    }

    // One bad entry hides that entry only: it is kept as stored, with the
    // guides filed in it, and written back on every save.
    std::set<Uuid> known;
    std::set<std::string> hidden;
    const Json& list = saved["folders"];
    for (std::size_t i = 0; i < list.size(); ++i) {
        try {
            std::optional<Json> storedIcon;
            GuideFolder folder = decodeFolder(list[i], indexPath("folders", i), storedIcon);
            if (known.insert(folder.id).second) {
                if (storedIcon) {
                    folderStoreLog().info("Library folder {} has an icon unknown here ({}); shown with the standard icon",
                               folder.id.toString(), storedIcon->dump());
                    unknownIcons_.emplace(folder.id, std::move(*storedIcon));
                }
                folders_.push_back(std::move(folder));
            }
        } catch (const DecodingError& error) {
            folderStoreLog().error("Kept an unreadable library folder as stored: {}", error.what());
            unreadableFolders_.push_back(list[i]);
            if (list[i].is_object() && list[i].contains("id") && list[i]["id"].is_string())
                hidden.insert(list[i]["id"].get<std::string>());
        }
    }

    if (saved.contains("assignments") && saved["assignments"].is_object()) {
        for (const auto& [guide, folder] : saved["assignments"].items()) {
            auto guideID = Uuid::fromString(guide);
            auto folderID = folder.is_string() ? Uuid::fromString(folder.get<std::string>()) : std::nullopt;
            if (guideID && folderID && known.contains(*folderID))
                assignments_.emplace(*guideID, *folderID);
            else if (guideID && folder.is_string() && hidden.contains(folder.get<std::string>()))
                unreadableAssignments_.emplace(*guideID, folder.get<std::string>());
        }
    }
}

void FolderStore::save()
{
    Json saved = Json::object();
    saved["folders"] = Json::array();
    for (const auto& folder : folders_) {
        Json entry = JsonCoder<GuideFolder>::encode(folder);
        if (const auto it = unknownIcons_.find(folder.id); it != unknownIcons_.end() && folder.icon == FolderIcon::folder)
            entry["icon"] = it->second;
        saved["folders"].push_back(std::move(entry));
    }
    for (const auto& raw : unreadableFolders_)
        saved["folders"].push_back(raw);
    Json map = Json::object();
    for (const auto& [guide, folder] : unreadableAssignments_)
        if (!assignments_.contains(guide))
            map[guide.toString()] = folder;
    for (const auto& [guide, folder] : assignments_)
        map[guide.toString()] = folder.toString();
    saved["assignments"] = std::move(map);
    defaults_.setData(settingsKey, writeJsonText(saved, false));
}

void FolderStore::setFolders(std::vector<GuideFolder> folders)
{
    if (folders == folders_)
        return;
    folders_ = std::move(folders);
    emit foldersChanged();
}

void FolderStore::setAssignments(std::map<Uuid, Uuid> assignments)
{
    if (assignments == assignments_)
        return;
    assignments_ = std::move(assignments);
    emit assignmentsChanged();
}

std::optional<Uuid> FolderStore::folderID(const Uuid& guideID) const
{
    auto it = assignments_.find(guideID);
    if (it == assignments_.end())
        return std::nullopt;
    return it->second;
}

std::optional<GuideFolder> FolderStore::folder(const Uuid& folderID) const
{
    for (const auto& f : folders_)
        if (f.id == folderID)
            return f;
    return std::nullopt;
}

GuideFolder FolderStore::createFolder(const std::string& name, FolderIcon icon)
{
    GuideFolder folder{Uuid::random(), text::trimmed(name), icon};
    auto folders = folders_;
    folders.push_back(folder);
    setFolders(std::move(folders));
    save();
    return folder;
}

void FolderStore::updateFolder(const Uuid& folderID, const std::string& name, FolderIcon icon)
{
    auto folders = folders_;
    auto it = std::find_if(folders.begin(), folders.end(), [&](const GuideFolder& f) { return f.id == folderID; });
    if (it == folders.end())
        return;
    it->name = text::trimmed(name);
    it->icon = icon;
    // The standard icon is what a folder with an unknown icon shows: only
    // another choice replaces the stored one.
    if (icon != FolderIcon::folder)
        unknownIcons_.erase(folderID);
    setFolders(std::move(folders));
    save();
}

void FolderStore::deleteFolder(const Uuid& folderID)
{
    auto folders = folders_;
    std::erase_if(folders, [&](const GuideFolder& f) { return f.id == folderID; });
    unknownIcons_.erase(folderID);
    setFolders(std::move(folders));
    auto assignments = assignments_;
    std::erase_if(assignments, [&](const auto& entry) { return entry.second == folderID; });
    setAssignments(std::move(assignments));
    save();
}

void FolderStore::pruneFolderAssignments(const std::set<Uuid>& guideIDs)
{
    auto assignments = assignments_;
    std::size_t removed = 0;
    for (const auto& id : guideIDs) {
        removed += assignments.erase(id);
        removed += unreadableAssignments_.erase(id);
    }
    if (removed == 0)
        return;
    setAssignments(std::move(assignments));
    save();
}

void FolderStore::assign(const std::vector<Uuid>& guideIDs, const std::optional<Uuid>& folderID)
{
    auto assignments = assignments_;
    for (const auto& id : guideIDs) {
        if (folderID)
            assignments[id] = *folderID;
        else
            assignments.erase(id);
    }
    setAssignments(std::move(assignments));
    save();
}

} // namespace quorva
