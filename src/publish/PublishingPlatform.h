#pragma once

// The pieces of the Google sign-in that touch the desktop or the build.

#include "publish/GoogleOAuthClient.h"

#include <memory>
#include <optional>

namespace quorva {

// Opens the sign-in address with QDesktopServices on the main thread (never a shell).
std::shared_ptr<BrowserOpener> makeQtBrowserOpener();

// The OAuth client of this build: the environment's QUORVA_GOOGLE_CLIENT_ID
// (and _SECRET) when set, else the values given when the build was
// configured; nothing when neither names a client.
std::optional<GoogleOAuthConfig> buildGoogleOAuthConfig();

} // namespace quorva
