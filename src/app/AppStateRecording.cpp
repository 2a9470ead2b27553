// The recording road: toggle, start, begin, stop, permissions, new shots.

#include "app/AppState.h"

#include "capture/RecordingError.h"
#include "capture/SessionMerger.h"
#include "capture/Shortcut.h"
#include "document/GuideDocument.h"
#include "model/Logger.h"
#include "model/RecordingManifest.h"
#include "model/SharedJsonCoders.h"
#include "model/StoreError.h"

#include <utility>

namespace quorva {

namespace {
const Logger& appStateRecordingLog()
{
    static const Logger logger("Recording");
    return logger;
}
} // namespace

void AppState::refreshPermissions()
{
    PermissionMap fresh;
    for (auto kind : kAllPermissionKinds)
        fresh[kind] = deps_.permissions->status(kind);
    set(permissions_, std::move(fresh), Field::permissions);
}

void AppState::refreshPermissionsInBackground()
{
    if (permissionCheck_) {
        permissionCheckAgain_ = true; // never two checks at once
        return;
    }
    auto check = std::make_shared<PermissionCheck>();
    permissionCheck_ = check;
    PermissionService* service = deps_.permissions;
    AppRuntime* runtime = &runtime_;
    std::weak_ptr<bool> alive = alive_;
    runtime_.background([this, service, runtime, alive, check] {
        {
            const std::lock_guard lock(check->mutex);
            if (check->abandoned) // the application went before the check began
                return;
            check->running = true;
        }
        PermissionMap fresh;
        for (auto kind : kAllPermissionKinds)
            fresh[kind] = service->status(kind);
        runtime->post([this, alive, check, fresh = std::move(fresh)]() mutable {
            if (!alive.lock())
                return;
            if (permissionCheck_ == check)
                permissionCheck_.reset();
            set(permissions_, std::move(fresh), Field::permissions);
            if (std::exchange(permissionCheckAgain_, false))
                refreshPermissionsInBackground();
        });
        const std::lock_guard lock(check->mutex);
        check->running = false;
        check->ended.notify_all();
    });
}

bool AppState::isBusy() const
{
    return phase_.is(RecordingPhase::Kind::starting) || phase_.is(RecordingPhase::Kind::stopping);
}

bool AppState::isWorking() const
{
    return generatingSessionID_ || captureStatus_ || polishingSessionID_;
}

std::optional<std::string> AppState::elapsedText() const
{
    if (!phase_.is(RecordingPhase::Kind::recording))
        return std::nullopt;
    return quorva::elapsedText(phase_.start, now_);
}

void AppState::toggleRecording(bool attachToLibrary)
{
    if (deps_.picker->isShowing()) {
        // The picker's cancel: the target of a new shot is dropped.
        deps_.picker->close(true);
        set(captureTarget_, std::optional<Uuid>(), Field::captureTarget);
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    runtime_.post([this, alive, attachToLibrary] {
        if (!alive.lock())
            return;
        if (phase_.is(RecordingPhase::Kind::recording))
            stopRecording();
        else
            startRecording(attachToLibrary);
    });
}

void AppState::startRecording(bool attachToLibrary)
{
    if (!phase_.is(RecordingPhase::Kind::idle))
        return;
    if (isWorking()) {
        deps_.windows->beep();
        showLibrary();
        raise("Still working on your last recording", "You can start a new recording as soon as its steps are ready.");
        return;
    }
    refreshPermissions();
    const auto screen = permissions_.find(PermissionKind::screenRecording);
    if (screen == permissions_.end() || screen->second != PermissionStatus::granted) {
        raise("Screen Recording is needed", "Allow Screen Recording in Quorva's setup, then relaunch Quorva.");
        showSetup();
        return;
    }
    // One question at a time: a second press of the shortcut (or of New
    // Recording) while it shows starts nothing more, but puts the question in
    // front: another application's window may have covered it.
    if (modelsQuestionOpen_) {
        deps_.windows->bringForward(kModelsQuestionWindow);
        return;
    }
    ModelServices& models = *deps_.models;
    // Asked while a download runs; offline, failed or not started, the
    // user's "Record now" holds until the state changes.
    const ModelsState modelsState = models.modelsState();
    if (!modelsState.isReady() && asksModelsQuestion(modelsState, recordedWithoutModels_)) {
        modelsQuestionOpen_ = true;
        std::weak_ptr<bool> alive = alive_;
        deps_.windows->confirmRecordWhileDownloading(
            modelsState, [this, alive, attachToLibrary, kind = modelsState.kind](bool recordNow) {
                if (!alive.lock())
                    return;
                modelsQuestionOpen_ = false;
                if (!recordNow || !phase_.is(RecordingPhase::Kind::idle) || isWorking() || deps_.picker->isShowing()) {
                    if (!deps_.picker->isShowing())
                        set(captureTarget_, std::optional<Uuid>(), Field::captureTarget);
                    return;
                }
                recordedWithoutModels_ = kind;
                showPicker(attachToLibrary);
            });
        return;
    }
    showPicker(attachToLibrary);
}

void AppState::showPicker(bool attachToLibrary)
{
    std::weak_ptr<bool> alive = alive_;
    deps_.picker->show(
        attachToLibrary, shortcutDisplayText(shortcut_),
        [this, alive](RecordTarget target) {
            runtime_.post([this, alive, target] {
                if (alive.lock())
                    beginRecording(target);
            });
        },
        [this, alive] {
            if (alive.lock())
                set(captureTarget_, std::optional<Uuid>(), Field::captureTarget);
        });
}

void AppState::beginRecording(const RecordTarget& target)
{
    if (!phase_.is(RecordingPhase::Kind::idle) || isWorking())
        return;
    setPhase(RecordingPhase::starting());
    // The sound server grants the microphone without asking, so its
    // authorisation is read afresh; a refused microphone records without
    // narration and says nothing.
    const bool narration = recordNarration_ && deps_.recording->microphoneAuthorized();
    // The controller makes the recording's folder and starts its recorders
    // off the main thread; the outcome comes back by a queued call.
    std::shared_ptr<RecordingSession> session = deps_.recording->makeSession();
    auto work = std::make_shared<RecordingWork>();
    work->session = session;
    startWork_ = work;
    AppRuntime* runtime = &runtime_;
    std::weak_ptr<bool> alive = alive_;
    runtime_.background([this, runtime, alive, session, narration, target, work] {
        std::optional<std::string> failure;
        bool diskFull = false;
        try {
            session->start(narration, target);
        } catch (const RecordingError& error) {
            failure = error.what();
            diskFull = error.kind() == RecordingError::Kind::diskFull;
        } catch (const std::exception& error) {
            failure = error.what();
        }
        work->failed = failure.has_value();
        work->done = true;
        runtime->post([this, alive, session, failure, diskFull] {
            if (alive.lock())
                finishStart(session, failure, diskFull);
        });
    });
}

void AppState::finishStart(std::shared_ptr<RecordingSession> session, std::optional<std::string> failure,
                           bool diskFull)
{
    if (recordingClosedForQuit_)
        return; // the quit stopped it already
    startWork_.reset();
    if (failure) {
        setPhase(RecordingPhase::idle());
        set(captureTarget_, std::optional<Uuid>(), Field::captureTarget);
        reloadSessions();
        // A full disk stays told in the library until there is room again.
        if (diskFull) {
            showLibrary();
            showNotice("recording.diskFull", "Couldn't start recording: the disk is full", *failure);
        } else {
            raise("Couldn't start recording", *failure);
        }
        return;
    }
    withdrawNotice("recording.diskFull");
    controller_ = std::move(session);
    const Date start = runtime_.now();
    setPhase(RecordingPhase::recording(start));
    set(now_, start, Field::now);
    std::weak_ptr<bool> alive = alive_;
    stopReason_.reset();
    ticker_ = runtime_.schedule(1.0, true, [this, alive] {
        if (!alive.lock())
            return;
        set(now_, runtime_.now(), Field::now);
        // A recording that can no longer be written (the disk is almost
        // full) is stopped while it can still save what it holds.
        if (controller_ && phase_.is(RecordingPhase::Kind::recording)) {
            if (auto reason = controller_->stopRequest(); reason && !stopReason_) {
                stopReason_ = std::move(reason);
                // Not from inside this clock, which the stop ends.
                runtime_.post([this, alive] {
                    if (alive.lock())
                        stopRecording();
                });
            }
        }
    });
    clearForRecording();
}

void AppState::clearForRecording()
{
    if (deps_.windows->hasWindow("library"))
        deps_.windows->orderOut("library");
    if (deps_.caches)
        deps_.caches->emptySharedCaches();
    if (document_)
        document_->resetImageCaches();
}

void AppState::stopRecording()
{
    if (!phase_.is(RecordingPhase::Kind::recording) || !controller_)
        return;
    setPhase(RecordingPhase::stopping());
    ticker_.reset();
    // The stop waits for the last frames and writes the recording's files:
    // off the main thread, so the window and the tray menu (showing the
    // stopping state) stay live.
    std::shared_ptr<RecordingSession> session = controller_;
    auto work = std::make_shared<RecordingWork>();
    work->session = session;
    stopWork_ = work;
    AppRuntime* runtime = &runtime_;
    std::weak_ptr<bool> alive = alive_;
    runtime_.background([this, runtime, alive, session, work] {
        std::optional<Uuid> id;
        std::vector<std::string> warnings;
        std::string failure;
        bool diskFull = false;
        try {
            id = session->stop();
            warnings = session->warnings();
        } catch (const RecordingError& error) {
            failure = error.what();
            diskFull = error.kind() == RecordingError::Kind::diskFull;
        } catch (const std::exception& error) {
            failure = error.what();
        }
        work->failed = !id.has_value();
        work->done = true;
        runtime->post([this, alive, id, warnings, failure, diskFull, folder = session->folder()] {
            if (alive.lock())
                finishStop(id, warnings, failure, diskFull, folder);
        });
    });
}

void AppState::finishStop(std::optional<Uuid> stoppedID, std::vector<std::string> warnings, std::string failure,
                          bool diskFull, std::optional<std::filesystem::path> folder)
{
    if (recordingClosedForQuit_)
        return;
    stopWork_.reset();
    controller_.reset();
    setPhase(RecordingPhase::idle());
    if (!stoppedID) {
        set(captureTarget_, std::optional<Uuid>(), Field::captureTarget);
        reloadSessions();
        showLibrary();
        if (diskFull && folder) {
            // What it saved while recording stays, and is finished from there
            // as soon as the disk has room: told in the library meanwhile.
            stopReason_.reset();
            showNotice("recording.diskFull", "Recording not saved yet: the disk is full", failure);
            startRecovery({*folder});
            return;
        }
        raise("Recording failed", failure);
        return;
    }
    const Uuid id = *stoppedID;
    if (stopReason_) {
        // The disk filled while recording: told in the library until the
        // person closes it, not in an alert a key press would close unseen.
        showNotice("recording.diskFull", "Recording stopped: the disk is almost full",
                   *stopReason_ + " What was recorded until then is saved, and its guide is being made.");
        stopReason_.reset();
    }
    if (!captureTarget_) {
        reloadSessions();
        setSelection(LibrarySelection{id});
        openSelectedGuide();
        setRoute(AppRoute::editor(id));
        generateGuide(id);
        if (!warnings.empty()) {
            std::string message;
            for (const auto& warning : warnings)
                message += (message.empty() ? "" : "\n\n") + warning;
            raise("Recording saved, with notes", message);
        }
        showLibrary();
        return;
    }
    const Uuid target = *captureTarget_;
    set(captureTarget_, std::optional<Uuid>(), Field::captureTarget);
    showLibrary();
    mergeNewShot(id, target);
}

void AppState::finishRecordingForQuit()
{
    if (recordingClosedForQuit_)
        return;
    recordingClosedForQuit_ = true;
    ticker_.reset();
    auto waitFor = [this](const std::shared_ptr<RecordingWork>& work) {
        runtime_.waitUntil([work] { return work->done.load(); });
    };
    std::shared_ptr<RecordingSession> toStop = controller_;
    if (startWork_) {
        // A start that failed has tidied up as any failed start does (its
        // folder goes when it is still empty); one that succeeded is stopped below.
        waitFor(startWork_);
        if (!startWork_->failed)
            toStop = startWork_->session;
        startWork_.reset();
    }
    if (stopWork_) {
        waitFor(stopWork_); // that stop writes the files
        stopWork_.reset();
        toStop.reset();
    }
    if (toStop) {
        // Stopped on a worker as always (the input tracker's calls come back
        // to this thread, which keeps serving them while it waits).
        auto work = std::make_shared<RecordingWork>();
        runtime_.background([toStop, work] {
            try {
                const Uuid id = toStop->stop();
                appStateRecordingLog().notice("Recording {} saved as the application ended", id.toString());
            } catch (const std::exception& error) {
                work->failed = true;
                appStateRecordingLog().error("The recording couldn't be saved as the application ended: {}", error.what());
            }
            work->done = true;
        });
        waitFor(work);
    }
    controller_.reset();
    setPhase(RecordingPhase::idle());
}

// ---------------------------------------------------------------------------
// New shot into an existing guide.

void AppState::captureNewShot(Uuid sessionID)
{
    if (!phase_.is(RecordingPhase::Kind::idle) || isWorking() || modelsQuestionOpen_)
        return;
    if (document_)
        document_->save();
    set(captureTarget_, std::optional<Uuid>(sessionID), Field::captureTarget);
    startRecording(true);
    if (phase_.is(RecordingPhase::Kind::idle) && !deps_.picker->isShowing() && !modelsQuestionOpen_)
        set(captureTarget_, std::optional<Uuid>(), Field::captureTarget);
}

void AppState::mergeNewShot(const Uuid& newID, const Uuid& targetID)
{
    const auto newFolder = folderFor(newID);
    const auto targetFolder = folderFor(targetID);
    set(captureStatus_, std::optional<std::string>("Adding the new steps…"), Field::captureStatus);
    mergingTargetID_ = targetID;
    try {
        deps_.merging->checkCompatible(newFolder, targetFolder);
    } catch (const SessionMerger::MergeError&) {
        finishMerge(newID, targetID, std::nullopt, SessionMerger::MergeError::differentDisplay().what(), true, 0, 0);
        return;
    } catch (const std::exception& error) {
        finishMerge(newID, targetID, std::nullopt, error.what(), false, 0, 0);
        return;
    }
    const auto speech = deps_.models->speechReady() ? deps_.models->speechLocation() : std::nullopt;
    GenerationDriver* driver = deps_.generation;
    ShotMerging* merging = deps_.merging;
    AppRuntime* runtime = &runtime_;
    std::weak_ptr<bool> alive = alive_;
    // The shot's own guide first (its folder alone), then the merge; the
    // open guide is saved between them on the main thread.
    runtime_.background([=, this] {
        std::optional<Guide> guide;
        std::string failure;
        try {
            guide = driver->build(newFolder, speech, {});
        } catch (const std::exception& error) {
            failure = error.what();
        }
        runtime->post([=, this] {
            if (!alive.lock())
                return;
            if (!guide) {
                finishMerge(newID, targetID, std::nullopt, failure, false, 0, 0);
                return;
            }
            if (document_)
                document_->save();
            std::int64_t frameOffset = 0;
            double timeOffset = 0;
            try {
                const auto manifest = sharedJSONDecoder().read<RecordingManifest>(targetFolder / RecordingFiles::manifest);
                frameOffset = std::int64_t(manifest.frames.size());
                timeOffset = manifest.duration + 0.5;
            } catch (const std::exception& error) {
                finishMerge(newID, targetID, std::nullopt, error.what(), false, 0, 0);
                return;
            }
            runtime->background([=, this] {
                std::string mergeFailure;
                bool differentDisplay = false;
                try {
                    merging->merge(newFolder, targetFolder);
                } catch (const SessionMerger::MergeError& error) {
                    mergeFailure = error.what();
                    differentDisplay = true;
                } catch (const std::exception& error) {
                    mergeFailure = error.what();
                }
                runtime->post([=, this] {
                    if (!alive.lock())
                        return;
                    if (!mergeFailure.empty())
                        finishMerge(newID, targetID, std::nullopt, mergeFailure, differentDisplay, 0, 0);
                    else
                        finishMerge(newID, targetID, guide, {}, false, frameOffset, timeOffset);
                });
            });
        });
    });
}

void AppState::finishMerge(const Uuid& newID, const Uuid& targetID, std::optional<Guide> shotGuide,
                           std::string failure, bool differentDisplay, std::int64_t frameOffset, double timeOffset)
{
    auto end = [this] {
        mergingTargetID_.reset();
        reloadSessions();
        set(captureStatus_, std::optional<std::string>(), Field::captureStatus);
    };
    if (!shotGuide) {
        // The new recording stays as a guide of its own: nothing of it is
        // lost, whatever went wrong.
        end();
        if (differentDisplay) {
            raise("Saved as a separate guide", failure);
        } else {
            raise("Couldn't add the new shot",
                  failure + " The new shot was kept as its own recording.");
        }
        generateGuide(newID);
        return;
    }

    std::vector<Step> steps;
    for (Step step : shotGuide->steps) {
        step.id = Uuid::random();
        step.time += timeOffset;
        step.frameIndex += frameOffset;
        if (step.beforeFrameIndex)
            *step.beforeFrameIndex += frameOffset;
        if (step.afterFrameIndex)
            *step.afterFrameIndex += frameOffset;
        step.source = StepSource::capture();
        steps.push_back(std::move(step));
    }

    const auto targetFolder = folderFor(targetID);
    bool landed = steps.empty();
    const bool userOnTarget = selection_ && selection_->sessionID == targetID;
    if (!steps.empty() && userOnTarget) {
        // Replace the open document with the merged recording's guide. Edits
        // made while the shot was being merged are saved first and carried
        // over: the reopened guide starts from the open one, not from disk.
        try {
            std::optional<Guide> edited;
            if (document_ && document_->sessionID() == targetID) {
                document_->save();
                edited = document_->guide();
            }
            auto document = std::make_unique<GuideDocument>(targetID, targetFolder);
            if (edited)
                document->setGuide(std::move(*edited));
            document->appendSteps(steps, "Capture New Shot", nullptr);
            document->markDirty();
            landed = document->save();
            setDocument(std::move(document));
        } catch (const std::exception& error) {
            appStateRecordingLog().error("The merged guide couldn't be opened: {}", error.what());
        }
    } else if (!steps.empty()) {
        // The user moved on: the guide's file takes the steps, the open
        // document stays as it is.
        try {
            GuideDocument offscreen(targetID, targetFolder);
            offscreen.appendSteps(steps, "Capture New Shot", nullptr);
            offscreen.markDirty();
            landed = offscreen.save();
        } catch (const std::exception& error) {
            appStateRecordingLog().error("The merged guide couldn't be opened: {}", error.what());
        }
    }

    if (landed) {
        std::error_code ignored;
        std::filesystem::remove_all(folderFor(newID), ignored);
    }
    if (!landed) {
        end();
        raise("Couldn't add the new shot",
              "The new steps couldn't be added to the guide, so the new shot was kept as its own recording.");
        generateGuide(newID);
        return;
    }
    if (!steps.empty())
        requestPolish(targetID);
    else
        raise("No new steps found", "Steps come from clicks, typing and shortcuts that change the screen.");
    end();
}

} // namespace quorva
