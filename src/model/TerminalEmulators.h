#pragma once

#include <string_view>

namespace quorva {

// Whether one of a program's names (its process's command, its window's
// class, its desktop entry's id, the name it shows) is a terminal
// emulator's: a word of the known terminals in it (case aside, so
// "org.kde.konsole", "XTerm" and "QTerminal" count). Pure.
bool isTerminalEmulatorName(std::string_view name);

} // namespace quorva
