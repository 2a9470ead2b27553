#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace quorva {

// A point in time. Stored files keep whole seconds only.
using Date = std::chrono::system_clock::time_point;

// "2025-03-04T09:15:27Z": UTC, whole seconds (any fraction is dropped).
std::string formatIsoDate(Date date);

// Reads the form above; also accepts a fraction of a second and a numeric
// zone offset ("+02:00"). Anything else gives nothing.
std::optional<Date> parseIsoDate(std::string_view text);

// The current time.
Date now();

// The date truncated to whole seconds (what a file round trip keeps).
Date wholeSeconds(Date date);

} // namespace quorva
