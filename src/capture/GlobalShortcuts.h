#pragma once

#include "capture/HotKey.h"

#include <functional>
#include <memory>
#include <optional>

namespace quorva {

class UserDefaults;

// The paste queue's phases as far as its hot key cares.
enum class PasteQueuePhase { idle, preparing, ready, pasting, stopped, finished };

// The queue is armed once its clips are ready, while it pastes and while it
// waits stopped part-way; not while it prepares, nor once it has finished.
bool pasteQueueIsArmed(PasteQueuePhase phase);

// The application's two global shortcuts: the recording shortcut, registered
// for the whole life of the object, and the paste shortcut, registered only
// while the paste queue is armed. Both are given back while the shortcut
// sheet records a key. Main thread only.
class GlobalShortcuts {
public:
    static constexpr const char* recordingKey = "recordingShortcut";
    static constexpr const char* pasteKey = "pasteShortcut";

    GlobalShortcuts(HotKeyRegistrar& registrar, UserDefaults& defaults, std::function<void()> toggleRecording,
                    std::function<void()> paste);

    const Shortcut& recordingShortcut() const { return recording_->shortcut(); }
    const Shortcut& pasteShortcut() const { return paste_->shortcut(); }
    bool isRecordingRegistered() const { return recording_->isRegistered(); }
    bool isPasteRegistered() const { return paste_->isRegistered(); }

    // Changes one shortcut; none when it is in force. A shortcut equal to the
    // other one is refused as `usedByQuorva`.
    std::optional<ShortcutProblem> updateRecording(const Shortcut& shortcut);
    std::optional<ShortcutProblem> updatePaste(const Shortcut& shortcut);

    // Tell on every change of the paste queue's phase.
    void setPasteQueuePhase(PasteQueuePhase phase);

    // While the shortcut sheet listens for a key, neither shortcut fires.
    void beginRecordingKey();
    void endRecordingKey();

private:
    void applyRegistrations();

    std::unique_ptr<HotKey> recording_;
    std::unique_ptr<HotKey> paste_;
    PasteQueuePhase pastePhase_ = PasteQueuePhase::idle;
    bool listeningForKey_ = false;
};

} // namespace quorva
