#include "capture/MenuBarModel.h"

#include <fmt/format.h>

namespace quorva {

std::string elapsedText(const MenuBarPhase& phase, Date now)
{
    if (phase.kind != MenuBarPhase::Kind::recording)
        return {};
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - phase.start).count();
    const long long whole = seconds < 0 ? 0 : seconds;
    return fmt::format("{}:{:02}", whole / 60, whole % 60);
}

std::vector<MenuBarItem> menuBarItems(const MenuBarInputs& inputs)
{
    using Kind = MenuBarItem::Kind;
    using Action = MenuBarItem::Action;
    std::vector<MenuBarItem> items;
    // Shown as a Linux user reads it ("Ctrl+Alt+Super+R"), not the stored symbols.
    const std::string symbols = shortcutDisplayText(inputs.shortcut);
    switch (inputs.phase.kind) {
    case MenuBarPhase::Kind::idle: {
        const auto screen = inputs.permissions.find(PermissionKind::screenRecording);
        const bool allowed = screen != inputs.permissions.end() && screen->second == PermissionStatus::granted;
        items.push_back({Kind::button, "Start Recording   " + symbols, allowed && !inputs.isWorking,
                         Action::toggleRecording, {}});
        break;
    }
    case MenuBarPhase::Kind::starting:
        items.push_back({Kind::text, "Starting…", false, Action::none, {}});
        break;
    case MenuBarPhase::Kind::recording:
        items.push_back({Kind::button, "Stop Recording  (" + elapsedText(inputs.phase, inputs.now) + ")   " + symbols,
                         true, Action::toggleRecording, {}});
        break;
    case MenuBarPhase::Kind::stopping:
        items.push_back({Kind::text, "Saving recording…", false, Action::none, {}});
        break;
    }
    items.push_back({Kind::divider, {}, false, Action::none, {}});
    items.push_back({Kind::button, "Open Quorva…", true, Action::openLibrary, {}});
    items.push_back({Kind::button, "Quit Quorva", true, Action::quit, "⌘Q"});
    return items;
}

MenuBarLabel menuBarLabel(const MenuBarInputs& inputs)
{
    if (inputs.phase.kind == MenuBarPhase::Kind::recording)
        return {MenuBarLabel::Kind::recordingClock, elapsedText(inputs.phase, inputs.now)};
    if (inputs.isBusy())
        return {MenuBarLabel::Kind::hourglass, {}};
    return {MenuBarLabel::Kind::icon, {}};
}

} // namespace quorva
