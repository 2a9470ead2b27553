#pragma once

// Pin a Guide and the "pins" window over the application state.

#include "editor/FolderReveal.h"

#include <functional>
#include <string>

class QWidget;

namespace quorva {

class AppState;
class AppRuntime;
struct PinFlowEnvironment;

// The Pinned Guides window; `reveal` shows its pins file in the file manager.
QWidget* makePinsWindow(AppState& app, FolderReveal reveal = FolderReveal::desktop());

// The application's side of the flow (alerts, recordings, pin store, toast,
// threads), then `desktop` for the desktop's side.
PinFlowEnvironment makePinFlowEnvironment(AppState& app, AppRuntime& runtime,
                                          std::function<void(const std::string&, const std::string&)> toast,
                                          const std::function<void(PinFlowEnvironment&)>& desktop);

} // namespace quorva
