#include "generation/RecordingData.h"

#include "model/AtomicFile.h"
#include "model/SharedJsonCoders.h"
#include "model/StoreError.h"

#include <fstream>
#include <limits>

namespace quorva {

namespace {

constexpr const char* kManifestFile = "manifest.json";
constexpr const char* kEventsFile = "events.json";
constexpr const char* kFingerprintsFile = "fingerprints.bin";

// The whole file in one read into its final buffer (a long recording's
// fingerprints run to tens of megabytes); nothing when it cannot be read.
std::optional<std::vector<std::uint8_t>> recordingReadBytes(const std::filesystem::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
        return std::nullopt;
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error)
        return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (size > 0 && !stream.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)))
        return std::nullopt;
    // A file that grew while being read is not the file that was measured.
    if (stream.peek() != std::char_traits<char>::eof())
        return std::nullopt;
    return bytes;
}

} // namespace

std::optional<std::filesystem::path> RecordingData::framePath(std::int64_t frameIndex) const
{
    if (frameIndex < 0 || frameIndex >= static_cast<std::int64_t>(manifest.frames.size()))
        return std::nullopt;
    return manifest.frames[static_cast<std::size_t>(frameIndex)].resolvedIn(directory);
}

std::optional<std::filesystem::path> RecordingData::audioPath() const
{
    if (!manifest.audioFile)
        return std::nullopt;
    return resolveInside(directory, *manifest.audioFile);
}

RecordingData loadRecordingData(const std::filesystem::path& folder)
{
    RecordingData data;
    data.directory = folder;
    removeAtomicWriteLeftovers(folder);

    const auto manifestPath = folder / kManifestFile;
    std::error_code existsError;
    if (!std::filesystem::exists(manifestPath, existsError))
        throw StoreError::missing(kManifestFile);
    try {
        data.manifest = sharedJSONDecoder().read<RecordingManifest>(manifestPath);
    } catch (const std::exception&) {
        throw StoreError::corrupt(kManifestFile);
    }

    // The events are optional: a recording without usable input still has frames.
    if (auto text = tryReadFile(folder / kEventsFile)) {
        try {
            data.events = sharedJSONDecoder().decode<std::vector<TimelineEvent>>(*text);
        } catch (const std::exception&) {
            data.events.clear();
        }
    }

    auto fingerprintBytes = recordingReadBytes(folder / kFingerprintsFile);
    if (!fingerprintBytes)
        throw StoreError::missing(kFingerprintsFile);
    const std::int64_t width = data.manifest.fingerprintWidth;
    const std::int64_t height = data.manifest.fingerprintHeight;
    const auto frameCount = static_cast<std::int64_t>(data.manifest.frames.size());
    constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max();
    if (width <= 0 || height <= 0 || width > limit / height)
        throw StoreError::corrupt(kFingerprintsFile);
    const std::int64_t frameSize = width * height;
    if (frameCount > 0 && frameSize > limit / frameCount)
        throw StoreError::corrupt(kFingerprintsFile);
    if (static_cast<std::int64_t>(fingerprintBytes->size()) != frameSize * frameCount)
        throw StoreError::corrupt(kFingerprintsFile);

    data.fingerprints.width = width;
    data.fingerprints.height = height;
    data.fingerprints.bytes = std::move(*fingerprintBytes);
    data.timeline.times.reserve(data.manifest.frames.size());
    for (const auto& frame : data.manifest.frames)
        data.timeline.times.push_back(frame.time);
    data.timeline.duration = data.manifest.duration;
    return data;
}

} // namespace quorva
