#include "library/HomeModel.h"

#include "model/FolderStore.h"
#include "model/UnicodeText.h"

#include <algorithm>

namespace quorva {

std::string displayTitle(const SessionSummary& session)
{
    if (session.guideTitle)
        return *session.guideTitle;
    return session.recovered ? "Recovered recording" : "Untitled recording";
}

bool containsIgnoringCase(const std::string& text, const std::string& query)
{
    return text::lowercased(text).find(text::lowercased(query)) != std::string::npos;
}

void HomeModel::reset()
{
    filter_ = FolderFilter::all();
    search_.clear();
    newestFirst_ = true;
    anchor_.reset();
    renaming_.reset();
    renameText_.clear();
    pendingDelete_.clear();
    settingsPage_.reset();
}

std::string HomeModel::trimmedSearch() const
{
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    std::size_t begin = 0, end = search_.size();
    while (begin < end && isBlank(search_[begin]))
        ++begin;
    while (end > begin && isBlank(search_[end - 1]))
        --end;
    return search_.substr(begin, end - begin);
}

std::vector<SessionSummary> HomeModel::visibleSessions() const
{
    const FolderStore& folders = host_.folders();
    const std::string query = trimmedSearch();
    std::vector<SessionSummary> shown;
    for (const auto& session : host_.sessions()) {
        if (filter_.folderID && folders.folderID(session.id) != filter_.folderID)
            continue;
        if (!query.empty() && !containsIgnoringCase(displayTitle(session), query) &&
            !(session.appName && containsIgnoringCase(*session.appName, query)))
            continue;
        shown.push_back(session);
    }
    std::stable_sort(shown.begin(), shown.end(), [this](const SessionSummary& a, const SessionSummary& b) {
        return newestFirst_ ? a.createdAt > b.createdAt : a.createdAt < b.createdAt;
    });
    return shown;
}

std::string HomeModel::collectionTitle() const
{
    if (filter_.folderID)
        if (auto folder = host_.folders().folder(*filter_.folderID))
            return folder->name;
    return "Collections";
}

std::string HomeModel::guideCountText() const
{
    const std::size_t n = visibleSessions().size();
    return std::to_string(n) + (n == 1 ? " guide" : " guides");
}

std::string HomeModel::selectionText() const
{
    const auto shown = visibleSessions();
    const auto& checked = host_.checkedIDs();
    const auto n = std::count_if(shown.begin(), shown.end(), [&](const SessionSummary& s) { return checked.count(s.id) > 0; });
    if (n == 0)
        return std::to_string(shown.size()) + (shown.size() == 1 ? " guide" : " guides");
    return std::to_string(n) + " of " + std::to_string(shown.size()) + " selected";
}

std::set<Uuid> HomeModel::actionTargets(const Uuid& id) const
{
    const auto& checked = host_.checkedIDs();
    if (checked.count(id))
        return checked;
    return {id};
}

const SessionSummary* HomeModel::find(const Uuid& id) const
{
    for (const auto& session : host_.sessions())
        if (session.id == id)
            return &session;
    return nullptr;
}

void HomeModel::click(const Uuid& id, Modifiers modifiers)
{
    if (modifiers.ctrl) {
        std::set<Uuid> checked = host_.checkedIDs();
        if (!checked.erase(id))
            checked.insert(id);
        host_.setCheckedIDs(std::move(checked));
        anchor_ = id;
        return;
    }
    if (modifiers.shift && anchor_) {
        const auto shown = visibleSessions();
        const auto at = [&](const Uuid& wanted) {
            return std::find_if(shown.begin(), shown.end(), [&](const SessionSummary& s) { return s.id == wanted; });
        };
        const auto from = at(*anchor_), to = at(id);
        if (from != shown.end() && to != shown.end()) {
            const auto [low, high] = std::minmax(from, to);
            std::set<Uuid> range;
            for (auto it = low; it <= high; ++it)
                range.insert(it->id);
            host_.setCheckedIDs(std::move(range));
            return;
        }
    }
    host_.setCheckedIDs({id});
    anchor_ = id;
    open(id);
}

bool HomeModel::open(const Uuid& id)
{
    // A guide whose steps are still being written has nothing to edit yet,
    // and the writing would overwrite what the editor saved.
    if (!find(id) || host_.guideStatus(id) == GuideStatus::generating)
        return false;
    host_.openGuide(id);
    return true;
}

void HomeModel::beginRename(const Uuid& id)
{
    const SessionSummary* session = find(id);
    if (!session)
        return;
    renameText_ = session->guideTitle.value_or("");
    renaming_ = *session;
}

void HomeModel::beginDelete(const Uuid& id)
{
    pendingDelete_ = actionTargets(id);
}

void HomeModel::move(const Uuid& id, const std::optional<Uuid>& folderID)
{
    const auto targets = actionTargets(id);
    host_.folders().assign(std::vector<Uuid>(targets.begin(), targets.end()), folderID);
}

void HomeModel::exportGuides(const Uuid& id)
{
    const auto targets = actionTargets(id);
    std::vector<Uuid> ids;
    for (const auto& session : visibleSessions())
        if (targets.count(session.id) && host_.guideStatus(session.id) == GuideStatus::completed)
            ids.push_back(session.id);
    if (!ids.empty())
        host_.requestExport(ids);
}

bool HomeModel::key(Key key)
{
    const auto& checked = host_.checkedIDs();
    switch (key) {
    case Key::deleteKey: {
        std::set<Uuid> ids;
        for (const auto& session : visibleSessions())
            if (checked.count(session.id))
                ids.insert(session.id);
        if (ids.empty())
            return false;
        pendingDelete_ = std::move(ids);
        return true;
    }
    case Key::returnKey: {
        std::vector<Uuid> ids;
        for (const auto& session : visibleSessions())
            if (checked.count(session.id))
                ids.push_back(session.id);
        if (ids.size() != 1)
            return false;
        open(ids.front());
        return true;
    }
    case Key::escape:
        if (checked.empty())
            return false;
        host_.setCheckedIDs({});
        return true;
    }
    return false;
}

void HomeModel::commitRename()
{
    if (renaming_)
        host_.renameGuide(renaming_->id, renameText_);
    renaming_.reset();
}

void HomeModel::cancelRename()
{
    renaming_.reset();
}

DeleteConfirmation deleteConfirmationTexts(std::size_t count, std::size_t pins, const std::vector<std::string>& places)
{
    DeleteConfirmation texts;
    const std::string base = count == 1 ? "The recording and its guide are moved to the Trash."
                                        : "The recordings and their guides are moved to the Trash.";
    if (pins == 0) {
        texts.title = count == 1 ? "Delete this guide?" : "Delete " + std::to_string(count) + " guides?";
        texts.button = "Move to Trash";
        texts.message = base;
        return texts;
    }
    texts.title = count == 1 ? "This guide is pinned. Delete it anyway?"
                             : "Some of these guides are pinned. Delete them anyway?";
    texts.button = "Delete Guide and Pins";
    std::string list;
    for (std::size_t i = 0; i < places.size() && i < 3; ++i)
        list += (i ? ", " : "") + places[i];
    if (places.size() > 3)
        list += " and " + std::to_string(places.size() - 3) + " more";
    // The count names places, so it counts the distinct places listed (two
    // pins on one site are one place).
    const std::size_t placeCount = places.empty() ? pins : places.size();
    const std::string countText = placeCount == 1 ? "1 place" : std::to_string(placeCount) + " places";
    texts.message = "It\u2019s pinned in " + countText + " (" + list + "), so you might be using it there. " +
                    "Deleting it also removes those pins. " + base;
    return texts;
}

std::optional<DeleteConfirmation> HomeModel::deleteConfirmation() const
{
    if (pendingDelete_.empty())
        return std::nullopt;
    return deleteConfirmationTexts(pendingDelete_.size(), host_.pinCount(pendingDelete_),
                                   host_.pinnedPlaces(pendingDelete_));
}

void HomeModel::confirmDelete()
{
    const auto ids = std::move(pendingDelete_);
    pendingDelete_.clear();
    if (!ids.empty())
        host_.deleteGuides(ids);
}

void HomeModel::cancelDelete()
{
    pendingDelete_.clear();
}

void HomeModel::toggleSettings()
{
    settingsPage_ = settingsPage_ ? std::nullopt : std::optional(SettingsPage::cloudSync);
}

void HomeModel::foldersChanged()
{
    if (filter_.folderID && !host_.folders().folder(*filter_.folderID))
        filter_ = FolderFilter::all();
}

} // namespace quorva
