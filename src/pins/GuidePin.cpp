#include "pins/GuidePin.h"

#include <regex>

namespace quorva {

namespace {

Date requiredDate(const JsonObjectReader& reader, const char* key)
{
    auto it = reader.json().find(key);
    if (it == reader.json().end())
        throw DecodingError(DecodingError::Kind::keyNotFound, joinPath(reader.path(), key),
                            std::string("No value associated with key \"") + key + "\".");
    if (it->is_null())
        throw DecodingError(DecodingError::Kind::valueNotFound, joinPath(reader.path(), key),
                            std::string("Expected a value for key \"") + key + "\" but found null instead.");
    return PinDate::decode(*it, joinPath(reader.path(), key));
}

std::size_t combine(std::size_t seed, std::size_t value)
{
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

} // namespace

Date PinDate::decode(const Json& json, const std::string& path)
{
    if (!json.is_string())
        throw DecodingError(DecodingError::Kind::typeMismatch, path,
                            "Expected to decode String but found " + jsonTypeName(json) + " instead.");
    static const std::regex form(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(Z|[+-]\d{2}:\d{2})$)");
    const auto& text = json.get_ref<const std::string&>();
    if (std::regex_match(text, form))
        if (auto date = parseIsoDate(text))
            return *date;
    throw DecodingError(DecodingError::Kind::dataCorrupted, path, "Expected date string to be ISO8601-formatted.");
}

Json JsonCoder<GuideReference>::encode(const GuideReference& v)
{
    JsonObjectWriter w;
    w.set("sessionID", v.sessionID);
    w.set("titleAtPinTime", v.titleAtPinTime);
    return w.take();
}

GuideReference JsonCoder<GuideReference>::decode(const Json& json, const std::string& path)
{
    JsonObjectReader r(json, path);
    return {r.required<Uuid>("sessionID"), r.required<std::string>("titleAtPinTime")};
}

Json JsonCoder<URLMatch>::encode(const URLMatch& v)
{
    JsonObjectWriter w;
    w.set("scope", v.scope);
    w.set("pattern", v.pattern);
    return w.take();
}

URLMatch JsonCoder<URLMatch>::decode(const Json& json, const std::string& path)
{
    JsonObjectReader r(json, path);
    return {r.required<URLMatchScope>("scope"), r.required<std::string>("pattern")};
}

Json JsonCoder<PinPage>::encode(const PinPage& v)
{
    JsonObjectWriter w;
    w.setIfPresent("browserBundleID", v.browserBundleID);
    w.setIfPresent("browserName", v.browserName);
    w.set("domain", v.domain);
    w.set("normalizedURL", v.normalizedURL);
    w.set("match", v.match);
    w.setIfPresent("pageTitle", v.pageTitle);
    w.setIfPresent("fullURL", v.fullURL);
    return w.take();
}

PinPage JsonCoder<PinPage>::decode(const Json& json, const std::string& path)
{
    JsonObjectReader r(json, path);
    PinPage v;
    v.browserBundleID = r.optional<std::string>("browserBundleID");
    v.browserName = r.optional<std::string>("browserName");
    v.domain = r.required<std::string>("domain");
    v.normalizedURL = r.required<std::string>("normalizedURL");
    v.match = r.required<URLMatch>("match");
    v.pageTitle = r.optional<std::string>("pageTitle");
    v.fullURL = r.optional<std::string>("fullURL");
    return v;
}

Json JsonCoder<ScreenAnchor>::encode(const ScreenAnchor& v)
{
    JsonObjectWriter w;
    w.set("role", v.role);
    w.set("name", v.name);
    return w.take();
}

ScreenAnchor JsonCoder<ScreenAnchor>::decode(const Json& json, const std::string& path)
{
    JsonObjectReader r(json, path);
    return {r.required<std::string>("role"), r.required<std::string>("name")};
}

Json JsonCoder<AppContext>::encode(const AppContext& v)
{
    JsonObjectWriter w;
    w.set("bundleID", v.bundleID);
    w.set("appName", v.appName);
    w.setIfPresent("appVersion", v.appVersion);
    w.setIfPresent("locale", v.locale);
    w.set("technology", v.technology);
    w.set("root", v.root);
    w.setIfPresent("windowSubrole", v.windowSubrole);
    w.setIfPresent("windowTitle", v.windowTitle);
    w.set("anchors", v.anchors);
    return w.take();
}

AppContext JsonCoder<AppContext>::decode(const Json& json, const std::string& path)
{
    JsonObjectReader r(json, path);
    AppContext v;
    v.bundleID = r.required<std::string>("bundleID");
    v.appName = r.required<std::string>("appName");
    v.appVersion = r.optional<std::string>("appVersion");
    v.locale = r.optional<std::string>("locale");
    v.technology = r.required<AppTechnology>("technology");
    v.root = r.required<PinRootKind>("root");
    v.windowSubrole = r.optional<std::string>("windowSubrole");
    v.windowTitle = r.optional<std::string>("windowTitle");
    v.anchors = r.required<std::vector<ScreenAnchor>>("anchors");
    return v;
}

Json JsonCoder<AXPathStep>::encode(const AXPathStep& v)
{
    JsonObjectWriter w;
    w.set("role", v.role);
    w.setIfPresent("name", v.name);
    w.set("index", v.index);
    return w.take();
}

AXPathStep JsonCoder<AXPathStep>::decode(const Json& json, const std::string& path)
{
    JsonObjectReader r(json, path);
    return {r.required<std::string>("role"), r.optional<std::string>("name"), r.required<std::int64_t>("index")};
}

Json JsonCoder<ElementFingerprint>::encode(const ElementFingerprint& v)
{
    JsonObjectWriter w;
    w.setIfPresent("role", v.role);
    w.setIfPresent("subrole", v.subrole);
    w.setIfPresent("roleDescription", v.roleDescription);
    w.setIfPresent("name", v.name);
    w.setIfPresent("placeholder", v.placeholder);
    w.setIfPresent("help", v.help);
    w.setIfPresent("domIdentifier", v.domIdentifier);
    w.setIfPresent("reportedDOMIdentifier", v.reportedDOMIdentifier);
    w.setIfPresent("domClasses", v.domClasses);
    w.setIfPresent("visibleText", v.visibleText);
    w.setIfPresent("landmark", v.landmark);
    w.setIfPresent("landmarkName", v.landmarkName);
    w.setIfPresent("precedingHeading", v.precedingHeading);
    w.setIfPresent("nearbyLabel", v.nearbyLabel);
    w.setIfPresent("ordinal", v.ordinal);
    w.setIfPresent("sameNameCount", v.sameNameCount);
    w.setIfPresent("axPath", v.axPath);
    w.setIfPresent("axPathBrowser", v.axPathBrowser);
    w.setIfPresent("axIdentifier", v.axIdentifier);
    w.setIfPresent("menuPath", v.menuPath);
    w.setIfPresent("cssSelector", v.cssSelector);
    w.setIfPresent("xpath", v.xpath);
    return w.take();
}

ElementFingerprint JsonCoder<ElementFingerprint>::decode(const Json& json, const std::string& path)
{
    JsonObjectReader r(json, path);
    ElementFingerprint v;
    v.role = r.optional<std::string>("role");
    v.subrole = r.optional<std::string>("subrole");
    v.roleDescription = r.optional<std::string>("roleDescription");
    v.name = r.optional<std::string>("name");
    v.placeholder = r.optional<std::string>("placeholder");
    v.help = r.optional<std::string>("help");
    v.domIdentifier = r.optional<std::string>("domIdentifier");
    v.reportedDOMIdentifier = r.optional<std::string>("reportedDOMIdentifier");
    v.domClasses = r.optional<std::vector<std::string>>("domClasses");
    v.visibleText = r.optional<std::string>("visibleText");
    v.landmark = r.optional<std::string>("landmark");
    v.landmarkName = r.optional<std::string>("landmarkName");
    v.precedingHeading = r.optional<std::string>("precedingHeading");
    v.nearbyLabel = r.optional<std::string>("nearbyLabel");
    v.ordinal = r.optional<std::int64_t>("ordinal");
    v.sameNameCount = r.optional<std::int64_t>("sameNameCount");
    v.axPath = r.optional<std::vector<AXPathStep>>("axPath");
    v.axPathBrowser = r.optional<std::string>("axPathBrowser");
    v.axIdentifier = r.optional<std::string>("axIdentifier");
    v.menuPath = r.optional<std::vector<std::string>>("menuPath");
    v.cssSelector = r.optional<std::string>("cssSelector");
    v.xpath = r.optional<std::string>("xpath");
    return v;
}

Json JsonCoder<ElementPlacement>::encode(const ElementPlacement& v)
{
    JsonObjectWriter w;
    w.set("space", v.space);
    w.set("rect", v.rect);
    w.set("viewportWidth", v.viewportWidth);
    w.set("viewportHeight", v.viewportHeight);
    return w.take();
}

ElementPlacement JsonCoder<ElementPlacement>::decode(const Json& json, const std::string& path)
{
    JsonObjectReader r(json, path);
    return {r.required<PlacementSpace>("space"), r.required<NormalizedRect>("rect"),
            r.required<double>("viewportWidth"), r.required<double>("viewportHeight")};
}

Json JsonCoder<GuidePin>::encode(const GuidePin& v)
{
    JsonObjectWriter w;
    w.set("id", v.id);
    w.set("schemaVersion", v.schemaVersion);
    w.set("guide", v.guide);
    w.set("page", v.page);
    w.setIfPresent("app", v.app);
    w.set("element", v.element);
    w.setIfPresent("placement", v.placement);
    w.set("strength", v.strength);
    Json json = w.take();
    json["createdAt"] = PinDate::encode(v.createdAt);
    json["updatedAt"] = PinDate::encode(v.updatedAt);
    json["revision"] = v.revision;
    return json;
}

GuidePin JsonCoder<GuidePin>::decode(const Json& json, const std::string& path)
{
    JsonObjectReader r(json, path);
    GuidePin v;
    v.id = r.required<Uuid>("id");
    v.schemaVersion = r.required<std::int64_t>("schemaVersion");
    v.guide = r.required<GuideReference>("guide");
    v.page = r.required<PinPage>("page");
    v.app = r.optional<AppContext>("app");
    v.element = r.required<ElementFingerprint>("element");
    v.placement = r.optional<ElementPlacement>("placement");
    v.strength = r.required<PinStrength>("strength");
    v.createdAt = requiredDate(r, "createdAt");
    v.updatedAt = requiredDate(r, "updatedAt");
    v.revision = r.required<std::int64_t>("revision");
    return v;
}

// Equal records encode to equal JSON (every field is written, optional ones
// only when present), so the canonical text is a sound hash input.
std::size_t hashValue(const GuidePin& pin)
{
    std::size_t seed = 0;
    try {
        seed = std::hash<std::string>{}(JsonCoder<GuidePin>::encode(pin).dump());
    } catch (const EncodingError&) {
        // A placement that is not finite: the other fields still spread the values.
        seed = std::hash<std::string>{}(pin.id.toString());
    }
    // Dates keep sub-second parts in memory; equality compares them too.
    seed = combine(seed, std::hash<std::int64_t>{}(pin.createdAt.time_since_epoch().count()));
    return combine(seed, std::hash<std::int64_t>{}(pin.updatedAt.time_since_epoch().count()));
}

std::size_t hashValue(const ElementFingerprint& fingerprint)
{
    return std::hash<std::string>{}(JsonCoder<ElementFingerprint>::encode(fingerprint).dump());
}

} // namespace quorva
