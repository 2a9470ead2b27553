#include "capture/RecordingRecovery.h"

#include "model/AtomicFile.h"
#include "model/Logger.h"
#include "model/RecordingManifest.h"
#include "model/SharedJsonCoders.h"
#include "model/TimelineEvent.h"
#include "platform/CafAudioFile.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>

namespace quorva {

namespace fs = std::filesystem;

namespace {
const Logger& recordingRecoveryLog()
{
    static const Logger logger("Recovery");
    return logger;
}

enum class RecoveryOutcome { notCutOff, recovered, unusable };

bool audioReadable(const fs::path& file)
{
    try {
        return CafAudioFile::open(file).frameCount() > 0;
    } catch (const std::exception&) {
        return false;
    }
}

RecoveryOutcome recoverFolder(const fs::path& folder)
{
    std::error_code ec;
    if (fs::exists(folder / RecordingFiles::manifest, ec) || ec)
        return RecoveryOutcome::notCutOff;
    const fs::path partial = folder / RecordingFiles::progressManifest;
    if (!fs::exists(partial, ec)) {
        // Only a folder that a recording made (its "frames" folder) counts.
        return fs::is_directory(folder / RecordingFiles::frames, ec) ? RecoveryOutcome::unusable : RecoveryOutcome::notCutOff;
    }
    RecordingManifest manifest;
    try {
        manifest = sharedJSONDecoder().read<RecordingManifest>(partial);
    } catch (const std::exception& error) {
        recordingRecoveryLog().error("The saved manifest of {} cannot be read: {}", folder.string(), error.what());
        return RecoveryOutcome::unusable;
    }

    // Frames: the saved ones whose picture is on disk and whose fingerprint was saved.
    const std::uint64_t perFrame = static_cast<std::uint64_t>(std::max<std::int64_t>(0, manifest.fingerprintWidth))
                                   * static_cast<std::uint64_t>(std::max<std::int64_t>(0, manifest.fingerprintHeight));
    const auto fingerprints = tryReadFile(folder / RecordingFiles::fingerprints).value_or(std::string());
    std::size_t usable = 0;
    for (const auto& frame : manifest.frames) {
        const auto file = resolveInside(folder, frame.file);
        if (!file || !fs::is_regular_file(*file, ec) || fs::file_size(*file, ec) == 0 || ec)
            break;
        if (perFrame == 0 || (usable + 1) * perFrame > fingerprints.size())
            break;
        ++usable;
    }
    if (usable == 0)
        return RecoveryOutcome::unusable;
    manifest.frames.resize(usable);
    manifest.duration = std::max(manifest.duration, manifest.frames.back().time);

    if (manifest.audioFile) {
        const auto audio = resolveInside(folder, *manifest.audioFile);
        if (!audio || !audioReadable(*audio)) {
            recordingRecoveryLog().notice("The narration of {} cannot be read and is left out", folder.string());
            manifest.audioFile.reset();
            manifest.audioStartOffset = 0;
            manifest.capabilities.microphone = false;
        }
    }

    try {
        writeFileAtomically(folder / RecordingFiles::fingerprints,
                            std::string_view(fingerprints).substr(0, usable * perFrame), kRecordFileWrite);
        const fs::path events = folder / RecordingFiles::events;
        bool eventsReadable = false;
        try {
            sharedJSONDecoder().read<std::vector<TimelineEvent>>(events);
            eventsReadable = true;
        } catch (const std::exception&) {
        }
        if (!eventsReadable) {
            // Damaged events are kept beside the recording, under a name no
            // later copy replaces; the recording goes on without them.
            if (fs::exists(fs::symlink_status(events, ec))) {
                const auto copy = setAsideWithoutOverwriting(events, RecordingFiles::damagedSuffix);
                if (!copy)
                    throw std::runtime_error("its unreadable " + std::string(RecordingFiles::events)
                                             + " could not be set aside");
                recordingRecoveryLog().notice("The events of {} cannot be read; kept as {}", folder.string(),
                                              copy->filename().string());
            }
            sharedJSONEncoder().write(std::vector<TimelineEvent>{}, events);
        }
        writeFileAtomically(folder / RecordingFiles::recoveredMarker, "", kRecordFileWrite);
        sharedJSONEncoder().write(manifest, folder / RecordingFiles::manifest);
    } catch (const std::exception& error) {
        // Left as it is: the next start tries again.
        recordingRecoveryLog().error("The recording in {} could not be recovered now: {}", folder.string(), error.what());
        return RecoveryOutcome::notCutOff;
    }
    fs::remove(partial, ec);
    recordingRecoveryLog().notice("Recovered the recording in {} with {} frames", folder.string(), usable);
    return RecoveryOutcome::recovered;
}
} // namespace

RecordingRecovery RecordingRecovery::run(const SessionStore& store)
{
    RecordingRecovery result;
    std::error_code ec;
    fs::directory_iterator it(store.root(), ec);
    if (ec)
        return result;
    std::vector<fs::path> folders;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            break;
        const auto name = it->path().filename().string();
        std::error_code typeError;
        // Recording folders only: named by an identifier, a real folder (not a link).
        if (!it->is_directory(typeError) || it->is_symlink(typeError) || !Uuid::fromString(name))
            continue;
        folders.push_back(it->path());
    }
    std::sort(folders.begin(), folders.end());
    for (const auto& folder : folders) {
        removeAtomicWriteLeftovers(folder);
        switch (recoverFolder(folder)) {
        case RecoveryOutcome::recovered:
            result.recovered.push_back(*Uuid::fromString(folder.filename().string()));
            break;
        case RecoveryOutcome::unusable:
            result.unusable.push_back(folder);
            break;
        case RecoveryOutcome::notCutOff:
            break;
        }
    }
    return result;
}

std::pair<std::string, std::string> RecordingRecovery::notice() const
{
    if (empty())
        return {};
    std::string message;
    if (!recovered.empty())
        message = recovered.size() == 1
                      ? "Quorva ended while recording. What was recorded until then was recovered: it is in the "
                        "library as \u201cRecovered recording\u201d, ready to generate its guide."
                      : "Quorva ended while recording. What was recorded until then was recovered: "
                            + std::to_string(recovered.size())
                            + " recordings are in the library as \u201cRecovered recording\u201d, ready to generate "
                              "their guides.";
    for (const auto& folder : unusable) {
        if (!message.empty())
            message += "\n\n";
        message += "A recording cut off when Quorva ended held nothing that could be used; its folder " + folder.string()
                   + " was removed.";
    }
    return {recovered.empty() ? "Recording lost" : "Recovered recording", message};
}

} // namespace quorva
