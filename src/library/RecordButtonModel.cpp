#include "library/RecordButtonModel.h"

namespace quorva {

std::string shortcutSpoken(const Shortcut& shortcut)
{
    std::string text;
    for (auto name : shortcutKeyNames(shortcut))
        text += (text.empty() ? "" : " ") + (name == "Ctrl" ? std::string("Control") : name);
    return text;
}

RecordButtonState RecordButtonState::make(const RecordingPhase& phase, bool isWorking, bool isBusy, bool screenGranted,
                                          const Shortcut& shortcut, std::optional<std::string> elapsed)
{
    RecordButtonState state;
    const bool recording = phase.is(RecordingPhase::Kind::recording);
    state.label = recording ? Label::recording : isWorking ? Label::working : Label::ready;
    state.enabled = !isBusy && screenGranted && !(isWorking && !recording);
    if (!screenGranted)
        state.help = "Allow Screen Recording in setup first";
    else if (isWorking && !recording)
        state.help = "Wait until the last recording's steps are ready";
    else
        state.help = "Start or stop recording (" + shortcutDisplayText(shortcut) + ")";
    if (recording)
        state.elapsed = elapsed.value_or("0:00");
    return state;
}

} // namespace quorva
