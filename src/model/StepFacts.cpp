#include "model/StepFacts.h"

namespace quorva {

Json JsonCoder<StepFacts>::encode(const StepFacts& f)
{
    JsonObjectWriter w;
    w.set("action", f.action);
    w.setIfPresent("target", f.target);
    w.setIfPresent("role", f.role);
    w.setIfPresent("typed", f.typed);
    w.set("pressedEnter", f.pressedEnter);
    w.setIfPresent("keys", f.keys);
    w.setIfPresent("keyMeaning", f.keyMeaning);
    w.setIfPresent("app", f.app);
    w.setIfPresent("pageBefore", f.pageBefore);
    w.setIfPresent("pageAfter", f.pageAfter);
    w.setIfPresent("website", f.website);
    w.setIfPresent("area", f.area);
    w.setIfPresent("hintText", f.hintText);
    w.setIfPresent("chosenFrom", f.chosenFrom);
    w.setIfPresent("typedBoxes", f.typedBoxes);
    return w.take();
}

StepFacts JsonCoder<StepFacts>::decode(const Json& json, const std::string& path)
{
    JsonObjectReader r(json, path, "StepFacts");
    StepFacts f;
    f.action = r.required<std::string>("action");
    f.target = r.optional<std::string>("target");
    f.role = r.optional<std::string>("role");
    f.typed = r.optional<std::string>("typed");
    f.pressedEnter = r.required<bool>("pressedEnter");
    f.keys = r.optional<std::string>("keys");
    f.keyMeaning = r.optional<std::string>("keyMeaning");
    f.app = r.optional<std::string>("app");
    f.pageBefore = r.optional<std::string>("pageBefore");
    f.pageAfter = r.optional<std::string>("pageAfter");
    f.website = r.optional<std::string>("website");
    f.area = r.optional<std::string>("area");
    f.hintText = r.optional<std::string>("hintText");
    f.chosenFrom = r.optional<std::string>("chosenFrom");
    f.typedBoxes = r.optional<std::vector<NormalizedRect>>("typedBoxes");
    return f;
}

} // namespace quorva
