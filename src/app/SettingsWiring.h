#pragma once

// The setup window, the settings screen, the shortcut sheet and the issue
// report, made over the application state.

#include <functional>

class QWidget;

namespace quorva {

class AppState;
class SettingsView;
class UserDefaults;

// The setup window; `finish` ends setup and brings the library up.
QWidget* makeSetupWindow(AppState& app, UserDefaults& defaults, std::function<void()> finish);
// The settings screen for the library window; `close` returns to the library.
SettingsView* makeSettingsView(AppState& app, UserDefaults& defaults, QWidget* parent, std::function<void()> close);
// Shows the shortcut sheet over `parent` (window-modal, deleted when closed).
void presentShortcutSheet(AppState& app, QWidget* parent);
// Shows the issue report over `parent`; `closed` runs when it closes.
void presentReportIssue(AppState& app, UserDefaults& defaults, QWidget* parent, std::function<void()> closed);

} // namespace quorva
