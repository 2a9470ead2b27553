#include "library/RecordButtonModel.h"

namespace quorva {

std::vector<std::string> shortcutKeyNames(const Shortcut& shortcut)
{
    std::vector<std::string> names;
    const auto m = shortcut.carbonModifiers;
    if (m & Shortcut::control)
        names.push_back("Ctrl");
    if (m & Shortcut::option)
        names.push_back("Alt");
    if (m & Shortcut::shift)
        names.push_back("Shift");
    if (m & Shortcut::command)
        names.push_back("Super");
    names.push_back(shortcut.keyLabel);
    return names;
}

std::string shortcutText(const Shortcut& shortcut)
{
    std::string text;
    for (const auto& name : shortcutKeyNames(shortcut))
        text += (text.empty() ? "" : "+") + name;
    return text;
}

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
        state.help = "Start or stop recording (" + shortcutText(shortcut) + ")";
    if (recording)
        state.elapsed = elapsed.value_or("0:00");
    return state;
}

} // namespace quorva
