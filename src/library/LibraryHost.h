#pragma once

// What the library window reads from and asks of the application: the
// recordings, the checked guides, the stores, and the commands. The
// application implements it over its state; tests over a fake.

#include "look/AppTypes.h"
#include "capture/Shortcut.h"
#include "library/DownloadCardModel.h"
#include "model/SessionStore.h"
#include "model/Uuid.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quorva {

class FolderStore;

class LibraryHost {
public:
    virtual ~LibraryHost() = default;

    // Newest first, as the session store lists them.
    virtual const std::vector<SessionSummary>& sessions() const = 0;
    virtual const std::set<Uuid>& checkedIDs() const = 0;
    virtual void setCheckedIDs(std::set<Uuid> ids) = 0;
    virtual GuideStatus guideStatus(const Uuid& id) const = 0;
    virtual FolderStore& folders() = 0;

    // Selects the guide, opens its document and shows the editor.
    virtual void openGuide(const Uuid& id) = 0;
    virtual void renameGuide(const Uuid& id, const std::string& title) = 0;
    virtual void deleteGuides(const std::set<Uuid>& ids) = 0;
    virtual void requestExport(const std::vector<Uuid>& ids) = 0;
    virtual void generateGuide(const Uuid& id) = 0;
    virtual void shareGuide(const Uuid& id) = 0;

    // The pins of these guides (how many) and the distinct places they are
    // pinned in, first seen first.
    virtual std::size_t pinCount(const std::set<Uuid>& ids) const = 0;
    virtual std::vector<std::string> pinnedPlaces(const std::set<Uuid>& ids) const = 0;
    virtual bool isPublished(const Uuid& id) const = 0;

    // Recording, for the record buttons and the empty library.
    virtual RecordingPhase phase() const = 0;
    virtual bool isWorking() const = 0;
    virtual bool isBusy() const = 0;
    virtual bool screenRecordingGranted() const = 0;
    virtual Shortcut shortcut() const = 0;
    virtual std::optional<std::string> elapsedText() const = 0;
    virtual void toggleRecording() = 0;

    // The on-device models, for the download card.
    virtual ModelDownloadStatus downloadStatus() const = 0;
    // Starts the downloads again (speech first, then language when wanted).
    virtual void retryDownload() = 0;

    // The application identity of the recorded applications, by name, as the
    // capture stored it (the desktop entry's id), for their icons.
    virtual std::optional<std::string> applicationIdentity(const SessionSummary& session) const = 0;
    // Shows a dialog over the library window (storage connections, issue report).
    virtual void showHeaderDialog(HeaderDialog dialog) = 0;
    // The sidebar column is shown ("home.showsSidebar", true at first).
    virtual bool showsSidebar() const = 0;
    virtual void setShowsSidebar(bool shown) = 0;
};

} // namespace quorva
