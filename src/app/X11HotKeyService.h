#pragma once

// The application's global shortcuts, grabbed on the X server; each stored
// under its own key of the user defaults.

#include "app/AppServices.h"

#include <memory>

namespace quorva {

class UserDefaults;

std::unique_ptr<HotKeyService> makeX11HotKeyService(UserDefaults& defaults);

} // namespace quorva
