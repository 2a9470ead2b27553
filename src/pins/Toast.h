#pragma once

// A short confirmation near the top of the main screen: one line of text in
// a capsule, gone after 1.8 seconds or when the next toast replaces it. It
// takes no focus and lets clicks through.

#include <string>

class QWidget;

namespace quorva {

void showToast(const std::string& title, const std::string& symbol);
// The toast on screen, if any (for tests).
QWidget* currentToast();

} // namespace quorva
