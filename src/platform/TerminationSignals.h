#pragma once

// Quits the event loop on SIGTERM, SIGINT and SIGHUP (a logout, Ctrl+C in a
// terminal, a closed terminal) instead of ending the process on the spot, so
// the code after the loop still runs: a recording under way is saved.

namespace quorva {

// Installs the handlers once; a signal then asks the running
// QCoreApplication to quit. A second signal while quitting ends the process
// as the default action would.
void quitEventLoopOnTerminationSignals();

} // namespace quorva
