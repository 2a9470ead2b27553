#include "capture/SessionMerger.h"
#include "model/PrivateFiles.h"

#include "model/AtomicFile.h"
#include "model/Logger.h"
#include "model/RecordingManifest.h"
#include "model/SessionStore.h"
#include "model/SharedJsonCoders.h"
#include "model/StoreError.h"
#include "model/TimelineEvent.h"
#include "platform/CafAudioFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace quorva {

namespace fs = std::filesystem;

namespace {

const Logger& sessionMergerLog()
{
    static const Logger logger("SessionMerger");
    return logger;
}

constexpr double kShotGap = 0.5;
constexpr std::int64_t kCopyChunkFrames = 32768;

RecordingManifest readManifest(const fs::path& folder)
{
    const fs::path file = folder / RecordingFiles::manifest;
    std::error_code ec;
    if (!fs::exists(file, ec))
        throw StoreError::missing(RecordingFiles::manifest);
    try {
        return sharedJSONDecoder().read<RecordingManifest>(file);
    } catch (const std::exception&) {
        throw StoreError::corrupt(RecordingFiles::manifest);
    }
}

// A relative path from a manifest, only when it stays inside the folder.
fs::path inside(const fs::path& folder, const std::string& relative, const char* storedIn)
{
    auto resolved = resolveInside(folder, relative);
    if (!resolved)
        throw StoreError::corrupt(storedIn);
    return *resolved;
}

// The fingerprints of a recording, exactly one per frame of its manifest.
std::string readFingerprints(const fs::path& folder, const RecordingManifest& manifest)
{
    auto bytes = tryReadFile(folder / RecordingFiles::fingerprints);
    if (!bytes)
        throw StoreError::missing(RecordingFiles::fingerprints);
    const auto expected = static_cast<std::uint64_t>(manifest.fingerprintWidth * manifest.fingerprintHeight)
                          * manifest.frames.size();
    if (manifest.fingerprintWidth <= 0 || manifest.fingerprintHeight <= 0 || bytes->size() != expected)
        throw StoreError::corrupt(RecordingFiles::fingerprints);
    return std::move(*bytes);
}

template <class T>
std::optional<std::vector<T>> tryReadList(const fs::path& file)
{
    try {
        return sharedJSONDecoder().read<std::vector<T>>(file);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string randomToken()
{
    static constexpr char digits[] = "0123456789abcdef";
    thread_local std::mt19937_64 generator{std::random_device{}()};
    auto value = generator();
    std::string token;
    for (int i = 0; i < 12; ++i, value >>= 4)
        token.push_back(digits[value & 0xF]);
    return token;
}

// New files written beside their targets under temporary names, renamed into
// place together at the end. A failure while renaming undoes the renames
// already made, from backups (hard links) of the files they replaced.
class StagedFiles {
public:
    StagedFiles() : token_(randomToken()) {}
    ~StagedFiles()
    {
        std::error_code ec;
        for (const auto& entry : entries_)
            if (!entry.staged.empty())
                fs::remove(entry.staged, ec);
    }

    // A temporary path beside `target`, to be moved there by commit().
    fs::path stage(const fs::path& target)
    {
        const fs::path staged = target.parent_path() / ("." + target.filename().string() + ".merge-" + token_);
        entries_.push_back({staged, target, false});
        return staged;
    }
    // A file that commit() moves to `target`, already written elsewhere.
    void adopt(const fs::path& written, const fs::path& target) { entries_.push_back({written, target, false}); }
    // A file that commit() removes.
    void remove(const fs::path& target) { entries_.push_back({{}, target, true}); }

    void commit()
    {
        struct Done {
            fs::path target;
            std::optional<fs::path> backup;
        };
        std::vector<Done> done;
        try {
            for (auto& entry : entries_) {
                std::error_code ec;
                std::optional<fs::path> backup;
                if (fs::exists(entry.target, ec)) {
                    backup = entry.target.parent_path() / ("." + entry.target.filename().string() + ".backup-" + token_);
                    fs::remove(*backup, ec);
                    fs::create_hard_link(entry.target, *backup);
                }
                done.push_back({entry.target, backup});
                if (entry.removal)
                    fs::remove(entry.target);
                else
                    fs::rename(entry.staged, entry.target);
                entry.staged.clear();
            }
        } catch (...) {
            std::error_code ec;
            for (auto it = done.rbegin(); it != done.rend(); ++it) {
                if (it->backup)
                    fs::rename(*it->backup, it->target, ec);
                else
                    fs::remove(it->target, ec);
            }
            throw;
        }
        std::error_code ec;
        for (const auto& d : done)
            if (d.backup)
                fs::remove(*d.backup, ec);
    }

private:
    struct Entry {
        fs::path staged;
        fs::path target;
        bool removal = false;
    };
    std::string token_;
    std::vector<Entry> entries_;
};

void writeBytes(const fs::path& file, std::string_view bytes)
{
    writeFileAtomically(file, bytes, kRecordFileWrite);
}

void copyAll(CafAudioFile& from, CafAudioFile& to)
{
    from.rewind();
    std::vector<std::int16_t> chunk(static_cast<std::size_t>(kCopyChunkFrames) * from.format().channels);
    for (;;) {
        const std::int64_t n = from.readShort(chunk.data(), kCopyChunkFrames);
        if (n <= 0)
            break;
        to.writeShort(chunk.data(), n);
    }
}

// Builds B + silence + A as `merged` in B's format. Throws on any failure.
void appendAudio(const fs::path& shotAudio, const fs::path& existingAudio, double gap, const fs::path& merged)
{
    CafAudioFile a = CafAudioFile::open(shotAudio);
    CafAudioFile b = CafAudioFile::open(existingAudio);
    if (!(a.format() == b.format()))
        throw AudioFileError("The two audio files have different formats.");
    std::error_code ec;
    fs::remove(merged, ec);
    CafAudioFile out = CafAudioFile::create(merged, b.format());
    copyAll(b, out);
    // Truncated to whole frames; the small allowance keeps 1.6 s at 8 kHz from
    // becoming 12,799 frames through rounding noise in the offsets.
    const double frames = std::floor(b.format().sampleRate * std::max(gap, 0.0) + 1e-6);
    std::int64_t silence = static_cast<std::int64_t>(
        std::min(frames, static_cast<double>(std::numeric_limits<std::uint32_t>::max())));
    std::vector<std::int16_t> zeros(static_cast<std::size_t>(kCopyChunkFrames) * b.format().channels, 0);
    while (silence > 0) {
        const std::int64_t n = std::min(silence, kCopyChunkFrames);
        out.writeShort(zeros.data(), n);
        silence -= n;
    }
    copyAll(a, out);
    out.close();
}

double audioLength(const fs::path& file)
{
    try {
        return CafAudioFile::open(file).durationSeconds();
    } catch (const AudioFileError&) {
        return 0;
    }
}

} // namespace

void SessionMerger::checkCompatible(const fs::path& shot, const fs::path& existing)
{
    const RecordingManifest s = readManifest(shot);
    const RecordingManifest e = readManifest(existing);
    if (s.display.pixelWidth != e.display.pixelWidth || s.display.pixelHeight != e.display.pixelHeight
        || s.fingerprintWidth != e.fingerprintWidth || s.fingerprintHeight != e.fingerprintHeight)
        throw MergeError::differentDisplay();
}

void SessionMerger::merge(const fs::path& shot, const fs::path& existing)
{
    checkCompatible(shot, existing);
    const RecordingManifest ms = readManifest(shot);
    RecordingManifest me = readManifest(existing);
    const double offset = me.duration + kShotGap;
    const std::string prefix = ms.id.toString().substr(0, 8);

    // Everything is read and checked before anything is written.
    const std::string existingPrints = readFingerprints(existing, me);
    const std::string shotPrints = readFingerprints(shot, ms);
    std::vector<fs::path> shotFrames;
    for (const auto& frame : ms.frames)
        shotFrames.push_back(inside(shot, frame.file, RecordingFiles::manifest));
    const std::optional<fs::path> shotAudio =
        ms.audioFile ? std::optional(inside(shot, *ms.audioFile, RecordingFiles::manifest)) : std::nullopt;
    const std::optional<fs::path> existingAudio =
        me.audioFile ? std::optional(inside(existing, *me.audioFile, RecordingFiles::manifest)) : std::nullopt;

    createPrivateFolders(existing / RecordingFiles::frames);
    StagedFiles staged;

    // Frames under their new names. A name the existing manifest already uses
    // means this shot was merged before.
    const std::int64_t firstIndex = static_cast<std::int64_t>(me.frames.size());
    for (std::size_t k = 0; k < ms.frames.size(); ++k) {
        const std::string name = "capture-" + prefix + "-" + shotFrames[k].filename().string();
        const std::string relative = std::string(RecordingFiles::frames) + "/" + name;
        const bool taken = std::any_of(me.frames.begin(), me.frames.end(),
                                       [&](const FrameRecord& f) { return f.file == relative; });
        if (taken)
            throw fs::filesystem_error("The frame already exists in the recording",
                                       existing / relative, std::make_error_code(std::errc::file_exists));
        const fs::path copy = staged.stage(existing / relative);
        fs::copy_file(shotFrames[k], copy, fs::copy_options::overwrite_existing);
        fs::permissions(copy, fs::perms(kPrivateFileMode));
        me.frames.push_back({firstIndex + static_cast<std::int64_t>(k), ms.frames[k].time + offset, relative});
    }

    writeBytes(staged.stage(existing / RecordingFiles::fingerprints), existingPrints + shotPrints);

    auto events = tryReadList<TimelineEvent>(existing / RecordingFiles::events).value_or(std::vector<TimelineEvent>{});
    for (auto event : tryReadList<TimelineEvent>(shot / RecordingFiles::events).value_or(std::vector<TimelineEvent>{})) {
        event.time += offset;
        if (event.gestureStart)
            *event.gestureStart += offset;
        events.push_back(std::move(event));
    }
    writeBytes(staged.stage(existing / RecordingFiles::events), sharedJSONEncoder().encode(events));

    // Narration.
    bool audioChanged = false;
    const bool existingHadAudio = me.audioFile.has_value();
    if (shotAudio) {
        const double start = ms.audioStartOffset + offset;
        if (existingAudio) {
            const double gap = start - (me.audioStartOffset + audioLength(*existingAudio));
            const fs::path merged = existing / "audio-merged.caf";
            try {
                appendAudio(*shotAudio, *existingAudio, gap, merged);
                staged.adopt(merged, *existingAudio);
                audioChanged = true;
            } catch (const std::exception& error) {
                // The existing narration stays as it was.
                std::error_code ec;
                fs::remove(merged, ec);
                sessionMergerLog().error("The shot's narration was not appended: {}", error.what());
            }
        } else {
            const fs::path copy = staged.stage(existing / RecordingFiles::audio);
            fs::copy_file(*shotAudio, copy, fs::copy_options::overwrite_existing);
            fs::permissions(copy, fs::perms(kPrivateFileMode));
            me.audioFile = RecordingFiles::audio;
            me.audioStartOffset = start;
            audioChanged = true;
        }
    }

    // Transcript: the shot's words after the existing ones. When the audio
    // changed and these words would not cover all of it, the transcript goes,
    // so that the whole narration is transcribed again.
    const auto shotWords = tryReadList<TranscriptWord>(shot / RecordingFiles::transcript);
    const auto existingWords = tryReadList<TranscriptWord>(existing / RecordingFiles::transcript);
    const bool coversAllAudio = shotWords && (!existingHadAudio || existingWords);
    if (audioChanged && !coversAllAudio) {
        std::error_code ec;
        if (fs::exists(existing / RecordingFiles::transcript, ec))
            staged.remove(existing / RecordingFiles::transcript);
    } else if (shotWords) {
        auto words = existingWords.value_or(std::vector<TranscriptWord>{});
        for (auto word : *shotWords) {
            word.start += offset;
            word.end += offset;
            words.push_back(std::move(word));
        }
        writeBytes(staged.stage(existing / RecordingFiles::transcript), sharedJSONEncoder().encode(words));
    }

    me.duration = offset + ms.duration;
    me.capabilities.keyboard = me.capabilities.keyboard || ms.capabilities.keyboard;
    me.capabilities.accessibility = me.capabilities.accessibility || ms.capabilities.accessibility;
    me.capabilities.microphone = me.audioFile.has_value();
    writeBytes(staged.stage(existing / RecordingFiles::manifest), sharedJSONEncoder().encode(me));

    staged.commit();
}

} // namespace quorva
