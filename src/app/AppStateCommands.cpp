// Shortcuts, export, share, pins, application tracking and guide commands.

#include "app/AppState.h"

#include "document/GuideDocument.h"
#include "document/RenderFonts.h"
#include "export/GuideClipSet.h"
#include "export/PasteQueue.h"
#include "model/FolderStore.h"
#include "model/Logger.h"
#include "model/UnicodeText.h"
#include "pins/PinCoordinator.h"
#include "pins/PinStore.h"
#include "pins/PinnableApps.h"
#include "publish/GuidePublisher.h"

namespace quorva {

std::optional<ShortcutProblem> AppState::setShortcut(const Shortcut& combination, bool forPaste)
{
    if (combination == (forPaste ? shortcut_ : pasteShortcut_))
        return ShortcutProblem{ShortcutProblem::Kind::usedByQuorva, {}};
    GlobalHotKey* key = forPaste ? pasteHotKey_.get() : hotKey_.get();
    if (!key)
        return std::nullopt;
    auto problem = key->update(combination);
    if (forPaste) {
        set(pasteShortcut_, key->shortcut(), Field::pasteShortcut);
        pasteQueue_->setShortcutText((pasteShortcut_).symbolText());
        // Updating registers the new combination; it stays grabbed only
        // while the paste queue is armed.
        if (!pasteArmed_ || hotKeysSuspended_)
            key->unregister();
    } else {
        set(shortcut_, key->shortcut(), Field::shortcut);
    }
    return problem;
}

void AppState::suspendHotKeys(bool suspend)
{
    hotKeysSuspended_ = suspend;
    if (suspend) {
        if (hotKey_ && hotKey_->isRegistered())
            hotKey_->unregister();
        if (pasteHotKey_ && pasteHotKey_->isRegistered())
            pasteHotKey_->unregister();
        return;
    }
    if (hotKey_ && !hotKey_->isRegistered())
        hotKey_->registerNow();
    if (pasteArmed_ && pasteHotKey_ && !pasteHotKey_->isRegistered())
        pasteHotKey_->registerNow();
}

void AppState::requestExport(const std::vector<Uuid>& ids)
{
    if (ids.empty())
        return;
    if (document_)
        document_->save();
    setExportRequest(ExportRequest{Uuid::random(), ids, ExportPurpose::exportFile});
}

void AppState::shareGuide(Uuid id)
{
    if (document_)
        document_->save();
    try {
        if (!deps_.shareGuideAsPDF)
            throw std::runtime_error("Sharing isn't available in this version of Quorva yet.");
        std::weak_ptr<bool> alive = alive_;
        auto failed = [this, alive](const std::string& error) {
            if (alive.lock())
                raise("Couldn't share the guide", error);
        };
        if (document_ && document_->sessionID() == id) {
            deps_.shareGuideAsPDF(*document_, failed);
        } else {
            GuideDocument other(id, folderFor(id));
            deps_.shareGuideAsPDF(other, failed);
        }
    } catch (const std::exception& error) {
        raise("Couldn't share the guide", error.what());
    }
}

void AppState::startPinning()
{
    if (!phase_.is(RecordingPhase::Kind::idle)) {
        raise("Stop recording first", "Pin a Guide works when Quorva isn't recording.");
        return;
    }
    pinHighlighter_->stop();
    pinCoordinator_->start(lastApp_);
}

void AppState::openGuide(Uuid id)
{
    if (std::none_of(sessions_.begin(), sessions_.end(), [&](const SessionSummary& s) { return s.id == id; }))
        return;
    setSelection(LibrarySelection{id});
    openSelectedGuide();
    setRoute(AppRoute::editor(id));
    showLibrary();
}

void AppState::openSelectedGuide()
{
    if (document_)
        document_->save();
    if (!selection_) {
        setDocument(nullptr);
        return;
    }
    openDocument(selection_->sessionID, false);
}

void AppState::noteFrontmostApp(const std::optional<std::string>& bundleID)
{
    if (isPinnableApp(bundleID))
        lastApp_ = bundleID;
}

bool AppState::isIdle() const
{
    return phase_.is(RecordingPhase::Kind::idle) && !isWorking() &&
           pinCoordinator_->phase() == PinCoordinator::Phase::idle && !captureTarget_ &&
           activityInProgress().empty();
}

// ---------------------------------------------------------------------------
// Guide commands.

void AppState::openDocument(Uuid id, bool reload)
{
    if (!reload && document_ && document_->sessionID() == id)
        return;
    try {
        setDocument(std::make_unique<GuideDocument>(id, folderFor(id)));
    } catch (const std::exception&) {
        setDocument(nullptr);
    }
}

void AppState::copyForMarkdown(GuideDocument& document)
{
    if (!phase_.is(RecordingPhase::Kind::idle)) {
        raise("Stop recording first", "Copy for Markdown works when Quorva isn't recording.");
        return;
    }
    document.save();
    // The queue builds the set after its panel is up; by then the guide may be
    // closed. The pictures are drawn from a copy of the guide, off the
    // interface thread when the application gives a worker.
    GuideDocument* target = &document;
    std::weak_ptr<bool> alive = alive_;
    pasteQueue_->prepareFrom([this, alive, target]() -> PasteQueue::ClipSetSource {
        if (!alive.lock() || target != document_.get())
            return {};
        auto copy = std::make_shared<GuideDocument>(target->sessionID(), target->directory());
        copy->setGuide(target->guide());
        renderfonts::ensureLoaded(); // on this thread, before any drawing
        const UserDefaults* defaults = &defaults_;
        return [copy, defaults]() -> std::optional<ClipSet> { return guideClipSet(*copy, true, *defaults); };
    });
}

void AppState::copyMarkdownText(GuideDocument& document)
{
    deps_.windows->setClipboardText(guideClipSet(document, false, defaults_).plainText());
}

void AppState::pasteHotKeyAction()
{
    pasteQueue_->startPasting();
}

void AppState::pasteArmChange(bool armed)
{
    pasteArmed_ = armed;
    // While the shortcuts are suspended the resume applies it.
    if (!pasteHotKey_ || hotKeysSuspended_)
        return;
    if (armed) {
        if (!pasteHotKey_->isRegistered())
            pasteHotKey_->registerNow();
    } else if (pasteHotKey_->isRegistered()) {
        pasteHotKey_->unregister();
    }
}

bool AppState::isBeingWorkedOn(const Uuid& id) const
{
    return generatingSessionID_ == id || polishingSessionID_ == id || mergingTargetID_ == id ||
           captureTarget_ == id;
}

void AppState::deleteGuides(const std::set<Uuid>& requested)
{
    // A guide that is being generated, polished or extended cannot go: the
    // running work would write into a folder that is gone.
    std::set<Uuid> ids;
    std::vector<Uuid> busy;
    for (const auto& id : requested)
        (isBeingWorkedOn(id) ? busy.push_back(id) : (void)ids.insert(id));
    // The sentence about busy guides comes first, then one per guide that failed.
    std::vector<std::string> failures;
    if (busy.size() == 1)
        failures.emplace_back("The guide is still being worked on. Try again when its steps are ready.");
    else if (!busy.empty())
        failures.emplace_back("Some guides are still being worked on. Try again when their steps are ready.");

    if (selection_ && ids.count(selection_->sessionID)) {
        setSelection(std::nullopt);
        setDocument(nullptr);
    }
    if (route_.isEditor() && ids.count(route_.sessionID))
        setRoute(AppRoute::home());
    // A recording that can't be moved to the Trash stays whole: its guide,
    // publish records, folder assignment, pins and check mark are kept.
    std::set<Uuid> trashed;
    for (const auto& id : ids) {
        // The folder the listing found, which is where the recording really is.
        std::filesystem::path folder = folderFor(id);
        std::string title = "Untitled recording";
        for (const auto& summary : sessions_)
            if (summary.id == id) {
                folder = summary.directory;
                title = summary.guideTitle.value_or(title);
                break;
            }
        try {
            deps_.trash->trashItem(folder);
            trashed.insert(id);
            std::erase(polishQueue_, id);
        } catch (const std::exception& error) {
            std::string failure = "\u201C";
            failure.append(title).append("\u201D wasn't deleted. ").append(error.what());
            failures.push_back(std::move(failure));
        }
    }
    ids = trashed;
    publisher_->forget(ids);
    folders_->pruneFolderAssignments(ids);
    std::set<Uuid> ticks = checkedIDs_;
    for (const auto& id : ids)
        ticks.erase(id);
    setCheckedIDs(std::move(ticks));
    reloadSessions();

    if (!failures.empty()) {
        std::string message;
        for (const auto& text : failures) {
            if (!message.empty())
                message += "\n\n";
            message += text;
        }
        raise(ids.empty() ? "Couldn't delete the guide" : "Some guides weren't deleted", message);
    }

    if (!pinStore_->pins(ids).empty()) {
        pinHighlighter_->stop();
        std::weak_ptr<bool> alive = alive_;
        runtime_.post([this, alive, ids] {
            if (!alive.lock())
                return;
            try {
                pinStore_->removePins(ids);
            } catch (const std::exception& error) {
                raise("Couldn’t remove the guide’s pins",
                      std::string(error.what()) + " You can remove them in Manage Pinned Guides.");
            }
        });
    }
}

GuideStatus AppState::guideStatus(const Uuid& id) const
{
    if (generatingSessionID_ == id)
        return GuideStatus::generating;
    for (const auto& summary : sessions_)
        if (summary.id == id)
            return summary.stepCount ? GuideStatus::completed : GuideStatus::notGenerated;
    return GuideStatus::notGenerated;
}

void AppState::closeEditor()
{
    if (document_)
        document_->save();
    setRoute(AppRoute::home());
    setSelection(std::nullopt);
    setDocument(nullptr);
    if (deps_.caches)
        deps_.caches->emptySharedCaches();
}

void AppState::renameGuide(Uuid id, std::string title)
{
    const std::string trimmed = text::trimmed(title);
    if (trimmed.empty())
        return;
    if (document_ && document_->sessionID() == id) {
        Guide guide = document_->guide();
        guide.title = trimmed;
        document_->setGuide(std::move(guide));
        document_->markDirty();
        if (!document_->save())
            raise("Couldn't rename the guide", "The guide couldn't be saved.");
        reloadSessions();
        return;
    }
    try {
        store_.renameGuide(id, trimmed);
    } catch (const std::exception& error) {
        raise("Couldn't rename the guide", error.what());
    }
    reloadSessions();
}

} // namespace quorva
