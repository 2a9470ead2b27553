#pragma once

#include <string>
#include <vector>

namespace quorva {

// Starts `argv` (argv[0] an absolute program path) once the current process
// has exited, from a detached helper that polls every 0.2 seconds. No shell
// is involved: the arguments reach the program exactly as given. Answers
// whether the helper could be started; the new program's fate is not known.
bool relaunchAfterExit(const std::vector<std::string>& argv);

// This program (/proc/self/exe) with the arguments it was started with.
std::vector<std::string> currentProgramArguments();

} // namespace quorva
