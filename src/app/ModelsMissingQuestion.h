#pragma once

#include <string>

namespace quorva {

// The question asked when a recording starts without the models that turn it
// into a polished guide: while they download it says how far the download
// is; when none is running (offline, failed, never started) it says so
// instead of pretending a download is under way.
struct ModelsMissingQuestion {
    std::string message;
    std::string informativeText;
    std::string waitButton;   // rejects
    std::string recordButton; // accepts: "Record now"
};

ModelsMissingQuestion modelsMissingQuestion(bool downloading, int percent);

} // namespace quorva
