#include "model/Guide.h"

namespace quorva {

Json JsonCoder<Guide>::encode(const Guide& g)
{
    JsonObjectWriter w;
    w.set("id", g.id);
    w.set("recordingID", g.recordingID);
    w.set("title", g.title);
    w.set("createdAt", g.createdAt);
    w.set("updatedAt", g.updatedAt);
    w.set("steps", g.steps);
    w.set("notes", g.notes);
    w.setIfPresent("finalFrameIndex", g.finalFrameIndex);
    w.set("generatorVersion", g.generatorVersion);
    w.setIfPresent("templateTitle", g.templateTitle);
    w.setIfPresent("goalHint", g.goalHint);
    return w.take();
}

Guide JsonCoder<Guide>::decode(const Json& json, const std::string& path)
{
    JsonObjectReader r(json, path, "Guide");
    Guide g;
    g.id = r.required<Uuid>("id");
    g.recordingID = r.required<Uuid>("recordingID");
    g.title = r.required<std::string>("title");
    g.createdAt = r.required<Date>("createdAt");
    g.updatedAt = r.required<Date>("updatedAt");
    g.steps = r.required<std::vector<Step>>("steps");
    g.notes = r.required<std::vector<std::string>>("notes");
    g.finalFrameIndex = r.optional<std::int64_t>("finalFrameIndex");
    g.generatorVersion = r.required<std::int64_t>("generatorVersion");
    g.templateTitle = r.optional<std::string>("templateTitle");
    g.goalHint = r.optional<std::string>("goalHint");
    return g;
}

} // namespace quorva
