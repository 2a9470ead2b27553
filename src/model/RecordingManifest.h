#pragma once

#include "model/IsoDate.h"
#include "model/JsonCoding.h"
#include "model/Uuid.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quorva {

// The recorded display.
struct DisplayInfo {
    std::uint32_t displayID = 0;
    double pointWidth = 0;
    double pointHeight = 0;
    std::int64_t pixelWidth = 0;
    std::int64_t pixelHeight = 0;

    friend bool operator==(const DisplayInfo&, const DisplayInfo&) = default;
};

// One kept frame.
struct FrameRecord {
    std::int64_t index = 0;
    double time = 0;
    std::string file; // relative to the recording folder, "frames/000042.jpg"

    // The picture's path inside `recordingFolder`; nothing when the stored
    // path would leave the folder (absolute, or with a ".." part).
    std::optional<std::filesystem::path> resolvedIn(const std::filesystem::path& recordingFolder) const;

    // "frames/%06d.jpg"
    static std::string fileName(std::int64_t index);

    friend bool operator==(const FrameRecord&, const FrameRecord&) = default;
};

// What the capture could record.
struct CaptureCapabilities {
    bool keyboard = false;
    bool accessibility = false;
    bool microphone = false;

    friend bool operator==(const CaptureCapabilities&, const CaptureCapabilities&) = default;
};

// What a recording holds; stored as "manifest.json".
struct RecordingManifest {
    static constexpr std::int64_t currentFormatVersion = 1;
    static constexpr std::int64_t standardFingerprintWidth = 160;
    // The longest time a manifest may name, in seconds (a duration, a frame's
    // time, the audio's offset, either way). A stored value beyond it is
    // damage, refused when the manifest is read.
    static constexpr double maxSeconds = 10'000'000; // about four months

    Uuid id;
    Date createdAt{};
    double duration = 0;
    DisplayInfo display;
    std::int64_t fingerprintWidth = standardFingerprintWidth;
    std::int64_t fingerprintHeight = 0;
    std::vector<FrameRecord> frames;
    std::optional<std::string> audioFile;
    double audioStartOffset = 0;
    CaptureCapabilities capabilities;
    std::int64_t formatVersion = currentFormatVersion;

    friend bool operator==(const RecordingManifest&, const RecordingManifest&) = default;
};

// One transcribed word; "transcript.json" is an array of them.
struct TranscriptWord {
    std::string text;
    double start = 0;
    double end = 0;

    friend bool operator==(const TranscriptWord&, const TranscriptWord&) = default;
};

template <>
struct JsonCoder<DisplayInfo> {
    static Json encode(const DisplayInfo& d);
    static DisplayInfo decode(const Json& json, const std::string& path);
};
template <>
struct JsonCoder<FrameRecord> {
    static Json encode(const FrameRecord& f);
    static FrameRecord decode(const Json& json, const std::string& path);
};
template <>
struct JsonCoder<CaptureCapabilities> {
    static Json encode(const CaptureCapabilities& c);
    static CaptureCapabilities decode(const Json& json, const std::string& path);
};
template <>
struct JsonCoder<RecordingManifest> {
    static Json encode(const RecordingManifest& m);
    static RecordingManifest decode(const Json& json, const std::string& path);
};
template <>
struct JsonCoder<TranscriptWord> {
    static Json encode(const TranscriptWord& w);
    static TranscriptWord decode(const Json& json, const std::string& path);
};

} // namespace quorva
