#pragma once

// The library's home screen without its widgets: which guides the table
// shows and in which order, selection by clicks and keys, the row commands,
// the rename and delete dialogs and the switch to the settings. Everything
// lasting lives in the host; this object holds only what the screen shows
// now and starts afresh whenever the screen is made.

#include "library/FolderFilter.h"
#include "library/LibraryHost.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quorva {

// The texts of the delete confirmation.
struct DeleteConfirmation {
    std::string title;
    std::string message;
    std::string button; // the destructive one
};

class HomeModel {
public:
    enum class Key { deleteKey, returnKey, escape };
    enum class SettingsPage { cloudSync, privacy, about };
    // The modifiers of a click: Ctrl toggles, Shift extends.
    struct Modifiers {
        bool ctrl = false;
        bool shift = false;
    };

    explicit HomeModel(LibraryHost& host) : host_(host) {}

    // Back to the state of a freshly made screen (the checks live on in the host).
    void reset();

    // --- State ---------------------------------------------------------------
    const FolderFilter& filter() const { return filter_; }
    void setFilter(FolderFilter filter) { filter_ = filter; }
    const std::string& search() const { return search_; }
    void setSearch(std::string text) { search_ = std::move(text); }
    void clearSearch() { search_.clear(); }
    bool newestFirst() const { return newestFirst_; }
    void setNewestFirst(bool on) { newestFirst_ = on; }
    const std::optional<Uuid>& anchor() const { return anchor_; }
    const std::optional<SessionSummary>& renaming() const { return renaming_; }
    const std::string& renameText() const { return renameText_; }
    void setRenameText(std::string text) { renameText_ = std::move(text); }
    const std::set<Uuid>& pendingDelete() const { return pendingDelete_; }
    const std::optional<SettingsPage>& settingsPage() const { return settingsPage_; }
    void setSettingsPage(std::optional<SettingsPage> page) { settingsPage_ = page; }

    // --- Derived -------------------------------------------------------------
    // The recordings of the collection that match the search, sorted stably by
    // creation time.
    std::vector<SessionSummary> visibleSessions() const;
    // "Collections", or the shown folder's name.
    std::string collectionTitle() const;
    // "1 guide", "0 guides", "12 guides".
    std::string guideCountText() const;
    // "2 of 12 selected" while visible guides are checked, else the count text.
    std::string selectionText() const;
    // The checked set when the guide is checked, else the guide alone.
    std::set<Uuid> actionTargets(const Uuid& id) const;
    // The search text without leading and trailing spaces and tabs.
    std::string trimmedSearch() const;

    // --- Row commands --------------------------------------------------------
    // A click on a row with the modifiers held.
    void click(const Uuid& id, Modifiers modifiers);
    // Opens a guide unless it is still being written; the one gate of every
    // way of opening (click, menu, Return, accessibility). True when opened.
    bool open(const Uuid& id);
    void beginRename(const Uuid& id);
    void beginDelete(const Uuid& id);
    void move(const Uuid& id, const std::optional<Uuid>& folderID);
    void exportGuides(const Uuid& id);

    // A key pressed while the table has the focus; false: not handled.
    bool key(Key key);

    // --- Dialogs -------------------------------------------------------------
    // "Rename": hands the typed title on and closes the alert.
    void commitRename();
    void cancelRename();
    // The texts for the guides awaiting deletion (none while nothing waits).
    std::optional<DeleteConfirmation> deleteConfirmation() const;
    void confirmDelete();
    void cancelDelete();

    // --- Settings and folders ------------------------------------------------
    void toggleSettings();
    // After the folder list changed: a shown folder that is gone gives way to all.
    void foldersChanged();

private:
    const SessionSummary* find(const Uuid& id) const;

    LibraryHost& host_;
    FolderFilter filter_;
    std::string search_;
    bool newestFirst_ = true;
    std::optional<Uuid> anchor_;
    std::optional<SessionSummary> renaming_;
    std::string renameText_;
    std::set<Uuid> pendingDelete_;
    std::optional<SettingsPage> settingsPage_;
};

// The title of a recording: its guide's title, else "Untitled recording".
std::string displayTitle(const SessionSummary& session);

// Whether `text` contains `query`, ignoring case (both compared lower-cased).
bool containsIgnoringCase(const std::string& text, const std::string& query);

// The confirmation texts for `count` guides with `pins` pins in `places`.
DeleteConfirmation deleteConfirmationTexts(std::size_t count, std::size_t pins,
                                           const std::vector<std::string>& places);

} // namespace quorva
