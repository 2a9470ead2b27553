#pragma once

// What the library's record buttons show and allow, from the recording phase,
// the guide work and the screen permission.

#include "look/AppTypes.h"
#include "capture/Shortcut.h"

#include <optional>
#include <string>
#include <vector>

namespace quorva {

// "Control Alt Super R": for accessibility labels.
std::string shortcutSpoken(const Shortcut& shortcut);

struct RecordButtonState {
    enum class Label { ready, working, recording };
    Label label = Label::ready;
    bool enabled = false;
    std::string help;
    std::optional<std::string> elapsed; // recording only

    static RecordButtonState make(const RecordingPhase& phase, bool isWorking, bool isBusy, bool screenGranted,
                                  const Shortcut& shortcut, std::optional<std::string> elapsed);
};

} // namespace quorva
