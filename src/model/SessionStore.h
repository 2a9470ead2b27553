#pragma once

#include "model/IsoDate.h"
#include "model/StoreError.h"
#include "model/Uuid.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorva {

// The names of the entries of a recording folder.
namespace RecordingFiles {
inline constexpr const char* manifest = "manifest.json";
inline constexpr const char* events = "events.json";
inline constexpr const char* fingerprints = "fingerprints.bin";
inline constexpr const char* audio = "audio.caf";
inline constexpr const char* frames = "frames";
inline constexpr const char* transcript = "transcript.json";
inline constexpr const char* guide = "guide.json";
inline constexpr const char* uploads = "uploads";
inline constexpr const char* pipelineDebug = "pipeline-debug.json";
inline constexpr const char* polishDebug = "polish-debug.json";
// The manifest of a recording still running, saved at intervals so that a
// recording cut off (crash, kill, power loss) can be recovered at the next
// start; replaced by "manifest.json" when the recording stops.
inline constexpr const char* progressManifest = "manifest.partial.json";
// Present in a recording recovered that way (its row says so until it has a guide).
inline constexpr const char* recoveredMarker = "recovered";
// How far a recording got, told by one empty file made when it starts
// ("recording"), renamed when it starts to stop ("stopping") and, when the
// stop could not write the recording's files on a full disk, renamed again
// ("disk-full"); removed once its manifest is written. Renaming takes no
// space, so the mark holds even on a disk that has none left.
inline constexpr const char* recordingMarker = "recording";
inline constexpr const char* stoppingMarker = "stopping";
inline constexpr const char* diskFullMarker = "disk-full";
// Present while the recording's guide is generated (made when the recording
// stops, or when a generation starts; removed when the generation ends): a
// guide whose generation was cut off is generated again at the next start.
inline constexpr const char* generatingMarker = "generating";
// Added to the name of a file of a recovered recording that could not be
// read ("events.json.damaged", then "-2", "-3"...): kept, never overwritten.
inline constexpr const char* damagedSuffix = ".damaged";
} // namespace RecordingFiles

// One library row per recording, rebuilt from its files on every listing.
struct SessionSummary {
    Uuid id;
    std::filesystem::path directory; // the folder as the listing found it
    Date createdAt{};
    double duration = 0;
    std::int64_t frameCount = 0;
    bool hasAudio = false;
    std::optional<std::string> guideTitle;
    std::optional<std::int64_t> stepCount;
    std::optional<std::string> appName;
    std::optional<std::string> thumbnailFile; // relative to `directory`
    bool recovered = false;                   // recovered after the application ended during the recording

    friend bool operator==(const SessionSummary&, const SessionSummary&) = default;
};

// The folder of recordings ("Quorva/Sessions" in the user's data folder), one
// folder per recording named by its upper-case identifier. Copies share one
// memory of the summaries already made, each kept while its files stay as
// they were (size, time and identity), so that a listing reads only what
// changed.
class SessionStore {
public:
    // Files of a recording read at once by a quick listing; larger ones are
    // read later, off the main thread (see Listing::deferred).
    static constexpr std::uint64_t kQuickReadBytes = std::uint64_t{2} << 20;
    // Files larger than this are not read at all (no recording's manifest or
    // guide comes near it).
    static constexpr std::uint64_t kLargestReadBytes = std::uint64_t{256} << 20;

    // The standard place; created with its parents (errors are ignored here
    // and show up in the operations).
    SessionStore();
    explicit SessionStore(std::filesystem::path root);

    static std::filesystem::path defaultRoot();

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path folderFor(const Uuid& id) const { return root_ / id.toString(); }

    // All recordings with a readable manifest, newest first (stable for equal
    // times), one row per identifier (see problems()). Never fails: an
    // unlistable folder gives an empty list.
    std::vector<SessionSummary> listSessions() const;

    // What the listing leaves out or shows incompletely, for the user's
    // notice: recordings whose "manifest.json" exists but is damaged (not
    // listed) or can't be opened (not listed), whose "guide.json" exists but
    // is damaged or can't be opened (listed without their guide), whose files
    // are too large to be read, folders holding a recording whose identifier
    // another folder already holds (the folder named by the identifier is
    // listed, else the first by name), entries that are symbolic links
    // (never followed, not listed), and the sessions folder itself when it
    // is not a folder or can't be read. Nothing is changed on disk. Never fails.
    struct Problems {
        std::vector<std::filesystem::path> unreadableManifests;
        std::vector<std::filesystem::path> deniedManifests;
        std::vector<std::filesystem::path> unreadableGuides;
        std::vector<std::filesystem::path> deniedGuides;
        std::vector<std::filesystem::path> tooLargeFiles;
        std::vector<std::filesystem::path> duplicateFolders;
        std::vector<std::filesystem::path> linkedEntries;
        // The sessions folder can't be used: why, for the user.
        std::optional<std::string> sessionsFolder;
        bool empty() const
        {
            return unreadableManifests.empty() && deniedManifests.empty() && unreadableGuides.empty()
                   && deniedGuides.empty() && tooLargeFiles.empty() && duplicateFolders.empty()
                   && linkedEntries.empty() && !sessionsFolder;
        }
    };
    Problems problems() const;

    // One pass over the sessions folder: the summaries, what is wrong, and
    // the recordings left out because a file of theirs is larger than
    // `quickReadBytes` and was not read yet (summarize() reads them; the
    // next listing then has them).
    struct Listing {
        std::vector<SessionSummary> sessions;
        Problems problems;
        std::vector<std::filesystem::path> deferred;
    };
    Listing list(std::uint64_t quickReadBytes = kLargestReadBytes) const;

    // Reads the recordings `folders` whatever their size (up to
    // kLargestReadBytes) and keeps their summaries for the next listing.
    // Any thread; never fails.
    void summarize(const std::vector<std::filesystem::path>& folders) const;

    // Nothing when the folder has no readable manifest. Never fails. Removes
    // the temporary files left in the folder by interrupted saves.
    static std::optional<SessionSummary> loadSessionSummary(const std::filesystem::path& folder);

    // Sets the guide's title (as given) and stamps it as updated now. Throws
    // StoreError for a missing or unreadable guide, the write's own error
    // otherwise; the file is unchanged unless the write succeeds.
    void renameGuide(const Uuid& recordingID, const std::string& title) const;

    // Creates the recording folder and its "frames" folder; returns the
    // recording folder. Throws std::filesystem::filesystem_error.
    std::filesystem::path makeFramesFolder(const Uuid& recordingID) const;

    // Total size in bytes of every file below `folder`, temporary files of
    // saves not counted; 0 when it cannot be read.
    static std::int64_t folderSize(const std::filesystem::path& folder);

    struct SummaryMemory;

private:
    std::filesystem::path root_;
    std::shared_ptr<SummaryMemory> memory_;
};

} // namespace quorva
