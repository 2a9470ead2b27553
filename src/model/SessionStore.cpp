#include "model/SessionStore.h"

#include "model/AppPaths.h"
#include "model/PrivateFiles.h"
#include "model/Guide.h"
#include "model/RecordingManifest.h"
#include "model/SharedJsonCoders.h"
#include "model/WriteFailure.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <system_error>

namespace quorva {

namespace fs = std::filesystem;

// What is remembered of a recording folder's files (kept by SessionStore's
// memory, so not file-local).
namespace sessionfiles {

// What a file is on disk when it is looked at: its summary stays good while
// all of it stays the same.
struct FileStamp {
    bool exists = false;
    int error = 0; // why it couldn't be looked at (not "no such file")
    std::uintmax_t size = 0;
    std::int64_t modified = 0;
    std::uint64_t inode = 0;
    std::uint64_t device = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

FileStamp stampOf(const fs::path& file)
{
    FileStamp stamp;
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        stamp.error = errno == ENOENT ? 0 : errno;
        return stamp;
    }
    stamp.exists = true;
    stamp.size = static_cast<std::uintmax_t>(info.st_size);
    stamp.modified = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    stamp.inode = info.st_ino;
    stamp.device = info.st_dev;
    return stamp;
}

enum class ManifestState { listed, none, damaged, denied, tooLarge, deferred };
enum class GuideState { none, read, damaged, denied, tooLarge };

struct FolderRead {
    FileStamp manifestStamp;
    FileStamp guideStamp;
    ManifestState manifest = ManifestState::none;
    GuideState guide = GuideState::none;
    std::optional<SessionSummary> summary;
};

bool isDenied(int error)
{
    return error == EACCES || error == EPERM;
}

// Reads a record file; its state when that fails.
template <class T, class State>
std::optional<T> readRecord(const fs::path& file, State& state, State damaged, State denied)
{
    std::string bytes;
    try {
        bytes = readFile(file);
    } catch (const std::system_error& error) {
        state = isDenied(error.code().value()) ? denied : damaged;
        return std::nullopt;
    }
    try {
        return sharedJSONDecoder().decode<T>(bytes);
    } catch (const std::exception&) {
        state = damaged;
        return std::nullopt;
    }
}

SessionSummary makeSummary(const fs::path& folder, const RecordingManifest& manifest, const std::optional<Guide>& guide)
{
    SessionSummary s;
    s.id = manifest.id;
    s.directory = folder;
    s.createdAt = manifest.createdAt;
    s.duration = manifest.duration;
    s.frameCount = static_cast<std::int64_t>(manifest.frames.size());
    s.hasAudio = manifest.audioFile.has_value();
    {
        std::error_code ec;
        s.recovered = fs::exists(folder / RecordingFiles::recoveredMarker, ec);
    }

    if (guide) {
        s.guideTitle = guide->title;
        s.stepCount = static_cast<std::int64_t>(guide->steps.size());

        std::map<std::string, std::int64_t> counts;
        std::vector<std::string> firstSeen;
        for (const auto& step : guide->steps) {
            if (!step.appName || step.appName->empty())
                continue;
            if (counts[*step.appName]++ == 0)
                firstSeen.push_back(*step.appName);
        }
        std::int64_t best = 0;
        for (const auto& name : firstSeen) {
            if (counts[name] > best) {
                best = counts[name];
                s.appName = name;
            }
        }
    }

    const std::int64_t index = guide && !guide->steps.empty() ? guide->steps.front().frameIndex : 0;
    const auto frameCount = static_cast<std::int64_t>(manifest.frames.size());
    const FrameRecord* thumbnail = nullptr;
    if (index >= 0 && index < frameCount)
        thumbnail = &manifest.frames[static_cast<std::size_t>(index)];
    else if (!manifest.frames.empty())
        thumbnail = &manifest.frames.front();
    // A stored path that would leave the recording folder is not shown.
    if (thumbnail && isSafeRelativePath(thumbnail->file))
        s.thumbnailFile = thumbnail->file;
    return s;
}

// Reads a recording folder's summary, leaving files above `quickBytes` for
// later (ManifestState::deferred).
FolderRead readFolder(const fs::path& folder, std::uint64_t quickBytes)
{
    FolderRead read;
    read.manifestStamp = stampOf(folder / RecordingFiles::manifest);
    read.guideStamp = stampOf(folder / RecordingFiles::guide);
    const FileStamp& m = read.manifestStamp;
    const FileStamp& g = read.guideStamp;
    if (!m.exists) {
        read.manifest = isDenied(m.error) ? ManifestState::denied : ManifestState::none;
        return read;
    }
    if (m.size > SessionStore::kLargestReadBytes) {
        read.manifest = ManifestState::tooLarge;
        return read;
    }
    if (m.size > quickBytes || (g.exists && g.size > quickBytes && g.size <= SessionStore::kLargestReadBytes)) {
        read.manifest = ManifestState::deferred;
        return read;
    }
    ManifestState state = ManifestState::listed;
    const auto manifest =
        readRecord<RecordingManifest>(folder / RecordingFiles::manifest, state, ManifestState::damaged, ManifestState::denied);
    read.manifest = state;
    if (!manifest)
        return read;
    std::optional<Guide> guide;
    if (g.exists) {
        if (g.size > SessionStore::kLargestReadBytes) {
            read.guide = GuideState::tooLarge;
        } else {
            GuideState guideState = GuideState::read;
            guide = readRecord<Guide>(folder / RecordingFiles::guide, guideState, GuideState::damaged, GuideState::denied);
            read.guide = guideState;
        }
    } else if (isDenied(g.error)) {
        read.guide = GuideState::denied;
    }
    read.summary = makeSummary(folder, *manifest, guide);
    return read;
}

// Of several folders holding one identifier, the one listed: the folder
// named by it, else the first by name.
bool preferredOver(const SessionSummary& candidate, const SessionSummary& kept)
{
    const std::string name = candidate.id.toString();
    return candidate.directory.filename() == name && kept.directory.filename() != name;
}

} // namespace sessionfiles

// The summaries made so far, by folder, with the files they were made from.
struct SessionStore::SummaryMemory {
    std::mutex mutex;
    std::map<fs::path, sessionfiles::FolderRead> folders;

    // The summary of `folder`: remembered while its files stay as they were.
    sessionfiles::FolderRead read(const fs::path& folder, std::uint64_t quickBytes)
    {
        using namespace sessionfiles;
        const FileStamp manifest = stampOf(folder / RecordingFiles::manifest);
        const FileStamp guide = stampOf(folder / RecordingFiles::guide);
        {
            std::lock_guard lock(mutex);
            if (const auto it = folders.find(folder);
                it != folders.end() && it->second.manifestStamp == manifest && it->second.guideStamp == guide) {
                FolderRead copy = it->second;
                // The marker of a recovered recording may have gone meanwhile.
                if (copy.summary) {
                    std::error_code ec;
                    copy.summary->recovered = fs::exists(folder / RecordingFiles::recoveredMarker, ec);
                }
                return copy;
            }
        }
        FolderRead fresh = readFolder(folder, quickBytes);
        if (fresh.manifest != ManifestState::deferred) {
            std::lock_guard lock(mutex);
            folders.insert_or_assign(folder, fresh);
        }
        return fresh;
    }
};

SessionStore::SessionStore() : SessionStore(defaultRoot()) {}

SessionStore::SessionStore(fs::path root) : root_(std::move(root)), memory_(std::make_shared<SummaryMemory>())
{
    std::error_code ec;
    createPrivateFolders(root_, ec);
}

fs::path SessionStore::defaultRoot()
{
    const fs::path base = applicationSupportDirectory().value_or(temporaryDirectory());
    return base / "Quorva" / "Sessions";
}

SessionStore::Listing SessionStore::list(std::uint64_t quickReadBytes) const
{
    using namespace sessionfiles;
    Listing listing;
    Problems& problems = listing.problems;
    struct stat rootInfo {};
    if (::stat(root_.c_str(), &rootInfo) != 0) {
        if (errno != ENOENT)
            problems.sessionsFolder = describeReadFailure(errno, root_);
        else
            problems.sessionsFolder = "The folder " + root_.string() + " doesn't exist and couldn't be made.";
        return listing;
    }
    if (!S_ISDIR(rootInfo.st_mode)) {
        problems.sessionsFolder = root_.string() + " is a file, not a folder.";
        return listing;
    }
    std::vector<fs::path> entries;
    {
        std::error_code ec;
        fs::directory_iterator it(root_, ec);
        if (ec) {
            problems.sessionsFolder = describeReadFailure(ec.value(), root_);
            return listing;
        }
        for (const fs::directory_iterator end; it != end; it.increment(ec)) {
            if (ec)
                break;
            entries.push_back(it->path());
        }
        std::sort(entries.begin(), entries.end());
    }

    std::map<Uuid, std::size_t> byID;
    for (const auto& entry : entries) {
        struct stat info {};
        if (::lstat(entry.c_str(), &info) != 0)
            continue;
        if (S_ISLNK(info.st_mode)) {
            // A link is never followed: a recording folder is Quorva's own.
            std::error_code ec;
            if (fs::is_directory(entry, ec) && fs::exists(entry / RecordingFiles::manifest, ec))
                problems.linkedEntries.push_back(entry);
            continue;
        }
        if (!S_ISDIR(info.st_mode))
            continue;
        removeAtomicWriteLeftovers(entry);
        const FolderRead read = memory_->read(entry, quickReadBytes);
        switch (read.manifest) {
        case ManifestState::none: continue;
        case ManifestState::damaged: problems.unreadableManifests.push_back(entry / RecordingFiles::manifest); continue;
        case ManifestState::denied: problems.deniedManifests.push_back(entry / RecordingFiles::manifest); continue;
        case ManifestState::tooLarge: problems.tooLargeFiles.push_back(entry / RecordingFiles::manifest); continue;
        case ManifestState::deferred: listing.deferred.push_back(entry); continue;
        case ManifestState::listed: break;
        }
        switch (read.guide) {
        case GuideState::damaged: problems.unreadableGuides.push_back(entry / RecordingFiles::guide); break;
        case GuideState::denied: problems.deniedGuides.push_back(entry / RecordingFiles::guide); break;
        case GuideState::tooLarge: problems.tooLargeFiles.push_back(entry / RecordingFiles::guide); break;
        default: break;
        }
        SessionSummary summary = *read.summary;
        if (const auto it = byID.find(summary.id); it != byID.end()) {
            SessionSummary& kept = listing.sessions[it->second];
            if (preferredOver(summary, kept)) {
                problems.duplicateFolders.push_back(kept.directory);
                kept = std::move(summary);
            } else {
                problems.duplicateFolders.push_back(summary.directory);
            }
            continue;
        }
        byID.emplace(summary.id, listing.sessions.size());
        listing.sessions.push_back(std::move(summary));
    }
    std::sort(problems.duplicateFolders.begin(), problems.duplicateFolders.end());
    std::stable_sort(listing.sessions.begin(), listing.sessions.end(),
                     [](const SessionSummary& a, const SessionSummary& b) { return a.createdAt > b.createdAt; });
    return listing;
}

std::vector<SessionSummary> SessionStore::listSessions() const
{
    return list().sessions;
}

SessionStore::Problems SessionStore::problems() const
{
    return list().problems;
}

void SessionStore::summarize(const std::vector<fs::path>& folders) const
{
    for (const auto& folder : folders)
        memory_->read(folder, kLargestReadBytes);
}

std::optional<SessionSummary> SessionStore::loadSessionSummary(const fs::path& folder)
{
    removeAtomicWriteLeftovers(folder);
    return sessionfiles::readFolder(folder, kLargestReadBytes).summary;
}

void SessionStore::renameGuide(const Uuid& recordingID, const std::string& title) const
{
    const fs::path file = folderFor(recordingID) / RecordingFiles::guide;
    std::error_code ec;
    if (!fs::exists(file, ec))
        throw StoreError::missing(RecordingFiles::guide);
    Guide guide;
    try {
        guide = sharedJSONDecoder().read<Guide>(file);
    } catch (const std::exception&) {
        throw StoreError::corrupt(RecordingFiles::guide);
    }
    guide.title = title;
    guide.updatedAt = now();
    sharedJSONEncoder().write(guide, file);
}

fs::path SessionStore::makeFramesFolder(const Uuid& recordingID) const
{
    const fs::path folder = folderFor(recordingID);
    createPrivateFolders(folder / RecordingFiles::frames);
    return folder;
}

std::int64_t SessionStore::folderSize(const fs::path& folder)
{
    std::int64_t total = 0;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    if (ec)
        return 0;
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            break;
        std::error_code sizeError;
        // Temporary files of saves (in progress, or left by an interrupted
        // one) are not part of the recording.
        if (it->is_regular_file(sizeError) && !isAtomicWriteTemporaryName(it->path().filename().string())) {
            const auto size = it->file_size(sizeError);
            if (!sizeError)
                total += static_cast<std::int64_t>(size);
        }
    }
    return total;
}

} // namespace quorva
