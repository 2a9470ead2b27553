#pragma once

// Which identifiers of an element can find it again, how strongly a
// fingerprint identifies its element, and the key under which two
// fingerprints denote the same element. Pure functions over constant tables.

#include "pins/GuidePin.h"

#include <optional>
#include <string>
#include <vector>

namespace quorva {

bool isStableDOMIdentifier(const std::optional<std::string>& identifier);
bool isStableAXIdentifier(const std::optional<std::string>& identifier);
bool isStableDOMClass(const std::string& className);
// The classes worth keeping, in order, at most five; nothing when none is.
std::optional<std::vector<std::string>> stableDOMClasses(const std::optional<std::vector<std::string>>& classes);

// The first present of name, visible text and placeholder; empty when none.
std::string fingerprintLabel(const ElementFingerprint& fingerprint);
PinStrength fingerprintStrength(const ElementFingerprint& fingerprint);
std::string elementIdentityKey(const ElementFingerprint& fingerprint);

} // namespace quorva
