#pragma once

#include "platform/PasteDesktop.h"

#include <atomic>
#include <optional>
#include <string>

namespace quorva {

// Reads the CLIPBOARD selection over an X connection of its own, for a
// worker thread: asks the owner for its list of formats, then for each
// format's data (large data in pieces, as the owner sends it), all within
// `deadlineSeconds`. Answers the content (empty when nobody owns the
// clipboard), or none with `problem` set when the owner did not answer in
// time, the display could not be reached, or `stop` was set meanwhile.
// MIME-named formats are kept under their names (Qt's private ones left
// out); plain text offered only under the old X names is kept as
// "text/plain".
std::optional<ClipboardContent> readX11Clipboard(const char* displayName, double deadlineSeconds,
                                                 const std::atomic<bool>& stop, std::string* problem);

} // namespace quorva
