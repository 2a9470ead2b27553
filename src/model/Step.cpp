#include "model/Step.h"

#include <algorithm>

namespace quorva {

std::optional<NormalizedRect> Step::visibleRect() const
{
    if (zoom && *zoom > 1) {
        const NormalizedPoint c = zoomCenter.value_or(focusPoint());
        const double side = 1.0 / std::max(1.0, *zoom);
        const double x = std::min(1 - side, c.x - side / 2 > 0 ? c.x - side / 2 : 0.0);
        const double y = std::min(1 - side, c.y - side / 2 > 0 ? c.y - side / 2 : 0.0);
        return NormalizedRect{x, y, side, side};
    }
    if (cropEnabled && crop && crop->width > 0 && crop->height > 0)
        return crop;
    return std::nullopt;
}

NormalizedPoint Step::focusPoint() const
{
    if (!annotations.empty()) {
        const Annotation& first = annotations.front();
        if (first.targetRect && first.targetRect->width > 0 && first.targetRect->height > 0)
            return first.targetRect->center();
        if (first.point)
            return *first.point;
    }
    if (crop && crop->width > 0)
        return crop->center();
    return {0.5, 0.5};
}

std::int64_t Step::renderHash() const
{
    Hasher h;
    h.combine(frameIndex);
    h.combine(static_cast<std::int64_t>(annotations.size()));
    for (const auto& a : annotations)
        hashInto(h, a);
    if (crop) {
        h.combine(1);
        hashInto(h, *crop);
    } else {
        h.combine(0);
    }
    h.combine(cropEnabled);
    if (zoom) {
        h.combine(1);
        h.combine(*zoom);
    } else {
        h.combine(0);
    }
    if (zoomCenter) {
        h.combine(1);
        hashInto(h, *zoomCenter);
    } else {
        h.combine(0);
    }
    h.combine(showMousePath);
    h.combine(showAnnotations);
    h.combine(showRedactions);
    h.combine(editableHighlights);
    h.combine(showCallout);
    h.combine(callout);
    h.combine(static_cast<std::int64_t>(keys.size()));
    for (const auto& k : keys)
        h.combine(k);
    h.combine(static_cast<std::int64_t>(userAnnotations.size()));
    for (const auto& u : userAnnotations)
        hashInto(h, u);
    if (imageFile) {
        h.combine(1);
        h.combine(*imageFile);
    } else {
        h.combine(0);
    }
    return h.finalize();
}

Json JsonCoder<Step>::encode(const Step& s)
{
    JsonObjectWriter w;
    w.set("id", s.id);
    w.set("kind", s.kind);
    w.set("title", s.title);
    w.set("detail", s.detail);
    w.set("callout", s.callout);
    w.set("keys", s.keys);
    w.set("showCallout", s.showCallout);
    w.set("time", s.time);
    w.set("frameIndex", s.frameIndex);
    w.setIfPresent("beforeFrameIndex", s.beforeFrameIndex);
    w.setIfPresent("afterFrameIndex", s.afterFrameIndex);
    w.set("annotations", s.annotations);
    w.setIfPresent("crop", s.crop);
    w.set("cropEnabled", s.cropEnabled);
    w.setIfPresent("zoom", s.zoom);
    w.setIfPresent("zoomCenter", s.zoomCenter);
    w.set("showMousePath", s.showMousePath);
    w.set("showAnnotations", s.showAnnotations);
    w.set("showRedactions", s.showRedactions);
    w.setIfPresent("lensCenter", s.lensCenter);
    w.set("editableHighlights", s.editableHighlights);
    w.setIfPresent("appName", s.appName);
    w.set("confidence", s.confidence);
    w.set("userAnnotations", s.userAnnotations);
    w.setIfPresent("source", s.source);
    w.setIfPresent("imageFile", s.imageFile);
    w.setIfPresent("facts", s.facts);
    w.setIfPresent("templateTitle", s.templateTitle);
    w.setIfPresent("narration", s.narration);
    w.setIfPresent("polish", s.polish);
    w.setIfPresent("reviewReason", s.reviewReason);
    return w.take();
}

Step JsonCoder<Step>::decode(const Json& json, const std::string& path)
{
    JsonObjectReader r(json, path, "Step");
    Step s;
    if (auto id = r.optional<Uuid>("id"))
        s.id = *id; // else the fresh identifier made with the record
    s.kind = r.required<StepKind>("kind");
    s.title = r.required<std::string>("title");
    s.detail = r.valueOr<std::string>("detail", "");
    s.callout = r.valueOr<std::string>("callout", "");
    s.keys = r.valueOr<std::vector<std::string>>("keys", {});
    s.showCallout = r.valueOr("showCallout", true);
    s.time = r.required<double>("time");
    s.frameIndex = r.required<std::int64_t>("frameIndex");
    s.beforeFrameIndex = r.optional<std::int64_t>("beforeFrameIndex");
    s.afterFrameIndex = r.optional<std::int64_t>("afterFrameIndex");
    s.annotations = r.valueOr<std::vector<Annotation>>("annotations", {});
    s.crop = r.optional<NormalizedRect>("crop");
    s.cropEnabled = r.valueOr("cropEnabled", false);
    // A zoom beyond what any view draws (1e300, say) is no zoom.
    s.zoom = r.optionalNumberWithin("zoom", 0, Step::maxZoom);
    s.zoomCenter = r.optional<NormalizedPoint>("zoomCenter");
    s.showMousePath = r.valueOr("showMousePath", false);
    s.showAnnotations = r.valueOr("showAnnotations", true);
    s.showRedactions = r.valueOr("showRedactions", true);
    s.lensCenter = r.optional<NormalizedPoint>("lensCenter");
    s.editableHighlights = r.valueOr("editableHighlights", false);
    s.appName = r.optional<std::string>("appName");
    s.confidence = r.valueOr("confidence", 1.0);
    s.userAnnotations = r.valueOr<std::vector<UserAnnotation>>("userAnnotations", {});
    s.source = r.optional<StepSource>("source");
    s.imageFile = r.optional<std::string>("imageFile");
    s.facts = r.optional<StepFacts>("facts");
    s.templateTitle = r.optional<std::string>("templateTitle");
    s.narration = r.optional<std::string>("narration");
    s.polish = r.optional<PolishState>("polish");
    s.reviewReason = r.optional<std::string>("reviewReason");
    return s;
}

} // namespace quorva
