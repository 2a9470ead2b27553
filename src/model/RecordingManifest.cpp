#include "model/RecordingManifest.h"

#include "model/AtomicFile.h"

#include <fmt/format.h>

namespace quorva {

std::optional<std::filesystem::path> FrameRecord::resolvedIn(const std::filesystem::path& recordingFolder) const
{
    return resolveInside(recordingFolder, file);
}

std::string FrameRecord::fileName(std::int64_t index)
{
    return fmt::format("frames/{:06d}.jpg", index);
}

Json JsonCoder<DisplayInfo>::encode(const DisplayInfo& d)
{
    JsonObjectWriter w;
    w.set("displayID", d.displayID);
    w.set("pointWidth", d.pointWidth);
    w.set("pointHeight", d.pointHeight);
    w.set("pixelWidth", d.pixelWidth);
    w.set("pixelHeight", d.pixelHeight);
    return w.take();
}

DisplayInfo JsonCoder<DisplayInfo>::decode(const Json& json, const std::string& path)
{
    JsonObjectReader r(json, path, "DisplayInfo");
    DisplayInfo d;
    d.displayID = r.required<std::uint32_t>("displayID");
    d.pointWidth = r.required<double>("pointWidth");
    d.pointHeight = r.required<double>("pointHeight");
    d.pixelWidth = r.required<std::int64_t>("pixelWidth");
    d.pixelHeight = r.required<std::int64_t>("pixelHeight");
    return d;
}

Json JsonCoder<FrameRecord>::encode(const FrameRecord& f)
{
    JsonObjectWriter w;
    w.set("index", f.index);
    w.set("time", f.time);
    w.set("file", f.file);
    return w.take();
}

FrameRecord JsonCoder<FrameRecord>::decode(const Json& json, const std::string& path)
{
    JsonObjectReader r(json, path, "FrameRecord");
    return {r.required<std::int64_t>("index"),
            r.requiredNumberWithin("time", -RecordingManifest::maxSeconds, RecordingManifest::maxSeconds),
            r.required<std::string>("file")};
}

Json JsonCoder<CaptureCapabilities>::encode(const CaptureCapabilities& c)
{
    JsonObjectWriter w;
    w.set("keyboard", c.keyboard);
    w.set("accessibility", c.accessibility);
    w.set("microphone", c.microphone);
    return w.take();
}

CaptureCapabilities JsonCoder<CaptureCapabilities>::decode(const Json& json, const std::string& path)
{
    JsonObjectReader r(json, path, "CaptureCapabilities");
    return {r.required<bool>("keyboard"), r.required<bool>("accessibility"), r.required<bool>("microphone")};
}

Json JsonCoder<RecordingManifest>::encode(const RecordingManifest& m)
{
    JsonObjectWriter w;
    w.set("id", m.id);
    w.set("createdAt", m.createdAt);
    w.set("duration", m.duration);
    w.set("display", m.display);
    w.set("fingerprintWidth", m.fingerprintWidth);
    w.set("fingerprintHeight", m.fingerprintHeight);
    w.set("frames", m.frames);
    w.setIfPresent("audioFile", m.audioFile);
    w.set("audioStartOffset", m.audioStartOffset);
    w.set("capabilities", m.capabilities);
    w.set("formatVersion", m.formatVersion);
    return w.take();
}

RecordingManifest JsonCoder<RecordingManifest>::decode(const Json& json, const std::string& path)
{
    JsonObjectReader r(json, path, "RecordingManifest");
    RecordingManifest m;
    m.id = r.required<Uuid>("id");
    m.createdAt = r.required<Date>("createdAt");
    m.duration = r.requiredNumberWithin("duration", 0, RecordingManifest::maxSeconds);
    m.display = r.required<DisplayInfo>("display");
    m.fingerprintWidth = r.required<std::int64_t>("fingerprintWidth");
    m.fingerprintHeight = r.required<std::int64_t>("fingerprintHeight");
    m.frames = r.required<std::vector<FrameRecord>>("frames");
    m.audioFile = r.optional<std::string>("audioFile");
    m.audioStartOffset =
        r.requiredNumberWithin("audioStartOffset", -RecordingManifest::maxSeconds, RecordingManifest::maxSeconds);
    m.capabilities = r.required<CaptureCapabilities>("capabilities");
    m.formatVersion = r.required<std::int64_t>("formatVersion");
    return m;
}

Json JsonCoder<TranscriptWord>::encode(const TranscriptWord& word)
{
    JsonObjectWriter w;
    w.set("text", word.text);
    w.set("start", word.start);
    w.set("end", word.end);
    return w.take();
}

TranscriptWord JsonCoder<TranscriptWord>::decode(const Json& json, const std::string& path)
{
    JsonObjectReader r(json, path, "TranscriptWord");
    return {r.required<std::string>("text"), r.required<double>("start"), r.required<double>("end")};
}

} // namespace quorva
