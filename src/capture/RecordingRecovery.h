#pragma once

#include "model/SessionStore.h"
#include "model/Uuid.h"

#include <filesystem>
#include <string>
#include <vector>

namespace quorva {

// What the start-up recovery of recordings cut off (the application crashed,
// was killed or the computer lost power while recording) found.
struct RecordingRecovery {
    // Recordings finished from what their recording had saved so far; listed
    // as "Recovered recording" and ready for their guide.
    std::vector<Uuid> recovered;
    // Folders of cut-off recordings that hold nothing usable (no frame on
    // disk, or no saved manifest); the caller removes them after saying so.
    std::vector<std::filesystem::path> unusable;

    bool empty() const { return recovered.empty() && unusable.empty(); }

    // Finishes every recording folder of `store` that has no "manifest.json"
    // but a "manifest.partial.json": keeps the saved frames whose picture is
    // on disk and whose fingerprint was saved, the saved events (typed text
    // only as bullets), the narration audio when it can be read, and writes
    // "manifest.json" with a "recovered" mark. Saved events that can't be read
    // are kept as "events.json.damaged" (never over an earlier copy) and the
    // recording goes on without events. Run at start-up, before any
    // recording starts and before the first listing. Never throws.
    static RecordingRecovery run(const SessionStore& store);

    // The notice for the user: a title and a message; empty when there is
    // nothing to say.
    std::pair<std::string, std::string> notice() const;
};

} // namespace quorva
