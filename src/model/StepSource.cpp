#include "model/StepSource.h"

namespace quorva {

Json JsonCoder<StepSource>::encode(const StepSource& s)
{
    Json out = Json::object();
    if (s.isCapture()) {
        out["capture"] = Json::object();
    } else if (const auto* frame = s.asFrame()) {
        JsonObjectWriter w;
        w.set("time", frame->time);
        out["frame"] = w.take();
    } else if (const auto* upload = s.asUpload()) {
        JsonObjectWriter w;
        w.set("name", upload->name);
        out["upload"] = w.take();
    }
    return out;
}

StepSource JsonCoder<StepSource>::decode(const Json& json, const std::string& path)
{
    JsonObjectReader r(json, path, "StepSource");
    int known = 0;
    for (const char* name : {"capture", "frame", "upload"})
        if (json.contains(name))
            ++known;
    if (known != 1)
        throw DecodingError(DecodingError::Kind::typeMismatch, path,
                            "Invalid number of keys found, expected one.");
    if (json.contains("capture")) {
        JsonObjectReader payload(json["capture"], joinPath(path, "capture"), "Dictionary");
        return StepSource::capture();
    }
    if (json.contains("frame")) {
        JsonObjectReader payload(json["frame"], joinPath(path, "frame"), "Dictionary");
        return StepSource::frame(payload.required<double>("time"));
    }
    JsonObjectReader payload(json["upload"], joinPath(path, "upload"), "Dictionary");
    return StepSource::upload(payload.required<std::string>("name"));
}

} // namespace quorva
