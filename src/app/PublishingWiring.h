#pragma once

#include <functional>
#include <memory>
#include <string>

namespace quorva {

class IntegrationAuthorizer;

// The Google Drive sign-in over the desktop's keyring, libcurl and the
// browser, with every Google address and the OAuth client from the build
// settings or the environment. `onSaveFailure` hears of a renewed sign-in
// the keyring couldn't keep (any thread).
std::shared_ptr<IntegrationAuthorizer> makeGoogleAuthorizer(std::function<void(const std::string&)> onSaveFailure);

} // namespace quorva
