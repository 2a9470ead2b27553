#pragma once

// The editor's settings ("editor." keys of the user defaults) may change on
// any thread; a view that shows them follows on the interface thread.

#include "model/UserDefaults.h"

#include <functional>

class QObject;

namespace quorva {

// Calls `refresh` on the interface thread after each change of an "editor."
// key, as long as `view` exists. Answers the observer to remove when the view goes.
UserDefaults::ObserverId observeEditorSettings(UserDefaults& defaults, QObject* view, std::function<void()> refresh);

} // namespace quorva
