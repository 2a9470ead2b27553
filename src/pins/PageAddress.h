#pragma once

// Page addresses as pins store them: the normalised host, the normalised
// address (host, port, path), and the patterns of the wider match scopes.

#include <optional>
#include <string>

namespace quorva {

// Each takes the page's address as text (as the browser reports it).
std::optional<std::string> normalizedHost(const std::string& url);
std::optional<std::string> normalizedPageURL(const std::string& url);

bool isVariablePathSegment(const std::string& segment);
std::string similarPagesPattern(const std::string& normalizedURL);
std::string siteOfNormalizedURL(const std::string& normalizedURL);

} // namespace quorva
