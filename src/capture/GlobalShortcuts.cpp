#include "capture/GlobalShortcuts.h"

namespace quorva {

bool pasteQueueIsArmed(PasteQueuePhase phase)
{
    switch (phase) {
    case PasteQueuePhase::ready:
    case PasteQueuePhase::pasting:
    case PasteQueuePhase::stopped:
        return true;
    case PasteQueuePhase::idle:
    case PasteQueuePhase::preparing:
    case PasteQueuePhase::finished:
        return false;
    }
    return false;
}

GlobalShortcuts::GlobalShortcuts(HotKeyRegistrar& registrar, UserDefaults& defaults,
                                 std::function<void()> toggleRecording, std::function<void()> paste)
{
    recording_ = std::make_unique<HotKey>(registrar, defaults, HotKey::recordingID, recordingKey,
                                          Shortcut::standardRecording(), std::move(toggleRecording));
    paste_ = std::make_unique<HotKey>(registrar, defaults, HotKey::pasteID, pasteKey, Shortcut::standardPaste(),
                                      std::move(paste));
    paste_->unregisterShortcut();
}

std::optional<ShortcutProblem> GlobalShortcuts::updateRecording(const Shortcut& shortcut)
{
    if (shortcut != recording_->shortcut() && shortcut == paste_->shortcut())
        return ShortcutProblem::usedByQuorva();
    auto problem = recording_->update(shortcut);
    applyRegistrations();
    return problem;
}

std::optional<ShortcutProblem> GlobalShortcuts::updatePaste(const Shortcut& shortcut)
{
    if (shortcut != paste_->shortcut() && shortcut == recording_->shortcut())
        return ShortcutProblem::usedByQuorva();
    auto problem = paste_->update(shortcut);
    applyRegistrations();
    return problem;
}

void GlobalShortcuts::setPasteQueuePhase(PasteQueuePhase phase)
{
    pastePhase_ = phase;
    applyRegistrations();
}

void GlobalShortcuts::beginRecordingKey()
{
    listeningForKey_ = true;
    applyRegistrations();
}

void GlobalShortcuts::endRecordingKey()
{
    listeningForKey_ = false;
    applyRegistrations();
}

void GlobalShortcuts::applyRegistrations()
{
    if (listeningForKey_) {
        recording_->unregisterShortcut();
        paste_->unregisterShortcut();
        return;
    }
    recording_->registerShortcut();
    if (pasteQueueIsArmed(pastePhase_))
        paste_->registerShortcut();
    else
        paste_->unregisterShortcut();
}

} // namespace quorva
