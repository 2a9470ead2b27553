#pragma once

#include "generation/FingerprintStore.h"
#include "generation/FrameTimeline.h"
#include "model/RecordingManifest.h"
#include "model/TimelineEvent.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace quorva {

// One finished recording folder, loaded: consistent once made (as many
// fingerprints as manifest frames as frame times).
struct RecordingData {
    std::filesystem::path directory;
    RecordingManifest manifest;
    std::vector<TimelineEvent> events; // empty when "events.json" is missing or unreadable
    FingerprintStore fingerprints;
    FrameTimeline timeline;

    // The picture file of a frame inside the recording folder; nothing for an
    // index out of range or a stored path that would leave the folder.
    std::optional<std::filesystem::path> framePath(std::int64_t frameIndex) const;

    // The narration audio inside the recording folder; nothing without one or
    // when its stored name would leave the folder.
    std::optional<std::filesystem::path> audioPath() const;
};

// Reads "manifest.json", "events.json" and "fingerprints.bin" of a recording
// folder. Writes nothing. Throws StoreError naming the file that is missing
// or cannot be used.
RecordingData loadRecordingData(const std::filesystem::path& folder);

} // namespace quorva
