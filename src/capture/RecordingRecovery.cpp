#include "capture/RecordingRecovery.h"

#include "model/AtomicFile.h"
#include "model/FrameFingerprint.h"
#include "model/LocalDates.h"
#include "model/Logger.h"
#include "model/RecordingManifest.h"
#include "model/SharedJsonCoders.h"
#include "model/TimelineEvent.h"
#include "model/WriteFailure.h"
#include "platform/CafAudioFile.h"
#include "platform/ImageLoader.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <map>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>

namespace quorva {

namespace fs = std::filesystem;

namespace {
const Logger& recordingRecoveryLog()
{
    static const Logger logger("Recovery");
    return logger;
}

// Written when a recording folder holds something but nothing a recording
// can be made of (narration without any picture, pictures that can't be
// read): the folder stays as it is and is told of once.
constexpr const char* kKeptAsItIs = "kept-as-it-is";

double wallSeconds(const struct timespec& time)
{
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
}

std::optional<double> modifiedAt(const fs::path& file)
{
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0)
        return std::nullopt;
    return wallSeconds(info.st_mtim);
}

// When the folder was made (the recording's start, give or take the moment
// its capture took to start); nothing where the file system doesn't say.
std::optional<double> bornAt(const fs::path& folder)
{
    struct statx info {};
    if (::statx(AT_FDCWD, folder.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &info) != 0 || !(info.stx_mask & STATX_BTIME))
        return std::nullopt;
    return static_cast<double>(info.stx_btime.tv_sec) + static_cast<double>(info.stx_btime.tv_nsec) * 1e-9;
}

Date dateOf(double wall)
{
    return Date(std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(wall)));
}

double toWall(Date date)
{
    return std::chrono::duration<double>(date.time_since_epoch()).count();
}

// A frame picture the screen recorder wrote: "frames/" + six or more digits + ".jpg".
struct DiskFrame {
    std::int64_t index = 0;
    std::string relative;
    fs::path path;
    double modified = 0;
};

std::optional<std::int64_t> frameIndexOf(const std::string& name)
{
    if (name.size() < 10 || name.size() > 22 || name.compare(name.size() - 4, 4, ".jpg") != 0)
        return std::nullopt;
    const std::string digits = name.substr(0, name.size() - 4);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::stoll(digits);
}

std::vector<DiskFrame> framesOnDisk(const fs::path& folder)
{
    std::vector<DiskFrame> frames;
    const fs::path framesFolder = folder / RecordingFiles::frames;
    std::error_code ec;
    if (fs::is_symlink(framesFolder, ec))
        return frames;
    fs::directory_iterator it(framesFolder, ec);
    if (ec)
        return frames;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            break;
        const std::string name = it->path().filename().string();
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        // A picture the writer had not finished when the recording was cut off.
        if (name.size() > 9 && name.front() == '.' && name.ends_with(".jpg.partial")) {
            ::unlink(it->path().c_str());
            continue;
        }
        const auto index = frameIndexOf(name);
        if (!index || info.st_size == 0)
            continue;
        frames.push_back({*index, std::string(RecordingFiles::frames) + "/" + name, it->path(), wallSeconds(info.st_mtim)});
    }
    std::sort(frames.begin(), frames.end(), [](const DiskFrame& a, const DiskFrame& b) { return a.index < b.index; });
    return frames;
}

struct Audio {
    double seconds = 0;
    double modified = 0;
};

std::optional<Audio> readableAudio(const fs::path& folder)
{
    const fs::path file = folder / RecordingFiles::audio;
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(file, ec)))
        return std::nullopt;
    try {
        const CafAudioFile audio = CafAudioFile::open(file);
        if (audio.frameCount() <= 0)
            return std::nullopt;
        return Audio{audio.durationSeconds(), modifiedAt(file).value_or(0)};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

RecordingRecovery::Ending endingOf(const fs::path& folder)
{
    std::error_code ec;
    if (fs::exists(folder / RecordingFiles::diskFullMarker, ec))
        return RecordingRecovery::Ending::diskFull;
    if (fs::exists(folder / RecordingFiles::stoppingMarker, ec))
        return RecordingRecovery::Ending::stopping;
    return RecordingRecovery::Ending::recording;
}

double clampSeconds(double value)
{
    if (!std::isfinite(value) || value < 0)
        return 0;
    return std::min(value, RecordingManifest::maxSeconds);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

enum class SalvageOutcome { recovered, unusable, keptAsItIs, waitingForSpace, notFinished, alreadyTold };

struct FolderResult {
    SalvageOutcome outcome = SalvageOutcome::notFinished;
    RecordingRecovery::Recovered recovered;
    std::string reason;
};

FolderResult recoverFolder(const fs::path& folder)
{
    FolderResult result;
    std::error_code ec;
    const auto id = Uuid::fromString(folder.filename().string());
    if (!id) {
        result.reason = "its folder is not named by a recording";
        return result;
    }
    if (fs::exists(folder / kKeptAsItIs, ec)) {
        result.outcome = SalvageOutcome::alreadyTold;
        return result;
    }

    // The saved manifest is a guide to the frames, never the only word on them.
    const fs::path partial = folder / RecordingFiles::progressManifest;
    std::optional<RecordingManifest> saved;
    bool savedDamaged = false;
    if (fs::exists(fs::symlink_status(partial, ec))) {
        try {
            saved = sharedJSONDecoder().read<RecordingManifest>(partial);
        } catch (const std::exception& error) {
            savedDamaged = true;
            recordingRecoveryLog().error("The saved manifest of {} cannot be read: {}", folder.string(), error.what());
        }
    }
    const std::vector<DiskFrame> onDisk = framesOnDisk(folder);
    const std::optional<Audio> audio = readableAudio(folder);
    if (onDisk.empty()) {
        if (!audio) {
            result.outcome = SalvageOutcome::unusable;
            return result;
        }
        writeFileAtomically(folder / kKeptAsItIs, "", kRecordFileWrite);
        result.outcome = SalvageOutcome::keptAsItIs;
        result.reason = "it holds narration but no picture of the screen";
        return result;
    }

    // Times of the frames the saved manifest lists with a picture on disk.
    std::map<std::string, double> savedTimes;
    if (saved)
        for (const auto& frame : saved->frames)
            if (isSafeRelativePath(frame.file) && std::isfinite(frame.time) && frame.time >= 0)
                savedTimes.emplace(frame.file, frame.time);
    std::vector<double> offsets;
    for (const auto& frame : onDisk)
        if (const auto it = savedTimes.find(frame.relative); it != savedTimes.end())
            offsets.push_back(frame.modified - it->second);
    const bool rebuilt = !saved || offsets.empty();
    // The wall-clock moment of the recording's second 0.
    double zero = 0;
    if (!offsets.empty())
        zero = median(offsets);
    else if (saved)
        zero = toWall(saved->createdAt);
    else
        zero = std::min(bornAt(folder).value_or(onDisk.front().modified), onDisk.front().modified);

    // The capture's size: the saved display, else the first picture's own.
    std::optional<DisplayInfo> display;
    if (!rebuilt && saved->display.pixelWidth > 0 && saved->display.pixelHeight > 0)
        display = saved->display;
    if (!display) {
        for (const auto& frame : onDisk) {
            if (const auto size = readImageSize(frame.path); size && size->width() > 0 && size->height() > 0) {
                display = DisplayInfo{0, double(size->width()), double(size->height()), size->width(), size->height()};
                break;
            }
        }
    }
    if (!display) {
        writeFileAtomically(folder / kKeptAsItIs, "", kRecordFileWrite);
        result.outcome = SalvageOutcome::keptAsItIs;
        result.reason = "none of its pictures of the screen can be read";
        return result;
    }
    const int fingerprintHeight = !rebuilt && saved->fingerprintHeight > 0
                                      ? static_cast<int>(saved->fingerprintHeight)
                                      : fingerprint::heightFor(display->pixelWidth, display->pixelHeight);
    const std::size_t perFrame = static_cast<std::size_t>(fingerprint::kWidth) * static_cast<std::size_t>(fingerprintHeight);
    // The recorder saves fingerprint n for frame n, in index order.
    const std::string savedPrints = tryReadFile(folder / RecordingFiles::fingerprints).value_or(std::string());
    const std::size_t savedPrintCount = perFrame ? savedPrints.size() / perFrame : 0;

    RecordingManifest manifest;
    manifest.id = *id;
    manifest.createdAt = saved ? saved->createdAt : wholeSeconds(dateOf(zero));
    manifest.display = *display;
    manifest.fingerprintWidth = fingerprint::kWidth;
    manifest.fingerprintHeight = fingerprintHeight;
    std::string prints;
    std::size_t takenBack = 0;
    double lastTime = 0;
    for (const auto& frame : onDisk) {
        std::string print;
        if (frame.index >= 0 && static_cast<std::size_t>(frame.index) < savedPrintCount) {
            print = savedPrints.substr(static_cast<std::size_t>(frame.index) * perFrame, perFrame);
        } else {
            // Written after the last save: its fingerprint is made again from its picture.
            const auto image = loadImage(frame.path);
            if (!image || image->width() != display->pixelWidth || image->height() != display->pixelHeight)
                continue;
            const auto made = fingerprint::make(image->constBits(), image->width(), image->height(),
                                                static_cast<int>(image->bytesPerLine()), fingerprint::kWidth,
                                                fingerprintHeight);
            if (!made)
                continue;
            print.assign(made->begin(), made->end());
        }
        const auto savedTime = savedTimes.find(frame.relative);
        if (savedTime == savedTimes.end())
            ++takenBack;
        double time = clampSeconds(savedTime != savedTimes.end() ? savedTime->second : frame.modified - zero);
        time = std::max(time, lastTime);
        lastTime = time;
        manifest.frames.push_back({static_cast<std::int64_t>(manifest.frames.size()), time, frame.relative});
        prints += print;
    }
    if (manifest.frames.empty()) {
        writeFileAtomically(folder / kKeptAsItIs, "", kRecordFileWrite);
        result.outcome = SalvageOutcome::keptAsItIs;
        result.reason = "none of its pictures of the screen can be read";
        return result;
    }

    RecordingRecovery::Recovered& r = result.recovered;
    r.id = *id;
    r.folder = folder;
    r.createdAt = manifest.createdAt;
    r.ending = endingOf(folder);
    r.frames = manifest.frames.size();
    r.framesTakenBack = rebuilt ? 0 : takenBack;
    r.rebuilt = rebuilt;

    // Events: those saved, else none (the damaged ones kept aside).
    const fs::path eventsFile = folder / RecordingFiles::events;
    std::vector<TimelineEvent> events;
    bool eventsReadable = false;
    try {
        events = sharedJSONDecoder().read<std::vector<TimelineEvent>>(eventsFile);
        eventsReadable = true;
    } catch (const std::exception&) {
    }
    double lastEvent = 0;
    bool keys = false;
    bool elements = false;
    for (const auto& event : events) {
        lastEvent = std::max(lastEvent, clampSeconds(event.time));
        keys = keys || event.key.has_value();
        elements = elements || event.element.has_value();
    }
    r.events = events.size();

    double duration = std::max(lastTime, lastEvent);
    if (saved)
        duration = std::max(duration, clampSeconds(saved->duration));
    if (audio) {
        manifest.audioFile = RecordingFiles::audio;
        // Its first sound's time when it was saved; else the end of the file,
        // last written as the recording ended, less its length.
        manifest.audioStartOffset = saved && saved->audioFile == std::optional<std::string>(RecordingFiles::audio)
                                        ? clampSeconds(saved->audioStartOffset)
                                        : clampSeconds(audio->modified - audio->seconds - zero);
        duration = std::max(duration, clampSeconds(manifest.audioStartOffset + audio->seconds));
        r.narration = true;
    } else if (saved && saved->audioFile) {
        recordingRecoveryLog().notice("The narration of {} cannot be read and is left out", folder.string());
    }
    manifest.duration = duration;
    manifest.capabilities = {saved && !rebuilt ? saved->capabilities.keyboard : keys,
                             saved && !rebuilt ? saved->capabilities.accessibility : elements,
                             manifest.audioFile.has_value()};
    manifest.formatVersion = RecordingManifest::currentFormatVersion;

    try {
        writeFileAtomically(folder / RecordingFiles::fingerprints, prints, kRecordFileWrite);
        if (!eventsReadable) {
            // Damaged events are kept beside the recording, under a name no
            // later copy replaces; the recording goes on without them.
            if (fs::exists(fs::symlink_status(eventsFile, ec))) {
                const auto copy = setAsideWithoutOverwriting(eventsFile, RecordingFiles::damagedSuffix);
                if (!copy)
                    throw std::runtime_error("its unreadable " + std::string(RecordingFiles::events)
                                             + " could not be set aside");
                r.damagedEventsCopy = copy;
                recordingRecoveryLog().notice("The events of {} cannot be read; kept as {}", folder.string(),
                                              copy->filename().string());
            }
            sharedJSONEncoder().write(std::vector<TimelineEvent>{}, eventsFile);
        }
        writeFileAtomically(folder / RecordingFiles::recoveredMarker, "", kRecordFileWrite);
        sharedJSONEncoder().write(manifest, folder / RecordingFiles::manifest);
    } catch (const std::exception& error) {
        // Left as it is: tried again later.
        recordingRecoveryLog().error("The recording in {} could not be recovered now: {}", folder.string(), error.what());
        if (isDiskFull(error)) {
            result.outcome = SalvageOutcome::waitingForSpace;
        } else {
            result.outcome = SalvageOutcome::notFinished;
            result.reason = error.what();
        }
        return result;
    }
    // The recording is whole from here on.
    // A saved manifest that could not be used is kept for a look, never over an earlier copy.
    if (savedDamaged || (rebuilt && saved))
        r.damagedManifestCopy = setAsideWithoutOverwriting(partial, RecordingFiles::damagedSuffix);
    else
        fs::remove(partial, ec);
    for (const char* marker : {RecordingFiles::recordingMarker, RecordingFiles::stoppingMarker,
                               RecordingFiles::diskFullMarker})
        fs::remove(folder / marker, ec);
    recordingRecoveryLog().notice("Recovered the recording in {}: {} frames ({} taken back{}), {} events{}",
                                  folder.string(), r.frames, r.framesTakenBack, rebuilt ? ", rebuilt" : "", r.events,
                                  r.narration ? ", narration" : "");
    result.outcome = SalvageOutcome::recovered;
    return result;
}

std::string plural(std::size_t count, const std::string& one, const std::string& many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string recoveredParagraph(const RecordingRecovery::Recovered& r)
{
    using Ending = RecordingRecovery::Ending;
    const std::string when = localDateTimeText(r.createdAt);
    std::string text;
    switch (r.ending) {
    case Ending::recording: text = "Quorva ended while recording (the recording started " + when + ")."; break;
    case Ending::stopping:
        text = "Quorva ended while it was saving a recording (started " + when + ").";
        break;
    case Ending::diskFull:
        text = "A recording (started " + when + ") couldn't be saved when it stopped because the disk was full.";
        break;
    }
    text += " What it holds was recovered: " + plural(r.frames, "picture of the screen", "pictures of the screen");
    if (r.framesTakenBack > 0)
        text += " (" + std::to_string(r.framesTakenBack)
                + " of them written after its last save, taken back from its frames folder)";
    text += r.events > 0 ? ", " + plural(r.events, "click or key", "clicks and keys") : ", no clicks or keys";
    text += r.narration ? " and its narration." : ".";
    if (r.rebuilt) {
        text += " Its saved progress (" + std::string(RecordingFiles::progressManifest)
                + ") couldn't be used, so the recording was rebuilt from its frames folder, its events and its narration";
        text += r.damagedManifestCopy ? "; the damaged file is kept as " + r.damagedManifestCopy->filename().string() + "."
                                      : ".";
    }
    if (r.damagedEventsCopy)
        text += " Its clicks and keys couldn't be read; they are kept as " + r.damagedEventsCopy->filename().string()
                + " and the recording goes on without them.";
    // Stopped by the user: the guide asked for is made now.
    text += r.ending == Ending::recording
                ? " It is in the library as \u201cRecovered recording\u201d, ready to generate its guide."
                : " It is in the library, and its guide is being generated.";
    return text;
}

} // namespace

std::vector<Uuid> RecordingRecovery::recoveredIDs() const
{
    std::vector<Uuid> ids;
    for (const auto& r : recovered)
        ids.push_back(r.id);
    return ids;
}

std::vector<fs::path> RecordingRecovery::cutOff(const SessionStore& store)
{
    std::vector<fs::path> folders;
    std::error_code ec;
    fs::directory_iterator it(store.root(), ec);
    if (ec)
        return folders;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            break;
        const auto name = it->path().filename().string();
        std::error_code typeError;
        // Recording folders only: named by an identifier, a real folder (not a link).
        if (it->is_symlink(typeError) || !it->is_directory(typeError) || !Uuid::fromString(name))
            continue;
        const fs::path folder = it->path();
        std::error_code exists;
        if (fs::exists(fs::symlink_status(folder / RecordingFiles::manifest, exists))) {
            // Finished, and cut off only after its manifest was written: what
            // the stop had still to tidy goes.
            for (const char* stale : {RecordingFiles::progressManifest, RecordingFiles::recordingMarker,
                                      RecordingFiles::stoppingMarker})
                fs::remove(folder / stale, exists);
            continue;
        }
        // Only a folder that a recording made counts.
        if (fs::exists(folder / RecordingFiles::frames, exists)
            || fs::exists(fs::symlink_status(folder / RecordingFiles::progressManifest, exists)))
            folders.push_back(folder);
    }
    std::sort(folders.begin(), folders.end());
    return folders;
}

RecordingRecovery RecordingRecovery::recover(const std::vector<fs::path>& folders)
{
    RecordingRecovery result;
    for (const auto& folder : folders) {
        removeAtomicWriteLeftovers(folder);
        FolderResult one;
        try {
            one = recoverFolder(folder);
        } catch (const std::exception& error) {
            one.outcome = isDiskFull(error) ? SalvageOutcome::waitingForSpace : SalvageOutcome::notFinished;
            one.reason = error.what();
        }
        switch (one.outcome) {
        case SalvageOutcome::recovered: result.recovered.push_back(std::move(one.recovered)); break;
        case SalvageOutcome::unusable: result.unusable.push_back(folder); break;
        case SalvageOutcome::waitingForSpace: result.waitingForSpace.push_back(folder); break;
        case SalvageOutcome::keptAsItIs:
        case SalvageOutcome::notFinished: result.notFinished.emplace_back(folder, one.reason); break;
        case SalvageOutcome::alreadyTold: break;
        }
    }
    return result;
}

RecordingRecovery RecordingRecovery::run(const SessionStore& store)
{
    return recover(cutOff(store));
}

std::pair<std::string, std::string> RecordingRecovery::notice() const
{
    if (empty())
        return {};
    std::vector<std::string> paragraphs;
    for (const auto& r : recovered)
        paragraphs.push_back(recoveredParagraph(r));
    for (const auto& folder : waitingForSpace)
        paragraphs.push_back("A recording waits for space: " + diskName(folder) + " is full, so the recording in "
                             + folder.string()
                             + " couldn't be finished. Nothing of it was removed; Quorva finishes it as soon as some "
                               "space is free.");
    for (const auto& [folder, reason] : notFinished)
        paragraphs.push_back("A recording cut off when Quorva ended couldn't be finished: " + reason + ". Its folder "
                             + folder.string() + " is kept as it is.");
    for (const auto& folder : unusable)
        paragraphs.push_back("A recording cut off when Quorva ended held no picture of the screen and no narration, so "
                             "its empty folder " + folder.string() + " was removed.");
    std::string message;
    for (const auto& paragraph : paragraphs)
        message += (message.empty() ? "" : "\n\n") + paragraph;
    std::string title = !recovered.empty()       ? "Recovered recording"
                        : !waitingForSpace.empty() ? "Recording waits for space"
                        : !notFinished.empty()     ? "Recording not finished"
                                                   : "Empty recording removed";
    return {title, message};
}

} // namespace quorva
