#pragma once

#include "capture/Permissions.h"
#include "capture/Shortcut.h"
#include "model/IsoDate.h"

#include <optional>
#include <string>
#include <vector>

namespace quorva {

// The recording phase as the tray shows it (the application state converts its own): idle → starting → recording →
// stopping → idle; `start` is the recording's start while recording.
struct MenuBarPhase {
    enum class Kind { idle, starting, recording, stopping };

    Kind kind = Kind::idle;
    Date start{};

    static MenuBarPhase idle() { return {Kind::idle, {}}; }
    static MenuBarPhase starting() { return {Kind::starting, {}}; }
    static MenuBarPhase recording(Date start) { return {Kind::recording, start}; }
    static MenuBarPhase stopping() { return {Kind::stopping, {}}; }

    friend bool operator==(const MenuBarPhase&, const MenuBarPhase&) = default;
};

// "%d:%02d" minutes and seconds from the start to `now` while recording (a
// negative span counts as 0); empty in every other phase.
std::string elapsedText(const MenuBarPhase& phase, Date now);

// Everything the tray reads of the application's state.
struct MenuBarInputs {
    MenuBarPhase phase;
    Date now{};
    PermissionTable permissions;
    Shortcut shortcut = Shortcut::standardRecording();
    bool isWorking = false; // a guide is generated or polished, or a capture status is shown

    bool isBusy() const
    {
        return phase.kind == MenuBarPhase::Kind::starting || phase.kind == MenuBarPhase::Kind::stopping;
    }
};

struct MenuBarItem {
    enum class Kind { button, text, divider };
    enum class Action { none, toggleRecording, openLibrary, openPins, quit };

    Kind kind = Kind::text;
    std::string title;
    bool enabled = false;
    Action action = Action::none;
    std::string keyEquivalent; // "⌘Q" for Quit

    friend bool operator==(const MenuBarItem&, const MenuBarItem&) = default;
};

// The tray menu, top to bottom.
std::vector<MenuBarItem> menuBarItems(const MenuBarInputs& inputs);

// What the tray icon shows.
struct MenuBarLabel {
    enum class Kind { icon, recordingClock, hourglass };

    Kind kind = Kind::icon;
    std::string text; // the elapsed time with the clock

    friend bool operator==(const MenuBarLabel&, const MenuBarLabel&) = default;
};
MenuBarLabel menuBarLabel(const MenuBarInputs& inputs);

} // namespace quorva
