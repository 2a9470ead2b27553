#include "model/TimelineEvent.h"

namespace quorva {

Json JsonCoder<KeyInfo>::encode(const KeyInfo& k)
{
    JsonObjectWriter w;
    w.set("kind", k.kind);
    w.set("text", k.text);
    w.set("keyCode", k.keyCode);
    w.set("isRepeat", k.isRepeat);
    return w.take();
}

KeyInfo JsonCoder<KeyInfo>::decode(const Json& json, const std::string& path)
{
    JsonObjectReader r(json, path, "KeyInfo");
    KeyInfo k;
    k.kind = r.required<KeyInfo::Kind>("kind");
    k.text = r.required<std::string>("text");
    k.keyCode = r.required<std::int64_t>("keyCode");
    k.isRepeat = r.required<bool>("isRepeat");
    return k;
}

Json JsonCoder<TimelineEvent>::encode(const TimelineEvent& e)
{
    JsonObjectWriter w;
    w.set("kind", e.kind);
    w.set("time", e.time);
    w.set("location", e.location);
    w.setIfPresent("button", e.button);
    w.setIfPresent("clickCount", e.clickCount);
    w.setIfPresent("modifiers", e.modifiers);
    w.setIfPresent("scrollDX", e.scrollDX);
    w.setIfPresent("scrollDY", e.scrollDY);
    w.setIfPresent("key", e.key);
    w.setIfPresent("element", e.element);
    w.setIfPresent("gesture", e.gesture);
    w.setIfPresent("pointingCursor", e.pointingCursor);
    w.setIfPresent("area", e.area);
    w.setIfPresent("gestureStart", e.gestureStart);
    w.setIfPresent("elementSource", e.elementSource);
    w.setIfPresent("controlChanged", e.controlChanged);
    w.setIfPresent("turnedOn", e.turnedOn);
    w.setIfPresent("nameToldAfterPress", e.nameToldAfterPress);
    return w.take();
}

TimelineEvent JsonCoder<TimelineEvent>::decode(const Json& json, const std::string& path)
{
    JsonObjectReader r(json, path, "TimelineEvent");
    TimelineEvent e;
    e.kind = r.required<TimelineEvent::Kind>("kind");
    e.time = r.required<double>("time");
    e.location = r.required<NormalizedPoint>("location");
    e.button = r.optional<MouseButton>("button");
    e.clickCount = r.optional<std::int64_t>("clickCount");
    e.modifiers = r.optional<std::string>("modifiers");
    e.scrollDX = r.optional<double>("scrollDX");
    e.scrollDY = r.optional<double>("scrollDY");
    e.key = r.optional<KeyInfo>("key");
    e.element = r.optional<UIElementInfo>("element");
    e.gesture = r.optional<HoverGesture>("gesture");
    e.pointingCursor = r.optional<bool>("pointingCursor");
    e.area = r.optional<NormalizedRect>("area");
    e.gestureStart = r.optional<double>("gestureStart");
    e.elementSource = r.optional<std::string>("elementSource");
    e.controlChanged = r.optional<bool>("controlChanged");
    e.turnedOn = r.optional<bool>("turnedOn");
    e.nameToldAfterPress = r.optional<bool>("nameToldAfterPress");
    return e;
}

} // namespace quorva
