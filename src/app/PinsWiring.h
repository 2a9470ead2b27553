#pragma once

// The "pins" window over the application state.

class QWidget;

namespace quorva {

class AppState;

QWidget* makePinsWindow(AppState& app);

} // namespace quorva
