#pragma once

// Whether the process that wrote a file (a temporary file of an interrupted
// save, an export's work folder) is gone.

namespace quorva {

// True when the process `pid`, which last wrote something at `writtenAt`
// (seconds since the epoch), has ended: no process has that id, or the one
// that has it now started after that moment.
bool writerHasEnded(long pid, double writtenAt);

} // namespace quorva
