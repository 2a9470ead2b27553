#pragma once

// Small recording folders written the way a finished recording is, and the
// checks a loader makes of one.

#include "model/AtomicFile.h"
#include "model/RecordingManifest.h"
#include "model/SessionStore.h"
#include "model/SharedJsonCoders.h"
#include "model/TimelineEvent.h"
#include "platform/CafAudioFile.h"

#include <filesystem>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quorva::test {

struct AudioRecipe {
    int rate = 8000;
    int channels = 1;
    double seconds = 1;
    double startOffset = 0;
    std::int16_t value = 1000;
};

struct RecordingRecipe {
    Uuid id = Uuid::random();
    double duration = 5;
    std::vector<double> frameTimes{0.0, 1.0};
    std::int64_t pixelWidth = 320;
    std::int64_t pixelHeight = 180;
    std::int64_t fingerprintHeight = 90;
    std::uint8_t fingerprintGrey = 7;
    std::vector<TimelineEvent> events;
    std::optional<AudioRecipe> audio;
    std::optional<std::vector<TranscriptWord>> transcript;
    CaptureCapabilities capabilities{true, false, false};
};

inline void writeAudio(const std::filesystem::path& file, const AudioRecipe& a)
{
    auto out = CafAudioFile::create(file, CafAudioFile::pcm16(a.rate, a.channels));
    const auto frames = static_cast<std::int64_t>(a.rate * a.seconds);
    std::vector<std::int16_t> samples(static_cast<std::size_t>(frames) * a.channels, a.value);
    out.writeShort(samples.data(), frames);
    out.close();
}

inline RecordingManifest writeRecording(const std::filesystem::path& folder, const RecordingRecipe& recipe)
{
    std::filesystem::create_directories(folder / "frames");
    RecordingManifest m;
    m.id = recipe.id;
    m.createdAt = wholeSeconds(now());
    m.duration = recipe.duration;
    m.display = {7, double(recipe.pixelWidth), double(recipe.pixelHeight), recipe.pixelWidth, recipe.pixelHeight};
    m.fingerprintWidth = 160;
    m.fingerprintHeight = recipe.fingerprintHeight;
    std::string prints;
    for (std::size_t i = 0; i < recipe.frameTimes.size(); ++i) {
        const auto index = static_cast<std::int64_t>(i);
        m.frames.push_back({index, recipe.frameTimes[i], FrameRecord::fileName(index)});
        writeFileAtomically(folder / FrameRecord::fileName(index), fmt::format("jpeg {}", i));
        prints.append(static_cast<std::size_t>(160 * recipe.fingerprintHeight),
                      static_cast<char>(recipe.fingerprintGrey + i));
    }
    writeFileAtomically(folder / "fingerprints.bin", prints);
    sharedJSONEncoder().write(recipe.events, folder / "events.json");
    if (recipe.audio) {
        writeAudio(folder / "audio.caf", *recipe.audio);
        m.audioFile = "audio.caf";
        m.audioStartOffset = recipe.audio->startOffset;
    }
    if (recipe.transcript)
        sharedJSONEncoder().write(*recipe.transcript, folder / "transcript.json");
    m.capabilities = recipe.capabilities;
    m.capabilities.microphone = recipe.audio.has_value();
    sharedJSONEncoder().write(m, folder / "manifest.json");
    return m;
}

// Every file below a folder with its bytes.
inline std::map<std::string, std::string> snapshot(const std::filesystem::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[std::filesystem::relative(entry.path(), folder).string()] = readFile(entry.path());
    return files;
}

// What generation checks when it loads a recording: a readable manifest,
// exactly one fingerprint per frame, every frame file inside the folder and
// present, and the audio file (when named) present.
inline ::testing::AssertionResult isLoadable(const std::filesystem::path& folder)
{
    RecordingManifest m;
    try {
        m = sharedJSONDecoder().read<RecordingManifest>(folder / "manifest.json");
    } catch (const std::exception& e) {
        return ::testing::AssertionFailure() << "manifest: " << e.what();
    }
    const auto prints = tryReadFile(folder / "fingerprints.bin");
    if (!prints)
        return ::testing::AssertionFailure() << "no fingerprints.bin";
    if (prints->size() != static_cast<std::size_t>(m.fingerprintWidth * m.fingerprintHeight) * m.frames.size())
        return ::testing::AssertionFailure() << "fingerprints.bin has " << prints->size() << " bytes for "
                                             << m.frames.size() << " frames";
    for (std::size_t i = 0; i < m.frames.size(); ++i) {
        if (m.frames[i].index != static_cast<std::int64_t>(i))
            return ::testing::AssertionFailure() << "frame " << i << " has index " << m.frames[i].index;
        const auto file = m.frames[i].resolvedIn(folder);
        if (!file || !std::filesystem::exists(*file))
            return ::testing::AssertionFailure() << "missing frame " << m.frames[i].file;
    }
    if (m.audioFile && !std::filesystem::exists(folder / *m.audioFile))
        return ::testing::AssertionFailure() << "missing audio " << *m.audioFile;
    return ::testing::AssertionSuccess();
}

inline RecordingManifest readManifestOf(const std::filesystem::path& folder)
{
    return sharedJSONDecoder().read<RecordingManifest>(folder / "manifest.json");
}

} // namespace quorva::test
