#include "model/SessionStore.h"

#include "model/AppPaths.h"
#include "model/PrivateFiles.h"
#include "model/Guide.h"
#include "model/RecordingManifest.h"
#include "model/SharedJsonCoders.h"

#include <algorithm>
#include <map>
#include <system_error>

namespace quorva {

namespace fs = std::filesystem;

SessionStore::SessionStore() : SessionStore(defaultRoot()) {}

SessionStore::SessionStore(fs::path root) : root_(std::move(root))
{
    std::error_code ec;
    createPrivateFolders(root_, ec);
}

fs::path SessionStore::defaultRoot()
{
    const fs::path base = applicationSupportDirectory().value_or(temporaryDirectory());
    return base / "Quorva" / "Sessions";
}

namespace {

std::vector<fs::path> entriesByName(const fs::path& root)
{
    std::vector<fs::path> entries;
    std::error_code ec;
    fs::directory_iterator it(root, ec);
    if (ec)
        return entries;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            break;
        entries.push_back(it->path());
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

// Of several folders holding one identifier, the one listed: the folder
// named by it, else the first by name.
bool preferredOver(const SessionSummary& candidate, const SessionSummary& kept)
{
    const std::string name = candidate.id.toString();
    return candidate.directory.filename() == name && kept.directory.filename() != name;
}

} // namespace

std::vector<SessionSummary> SessionStore::listSessions() const
{
    std::vector<SessionSummary> out;
    std::map<Uuid, std::size_t> byID;
    for (const auto& entry : entriesByName(root_)) {
        auto summary = loadSessionSummary(entry);
        if (!summary)
            continue;
        if (const auto it = byID.find(summary->id); it != byID.end()) {
            if (preferredOver(*summary, out[it->second]))
                out[it->second] = std::move(*summary);
            continue;
        }
        byID.emplace(summary->id, out.size());
        out.push_back(std::move(*summary));
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const SessionSummary& a, const SessionSummary& b) { return a.createdAt > b.createdAt; });
    return out;
}

SessionStore::Problems SessionStore::problems() const
{
    Problems problems;
    std::map<Uuid, SessionSummary> kept;
    std::vector<SessionSummary> all;
    for (const auto& entry : entriesByName(root_)) {
        std::error_code ec;
        if (!fs::is_directory(entry, ec))
            continue;
        const fs::path manifest = entry / RecordingFiles::manifest;
        if (!fs::exists(manifest, ec))
            continue;
        auto summary = loadSessionSummary(entry);
        if (!summary) {
            problems.unreadableManifests.push_back(manifest);
            continue;
        }
        const fs::path guide = entry / RecordingFiles::guide;
        if (!summary->guideTitle && fs::exists(guide, ec))
            problems.unreadableGuides.push_back(guide);
        const auto it = kept.find(summary->id);
        if (it == kept.end())
            kept.emplace(summary->id, *summary);
        else if (preferredOver(*summary, it->second)) {
            problems.duplicateFolders.push_back(it->second.directory);
            it->second = *summary;
        } else {
            problems.duplicateFolders.push_back(summary->directory);
        }
    }
    std::sort(problems.duplicateFolders.begin(), problems.duplicateFolders.end());
    return problems;
}

std::optional<SessionSummary> SessionStore::loadSessionSummary(const fs::path& folder)
{
    removeAtomicWriteLeftovers(folder);
    RecordingManifest manifest;
    try {
        manifest = sharedJSONDecoder().read<RecordingManifest>(folder / RecordingFiles::manifest);
    } catch (const std::exception&) {
        return std::nullopt;
    }

    std::optional<Guide> guide;
    try {
        const fs::path guideFile = folder / RecordingFiles::guide;
        std::error_code ec;
        if (fs::exists(guideFile, ec))
            guide = sharedJSONDecoder().read<Guide>(guideFile);
    } catch (const std::exception&) {
        guide.reset();
    }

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
