#include "capture/CaptureEvidence.h"

#include "model/AtomicFile.h"
#include "model/Logger.h"

#include <atomic>
#include <cctype>
#include <functional>
#include <cstdlib>
#include <unistd.h>

namespace quorva {
namespace {

// Event indices and rest numbers as stored numbers.
Json index(std::size_t value) { return static_cast<std::int64_t>(value); }
Json keyJson(std::size_t value) { return index(value); }
Json keyJson(const std::string& value) { return value; }

// Maps keyed by number or text are stored as arrays of pairs: a key is a
// member of each entry, so every entry reads on its own.
template <class Key, class Value, class Encode>
Json encodeMap(const std::map<Key, Value>& map, const char* keyName, Encode encode)
{
    Json array = Json::array();
    for (const auto& [key, value] : map) {
        Json entry = encode(value);
        entry[keyName] = keyJson(key);
        array.push_back(std::move(entry));
    }
    return array;
}

// Each object of the array `member` of `r` (none when it is absent).
template <class Read>
void forEachEntry(const JsonObjectReader& r, const char* member, Read read)
{
    const Json* array = r.member(member);
    if (!array)
        return;
    const std::string path = joinPath(r.path(), member);
    if (!array->is_array())
        throw DecodingError(DecodingError::Kind::typeMismatch, path,
                            "Expected to decode Array but found " + jsonTypeName(*array) + " instead.");
    for (std::size_t i = 0; i < array->size(); ++i)
        read(JsonObjectReader((*array)[i], indexPath(path, i)));
}

std::size_t indexOf(const JsonObjectReader& r, const char* key)
{
    const std::int64_t value = r.required<std::int64_t>(key);
    if (value < 0)
        throw DecodingError(DecodingError::Kind::dataCorrupted, joinPath(r.path(), key), "A negative index.");
    return static_cast<std::size_t>(value);
}

std::vector<std::size_t> indices(const JsonObjectReader& r, const char* key)
{
    std::vector<std::size_t> out;
    for (const std::int64_t value : r.valueOr<std::vector<std::int64_t>>(key, {})) {
        if (value < 0)
            throw DecodingError(DecodingError::Kind::dataCorrupted, joinPath(r.path(), key), "A negative index.");
        out.push_back(static_cast<std::size_t>(value));
    }
    return out;
}

Json encodeIndices(const std::vector<std::size_t>& values)
{
    Json array = Json::array();
    for (const std::size_t value : values)
        array.push_back(index(value));
    return array;
}

template <class Value, class Decode>
std::map<std::string, Value> decodeMap(const JsonObjectReader& r, const char* member, const char* keyName, Decode decode)
{
    std::map<std::string, Value> map;
    forEachEntry(r, member, [&](const JsonObjectReader& entry) {
        map.emplace(entry.required<std::string>(keyName), decode(entry));
    });
    return map;
}

// A map keyed by event index (or rest number).
template <class Value, class Decode>
std::map<std::size_t, Value> decodeIndexed(const JsonObjectReader& r, const char* member, Decode decode,
                                           const char* keyName = "index")
{
    std::map<std::size_t, Value> map;
    forEachEntry(r, member, [&](const JsonObjectReader& entry) { map.emplace(indexOf(entry, keyName), decode(entry)); });
    return map;
}

Json encodeElementRead(double time, const std::optional<UIElementInfo>& element,
                       const std::optional<std::int64_t>& processID, bool terminal, const char* timeName)
{
    JsonObjectWriter w;
    w.set(timeName, time);
    w.setIfPresent("element", element);
    w.setIfPresent("processID", processID);
    if (terminal)
        w.set("terminal", true);
    return w.take();
}

Json encodeNotes(const FocusTimeline::Notes& notes)
{
    Json changes = Json::array();
    for (const auto& change : notes.changes)
        changes.push_back(encodeElementRead(change.time, change.element, change.processID, change.terminal, "time"));
    Json reads = Json::array();
    for (const auto& read : notes.reads) {
        Json entry = encodeElementRead(read.readTime, read.element, read.processID, read.terminal, "readTime");
        entry["clickTime"] = JsonCoder<double>::encode(read.clickTime);
        reads.push_back(std::move(entry));
    }
    Json texts = Json::array();
    for (const auto& text : notes.terminalTexts) {
        JsonObjectWriter w;
        w.set("time", text.time);
        w.set("text", text.text);
        texts.push_back(w.take());
    }
    Json out = Json::object();
    out["changes"] = std::move(changes);
    out["readsAfterClicks"] = std::move(reads);
    out["terminalTexts"] = std::move(texts);
    return out;
}

template <class T>
std::vector<T> decodeArray(const JsonObjectReader& r, const char* member,
                           const std::function<T(const JsonObjectReader&)>& decode)
{
    std::vector<T> out;
    forEachEntry(r, member, [&](const JsonObjectReader& entry) { out.push_back(decode(entry)); });
    return out;
}

FocusTimeline::Notes decodeNotes(const JsonObjectReader& r)
{
    FocusTimeline::Notes notes;
    notes.changes = decodeArray<FocusTimeline::Change>(r, "changes", [](const JsonObjectReader& e) {
        return FocusTimeline::Change{e.required<double>("time"), e.optional<UIElementInfo>("element"),
                                     e.optional<std::int64_t>("processID"), e.valueOr("terminal", false)};
    });
    notes.reads = decodeArray<FocusTimeline::ClickRead>(r, "readsAfterClicks", [](const JsonObjectReader& e) {
        return FocusTimeline::ClickRead{e.required<double>("clickTime"), e.required<double>("readTime"),
                                        e.optional<UIElementInfo>("element"), e.optional<std::int64_t>("processID"),
                                        e.valueOr("terminal", false)};
    });
    notes.terminalTexts = decodeArray<FocusTimeline::TerminalText>(r, "terminalTexts", [](const JsonObjectReader& e) {
        return FocusTimeline::TerminalText{e.required<double>("time"), e.required<std::string>("text")};
    });
    return notes;
}

Json encodeKey(const KeyContext& key)
{
    JsonObjectWriter w;
    w.set("index", static_cast<std::int64_t>(key.index));
    w.setIfPresent("cause", key.cause);
    w.set("causeTime", key.causeTime);
    if (key.focusReported)
        w.set("focusReported", true);
    w.setIfPresent("focusProcessID", key.focusProcessID);
    if (key.keyboardGrabbed)
        w.set("keyboardGrabbed", true);
    w.setIfPresent("terminalWindow", key.terminalWindow);
    return w.take();
}

KeyContext decodeKey(const JsonObjectReader& r)
{
    KeyContext key;
    key.index = indexOf(r, "index");
    key.cause = r.optional<FocusTimeline::Cause>("cause");
    key.causeTime = r.required<double>("causeTime");
    key.focusReported = r.valueOr("focusReported", false);
    key.focusProcessID = r.optional<std::int64_t>("focusProcessID");
    key.keyboardGrabbed = r.valueOr("keyboardGrabbed", false);
    key.terminalWindow = r.optional<UIElementInfo>("terminalWindow");
    return key;
}

Json encodeRest(const RestRead& rest)
{
    JsonObjectWriter w;
    w.setIfPresent("element", rest.element);
    if (!rest.identity.empty())
        w.set("identity", rest.identity);
    w.set("window", rest.window);
    w.set("readAt", rest.readAt);
    return w.take();
}

RestRead decodeRest(const JsonObjectReader& r)
{
    return RestRead{r.optional<UIElementInfo>("element"), r.valueOr<std::string>("identity", ""),
                    r.valueOr<std::uint32_t>("window", 0), r.valueOr("readAt", -1.0)};
}

Json encodeToldNames(const std::vector<ToldName>& names)
{
    Json array = Json::array();
    for (const ToldName& name : names) {
        JsonObjectWriter w;
        w.set("time", name.time);
        w.set("name", name.name);
        array.push_back(w.take());
    }
    Json out = Json::object();
    out["names"] = std::move(array);
    return out;
}

Json encodeControlChanges(const std::map<std::string, ControlChange>& byIdentity)
{
    Json out = Json::object();
    out["controls"] = encodeMap(byIdentity, "identity", [](const ControlChange& change) {
        JsonObjectWriter w;
        w.set("changed", change.changed);
        w.set("textChanged", change.textChanged);
        w.setIfPresent("turned", change.turned);
        return w.take();
    });
    return out;
}

std::map<std::string, ControlChange> decodeControlChanges(const JsonObjectReader& r)
{
    return decodeMap<ControlChange>(r, "controls", "identity", [](const JsonObjectReader& e) {
        return ControlChange{e.required<bool>("changed"), e.required<bool>("textChanged"), e.optional<bool>("turned")};
    });
}

} // namespace

Json JsonCoder<CaptureEvidence>::encode(const CaptureEvidence& e)
{
    JsonObjectWriter w;
    w.set("events", e.events);
    w.set("accessibility", e.accessibility);
    w.set("focusKnowable", static_cast<std::int64_t>(e.focusKnowable));
    w.set("timelineComplete", e.timelineComplete);
    w.setIfPresent("focusToldUntil", e.focusToldUntil);
    w.set("lookupDelay", e.lookupDelay);
    w.set("focusWait", e.focusWait);
    w.set("focusLag", e.focusLag);
    w.setIfPresent("ownBundleID", e.ownBundleID);
    w.setIfPresent("onlyBundleID", e.onlyBundleID);
    w.set("causeTimes", e.causeTimes);
    Json out = w.take();
    out["readTimes"] = encodeMap(e.readTimes, "index", [](double time) {
        Json entry = Json::object();
        entry["time"] = JsonCoder<double>::encode(time);
        return entry;
    });
    out["identities"] = encodeMap(e.identities, "index", [](const std::string& identity) {
        Json entry = Json::object();
        entry["identity"] = identity;
        return entry;
    });
    out["rests"] = encodeMap(e.rests, "rest", [](const RestRead& rest) { return encodeRest(rest); });
    out["pressRests"] = encodeMap(e.pressRests, "index", [](const PressRest& pressRest) {
        Json entry = Json::object();
        entry["rest"] = index(pressRest.rest);
        entry["pressedWindow"] = JsonCoder<std::uint32_t>::encode(pressRest.pressedWindow);
        return entry;
    });
    out["pressesOnPopups"] = encodeIndices(e.pressesOnPopups);
    out["pressesOffPopups"] = encodeIndices(e.pressesOffPopups);
    out["pressArrivals"] = encodeMap(e.pressArrivals, "index", [](double time) {
        Json entry = Json::object();
        entry["time"] = JsonCoder<double>::encode(time);
        return entry;
    });
    out["focus"] = encodeNotes(e.focus);
    Json keys = Json::array();
    for (const KeyContext& key : e.keys)
        keys.push_back(encodeKey(key));
    out["keys"] = std::move(keys);
    out["toldNames"] = encodeMap(e.toldNames, "object", encodeToldNames);
    out["controlChanges"] = encodeMap(e.controlChanges, "index", encodeControlChanges);
    Json same = Json::array();
    for (const auto& [window, accessible] : e.sameApplications)
        same.push_back(Json::array({window, accessible}));
    out["sameApplications"] = std::move(same);
    return out;
}

CaptureEvidence JsonCoder<CaptureEvidence>::decode(const Json& json, const std::string& path)
{
    JsonObjectReader r(json, path, "CaptureEvidence");
    CaptureEvidence e;
    e.events = r.valueOr<std::vector<TimelineEvent>>("events", {});
    e.accessibility = r.valueOr("accessibility", false);
    e.focusKnowable = static_cast<int>(r.valueOr<std::int64_t>("focusKnowable", 0));
    e.timelineComplete = r.valueOr("timelineComplete", true);
    e.focusToldUntil = r.optional<double>("focusToldUntil");
    e.lookupDelay = r.valueOr("lookupDelay", 0.0);
    e.focusWait = r.valueOr("focusWait", 0.4);
    e.focusLag = r.valueOr("focusLag", 1.0);
    e.ownBundleID = r.optional<std::string>("ownBundleID");
    e.onlyBundleID = r.optional<std::string>("onlyBundleID");
    e.causeTimes = r.valueOr<std::vector<double>>("causeTimes", {});
    e.readTimes = decodeIndexed<double>(r, "readTimes", [](const JsonObjectReader& entry) {
        return entry.required<double>("time");
    });
    e.identities = decodeIndexed<std::string>(r, "identities", [](const JsonObjectReader& entry) {
        return entry.required<std::string>("identity");
    });
    e.rests = decodeIndexed<RestRead>(r, "rests", decodeRest, "rest");
    e.pressRests = decodeIndexed<PressRest>(r, "pressRests", [](const JsonObjectReader& entry) {
        return PressRest{indexOf(entry, "rest"), entry.valueOr<std::uint32_t>("pressedWindow", 0)};
    });
    e.pressesOnPopups = indices(r, "pressesOnPopups");
    e.pressesOffPopups = indices(r, "pressesOffPopups");
    e.pressArrivals = decodeIndexed<double>(r, "pressArrivals", [](const JsonObjectReader& entry) {
        return entry.required<double>("time");
    });
    if (r.has("focus"))
        e.focus = decodeNotes(JsonObjectReader(*r.member("focus"), joinPath(r.path(), "focus")));
    e.keys = decodeArray<KeyContext>(r, "keys", decodeKey);
    e.toldNames = decodeMap<std::vector<ToldName>>(r, "toldNames", "object", [](const JsonObjectReader& entry) {
        return decodeArray<ToldName>(entry, "names", [](const JsonObjectReader& name) {
            return ToldName{name.required<double>("time"), name.required<std::string>("name")};
        });
    });
    e.controlChanges = decodeIndexed<std::map<std::string, ControlChange>>(r, "controlChanges", decodeControlChanges);
    for (const auto& pair : r.valueOr<std::vector<std::vector<std::int64_t>>>("sameApplications", {})) {
        if (pair.size() != 2)
            throw DecodingError(DecodingError::Kind::dataCorrupted, joinPath(r.path(), "sameApplications"),
                                "Expected a pair of processes.");
        e.sameApplications.emplace_back(pair[0], pair[1]);
    }
    return e;
}

void writeCaptureEvidence(const CaptureEvidence& evidence, const std::filesystem::path& folder)
{
    try {
        writeFileAtomically(folder / kCaptureEvidenceFile,
                            writeJsonText(JsonCoder<CaptureEvidence>::encode(evidence), true), kRecordFileWrite);
    } catch (const std::exception& error) {
        // Best effort by design: the recording does not depend on it.
        Logger("Capture").debug("{} not written: {}", kCaptureEvidenceFile, error.what());
    }
}

void keepCaptureEvidenceIfAsked(const CaptureEvidence& evidence, const std::vector<TimelineEvent>& events)
{
    const char* root = std::getenv("QUORVA_KEEP_CAPTURE_EVIDENCE");
    if (!root || !*root)
        return;
    static std::atomic<int> kept{0};
    const char* label = std::getenv("QUORVA_CAPTURE_EVIDENCE_LABEL");
    std::string name = label && *label ? label : "recording";
    for (char& c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'))
            c = '-';
    name += "-" + std::to_string(::getpid()) + "-" + std::to_string(kept++);
    try {
        const std::filesystem::path folder = std::filesystem::path(root) / name;
        std::filesystem::create_directories(folder);
        writeCaptureEvidence(evidence, folder);
        writeFileAtomically(folder / "events.json", writeJsonText(JsonCoder<std::vector<TimelineEvent>>::encode(events), true),
                            kRecordFileWrite);
    } catch (const std::exception& error) {
        Logger("Capture").info("capture evidence not kept: {}", error.what());
    }
}

} // namespace quorva
