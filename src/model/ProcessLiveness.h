#pragma once

// Whether the process that wrote a file (a temporary file of an interrupted
// save, an export's work folder) is gone.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace quorva {

// True when the process `pid`, which last wrote something at `writtenAt`
// (seconds since the epoch), has ended: no process has that id, or the one
// that has it now started after that moment.
bool writerHasEnded(long pid, double writtenAt);

// Removes, with all they hold, the folders directly inside `parent` whose
// name `writerOf` reads a process id from (the process writing into it)
// when that process has ended; this process's own stay. Returns how many
// went; never throws.
std::size_t removeFoldersOfEndedWriters(const std::filesystem::path& parent,
                                        const std::function<std::optional<long>(std::string_view name)>& writerOf);

} // namespace quorva
