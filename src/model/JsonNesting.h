#pragma once

// The bound on how deeply stored JSON may nest. Parsing, copying and freeing
// a value each recurse once per level, so a file nested far deeper than any
// stored value (a damaged or hostile settings.json) is refused before it
// can run the stack out. parseJsonText applies it to every stored record.

#include <cstddef>
#include <string_view>

namespace quorva {

// The deepest nesting of arrays and objects a stored file may have.
inline constexpr std::size_t kMaxJsonNesting = 512;

// True when no array or object in the text is nested more than `limit` levels
// deep (strings are skipped; the text need not be valid JSON).
bool jsonNestingWithin(std::string_view bytes, std::size_t limit);

} // namespace quorva
