#pragma once

// What one raw recording holds, read once from its folder for the recording
// inspector: the manifest, the input events and their timeline, the folder's
// size on disk and the narration's length. Never writes to the folder.

#include "editor/RecordingTimeline.h"
#include "model/RecordingManifest.h"

#include <QString>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace quorva {

struct LoadedRecording {
    std::filesystem::path directory;
    RecordingManifest manifest;
    std::vector<TimelineEvent> events;
    std::vector<TimelineEntry> entries;
    std::int64_t diskSize = 0;
    std::optional<double> audioDuration;

    // Throws StoreError when "manifest.json" is missing or unreadable; a
    // missing or unreadable "events.json" or audio file is no error. Runs on
    // any thread.
    static LoadedRecording load(const std::filesystem::path& directory);

    struct Stats {
        std::int64_t clicks = 0;
        std::int64_t namedClicks = 0;
        std::int64_t keyPresses = 0;
    };
    Stats stats() const;
    // The statistics grid, row by row: (label, value).
    std::vector<std::pair<QString, QString>> statsCells() const;
};

// Seconds as minutes and seconds, "1:05".
QString minutesSeconds(double seconds);
// Bytes in the file style, "12.3 MB".
QString byteCount(std::int64_t bytes);

} // namespace quorva
