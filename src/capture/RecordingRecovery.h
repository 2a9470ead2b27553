#pragma once

#include "model/IsoDate.h"
#include "model/SessionStore.h"
#include "model/Uuid.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorva {

// What the start-up recovery of recordings cut off (the application crashed,
// was killed or the computer lost power while recording or stopping) found.
struct RecordingRecovery {
    // How the recording ended, as its folder tells.
    enum class Ending {
        recording, // cut off while recording
        stopping,  // cut off while its files were being written
        diskFull,  // stopped, but its files couldn't be written: the disk was full
    };

    // One recording finished from what is on disk; listed as "Recovered
    // recording", ready for its guide (cut off while recording) or to have it
    // generated at once (its stop had begun).
    struct Recovered {
        Uuid id;
        std::filesystem::path folder;
        Date createdAt{};
        Ending ending = Ending::recording;
        std::size_t frames = 0;
        // Frames on disk that the last save while recording did not list yet
        // (written between that save and the end), taken back.
        std::size_t framesTakenBack = 0;
        // The saved manifest could not be used (damaged, or naming no frame on
        // disk): the recording was rebuilt from its frames folder, its events
        // and its narration. Where the damaged file was kept, if it was.
        bool rebuilt = false;
        std::optional<std::filesystem::path> damagedManifestCopy;
        bool narration = false;
        std::size_t events = 0;
        // Saved events that could not be read: kept under this name.
        std::optional<std::filesystem::path> damagedEventsCopy;
    };
    std::vector<Recovered> recovered;
    // Folders of cut-off recordings that hold nothing that could be kept (no
    // frame and no narration on disk); the caller moves them to the Trash
    // after saying so. A folder with a frame or narration is never here.
    std::vector<std::filesystem::path> unusable;
    // Recordings that could not be finished because the disk is full: left
    // exactly as they are, and finished once there is room.
    std::vector<std::filesystem::path> waitingForSpace;
    // Recordings that could not be finished now for another reason (the
    // sentence says which): left as they are, tried again at the next start.
    std::vector<std::pair<std::filesystem::path, std::string>> notFinished;

    bool empty() const
    {
        return recovered.empty() && unusable.empty() && waitingForSpace.empty() && notFinished.empty();
    }
    std::vector<Uuid> recoveredIDs() const;

    // The folders of `store` cut off before their recording stopped: a
    // recording folder (named by an identifier, a real folder) without a
    // "manifest.json" of a finished recording. Reads no file; quick.
    static std::vector<std::filesystem::path> cutOff(const SessionStore& store);

    // Finishes the folders given (see cutOff): keeps every frame on disk
    // (times from the saved manifest, else from the files' times), the
    // fingerprints saved or made again from the pictures, the saved events
    // (typed text only as bullets), the narration when it can be read, and
    // writes "manifest.json" with a "recovered" mark. A saved manifest that
    // can't be used is kept as "manifest.partial.json.damaged", unreadable
    // events as "events.json.damaged" (never over an earlier copy). Nothing
    // holding a frame or narration is ever given up. No recording may run in
    // these folders. Never throws.
    static RecordingRecovery recover(const std::vector<std::filesystem::path>& folders);

    // cutOff and recover in one (run at start-up before any recording starts).
    static RecordingRecovery run(const SessionStore& store);

    // The notice for the user: a title and a message saying what was found
    // and kept; empty when there is nothing to say.
    std::pair<std::string, std::string> notice() const;
};

} // namespace quorva
