#include "editor/LoadedRecording.h"

#include "model/SessionStore.h"
#include "model/SharedJsonCoders.h"
#include "model/StoreError.h"
#include "platform/CafAudioFile.h"

#include <QLocale>

#include <cmath>

namespace quorva {

LoadedRecording LoadedRecording::load(const std::filesystem::path& directory)
{
    LoadedRecording loaded;
    loaded.directory = directory;
    const auto manifestFile = directory / "manifest.json";
    std::error_code error;
    if (!std::filesystem::exists(manifestFile, error))
        throw StoreError::missing("manifest.json");
    try {
        loaded.manifest = sharedJSONDecoder().read<RecordingManifest>(manifestFile);
    } catch (const std::exception&) {
        throw StoreError::corrupt("manifest.json");
    }
    const auto eventsFile = directory / "events.json";
    if (std::filesystem::exists(eventsFile, error)) {
        try {
            loaded.events = sharedJSONDecoder().read<std::vector<TimelineEvent>>(eventsFile);
        } catch (const std::exception&) {
            loaded.events.clear();
        }
    }
    if (loaded.manifest.audioFile) {
        const std::filesystem::path name(*loaded.manifest.audioFile);
        // Only a file inside the folder is opened.
        if (name.is_relative() && name.lexically_normal().string().rfind("..", 0) != 0) {
            try {
                const auto audio = CafAudioFile::open(directory / name);
                if (audio.format().sampleRate > 0)
                    loaded.audioDuration = double(audio.frameCount()) / audio.format().sampleRate;
            } catch (const std::exception&) {
            }
        }
    }
    loaded.entries = timelineEntries(loaded.events);
    loaded.diskSize = SessionStore::folderSize(directory);
    return loaded;
}

LoadedRecording::Stats LoadedRecording::stats() const
{
    Stats s;
    for (const auto& e : events) {
        if (e.kind == TimelineEvent::Kind::down) {
            ++s.clicks;
            if (e.element && e.element->label())
                ++s.namedClicks;
        } else if (e.kind == TimelineEvent::Kind::key) {
            ++s.keyPresses;
        }
    }
    return s;
}

std::vector<std::pair<QString, QString>> LoadedRecording::statsCells() const
{
    const Stats s = stats();
    return {
        {"Duration", minutesSeconds(manifest.duration)},
        {"Frames saved", QString::number(manifest.frames.size())},
        {"On disk", byteCount(diskSize)},
        {"Capture size", QString("%1\u00D7%2").arg(manifest.display.pixelWidth).arg(manifest.display.pixelHeight)},
        {"Clicks", QString("%1 (%2 named)").arg(s.clicks).arg(s.namedClicks)},
        {"Key presses", manifest.capabilities.keyboard ? QString::number(s.keyPresses) : QString("not recorded")},
        {"Narration", audioDuration ? minutesSeconds(*audioDuration) : QString("not recorded")},
        {"Element names", manifest.capabilities.accessibility ? QString("on") : QString("off")},
    };
}

QString minutesSeconds(double seconds)
{
    const auto whole = std::int64_t(std::isfinite(seconds) && seconds > 0 ? std::floor(seconds) : 0);
    return QString("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QChar('0'));
}

QString byteCount(std::int64_t bytes)
{
    return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

} // namespace quorva
