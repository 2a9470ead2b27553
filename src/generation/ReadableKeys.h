#pragma once

#include <string>
#include <string_view>

namespace quorva {

// A recorded key text spelled out in words: the leading modifier symbols
// become the Linux names "Ctrl", "Alt", "Shift", "Super" (each once, always in
// that order), the remaining key is named ("Return" reads "Enter", arrows read
// "Up Arrow" ..., "Esc" reads "Escape") or kept as it is, and the words are
// joined by " + ". "⇧⌃S" gives "Ctrl + Shift + S"; "" gives "".
std::string readableKeys(std::string_view keyText);

} // namespace quorva
