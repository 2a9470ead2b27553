#pragma once

#include "generation/UserAction.h"
#include "model/PrivateField.h"

#include <optional>
#include <string>

namespace quorva {

// Whether a typing action went into a password field: the field is a secure
// text field, or (with sign-in details hidden) is classified as a password
// field, or the typed text is bullets only.
bool isSecureTyping(const UserAction* action, bool hideSignInDetails);

// With sign-in details hidden: the kind of sign-in detail (email or username)
// a typing action entered, from its field or from the text being one e-mail
// address. Nothing for password typing, other actions, or with the setting off.
std::optional<PrivateField::Kind> privateKindOfTyping(const UserAction* action, bool hideSignInDetails);

// The stand-in written instead of typed sign-in text wherever it would
// otherwise be kept in the clear (debug records): "[password]", "[email]",
// "[username]".
std::string maskedTypingText(PrivateField::Kind kind);

// The typed text of an action as a record may keep it: masked when the
// action typed a password, an e-mail address or a user name, else unchanged.
std::optional<std::string> recordableTypedText(const UserAction& action);

} // namespace quorva
