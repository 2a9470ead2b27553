#pragma once

#include "document/SaveTimer.h"
#include "model/Guide.h"
#include "model/RecordingManifest.h"

#include <QImage>
#include <QObject>
#include <QSizeF>

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QUndoStack;

namespace quorva {

// The open guide of one recording folder: "guide.json" with the recording's
// manifest, the selected step, small picture caches, the debounced save and
// undo. Lives on the main thread.
//
// Undo: each undoable edit is one command on the window's QUndoStack that
// holds the guide before and after the edit. Undo applies that edit
// backwards onto the guide as it is now, and redo forwards, so changes made
// meanwhile without an undo step (a new title, polished texts, steps of a
// merged shot) survive both.
class GuideDocument : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kSaveDelay{600};
    // Thumbnails of recorded frames are at most this many pixels on a side.
    static constexpr int kThumbnailSide = 360;

    // Opens a recording folder. Throws StoreError (missing or corrupt
    // "manifest.json", then "guide.json"). Without a timer, the save waits on
    // the event loop.
    GuideDocument(Uuid sessionID, std::filesystem::path directory, std::unique_ptr<SaveTimer> timer = nullptr,
                  QObject* parent = nullptr);
    ~GuideDocument() override;

    const Uuid& sessionID() const { return sessionID_; }
    const std::filesystem::path& directory() const { return directory_; }
    const RecordingManifest& manifest() const { return manifest_; }

    const Guide& guide() const { return guide_; }
    // Stores the guide; notifies (guideChanged) only when it differs.
    void setGuide(Guide guide);

    const std::optional<Uuid>& selectedStepID() const { return selectedStepID_; }
    void setSelectedStepID(std::optional<Uuid> id);

    std::optional<std::size_t> stepIndex(const Uuid& id) const;

    // Marks the guide changed and (re)starts the 0.6-second save.
    void markDirty();
    // Writes "guide.json" when dirty. On failure the document stays dirty,
    // the old file is untouched, the failure is logged and saveFailed is
    // emitted; gives false. A clean document writes nothing and gives true.
    bool save();
    bool isDirty() const { return isDirty_; }
    // When "guide.json" was last written by this document.
    const std::optional<Date>& lastSavedAt() const { return lastSavedAt_; }
    // The date the guide was last saved: this document's last save, else the
    // stored `updatedAt`.
    Date lastSaveDate() const { return lastSavedAt_.value_or(guide_.updatedAt); }

    // Registers one undo step named `name` for the change from `previous`
    // to the current guide; nothing without a stack or without a change.
    void registerUndo(const QString& name, QUndoStack* undoStack, const Guide& previous);
    // Applies the change `from` → `to` onto the current guide (one undo or
    // redo step of a registered command).
    void restore(const Guide& from, const Guide& to);

    // --- Step edits --------------------------------------------------------
    std::size_t indexBeforeTrailingResults() const;
    void appendSteps(std::vector<Step> steps, const QString& actionName, QUndoStack* undoStack);
    std::optional<Uuid> insertFrameSteps(const std::vector<FrameRecord>& frames);
    void addSteps(const std::vector<std::int64_t>& frameIndices, QUndoStack* undoStack);
    // Copies pictures into "uploads" and adds one step each. Throws
    // DocumentError for a file that is not a picture we can open (or is too
    // large), std::filesystem::filesystem_error when copying fails; the guide
    // is then unchanged and the copies this call made are removed.
    void addImages(const std::vector<std::filesystem::path>& files, QUndoStack* undoStack);
    void addResultStep();
    bool hasResultStep() const;
    void deleteSteps(const std::set<Uuid>& ids);
    void moveStep(const Uuid& id, const Uuid& target);
    std::vector<std::int64_t> framesAround(const Uuid& stepID) const;

    // --- Pictures ------------------------------------------------------------
    std::optional<QImage> frameImage(std::int64_t index);
    std::optional<QImage> frameThumbnail(std::int64_t index);
    // The step's picture file; nothing when it has none or its stored path
    // would leave the recording folder.
    std::optional<std::filesystem::path> imageURL(const Step& step) const;
    QSizeF imagePixelSize(const Step& step);
    void resetImageCaches();

    // Number of frame files read so far (for cache checks).
    int frameLoads() const { return frameLoads_; }

signals:
    void guideChanged();
    void selectedStepIDChanged();
    void saveFailed(const QString& description);

private:
    void changeSteps(const std::function<void(std::vector<Step>&)>& edit);
    const FrameRecord* frameRecord(std::int64_t index) const;
    std::optional<std::filesystem::path> framePath(std::int64_t index) const;
    Step makeFrameStep(const FrameRecord& frame) const;

    Uuid sessionID_;
    std::filesystem::path directory_;
    RecordingManifest manifest_;
    Guide guide_;
    std::optional<Uuid> selectedStepID_;
    std::map<std::int64_t, QImage> sources_;
    std::deque<std::int64_t> sourceOrder_;
    std::map<std::int64_t, QImage> thumbnails_;
    std::unique_ptr<SaveTimer> saveTimer_;
    bool isDirty_ = false;
    std::optional<Date> lastSavedAt_;
    std::map<std::string, QSizeF> uploadSizes_;
    int frameLoads_ = 0;
};

} // namespace quorva
