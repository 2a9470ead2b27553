#pragma once

// A pin ties a guide to an element of a web page or of an application. These
// are the plain records a pin is made of, with their strict JSON form.

#include "model/IsoDate.h"
#include "model/JsonCoding.h"
#include "model/NormalizedRect.h"
#include "model/Uuid.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorva {

enum class URLMatchScope { page, similarPages, site };
enum class AppTechnology { native, chromium };
enum class PinRootKind { webContent, window, menuBar };
enum class PinStrength { strong, medium, weak };
enum class PlacementSpace { viewport };

template <>
struct EnumNames<URLMatchScope> {
    static constexpr const char* typeName = "URLMatch.Scope";
    static constexpr std::array cases{std::pair{URLMatchScope::page, "page"},
                                      std::pair{URLMatchScope::similarPages, "similarPages"},
                                      std::pair{URLMatchScope::site, "site"}};
};
template <>
struct EnumNames<AppTechnology> {
    static constexpr const char* typeName = "AppTechnology";
    static constexpr std::array cases{std::pair{AppTechnology::native, "native"},
                                      std::pair{AppTechnology::chromium, "chromium"}};
};
template <>
struct EnumNames<PinRootKind> {
    static constexpr const char* typeName = "PinRootKind";
    static constexpr std::array cases{std::pair{PinRootKind::webContent, "webContent"},
                                      std::pair{PinRootKind::window, "window"},
                                      std::pair{PinRootKind::menuBar, "menuBar"}};
};
template <>
struct EnumNames<PinStrength> {
    static constexpr const char* typeName = "PinStrength";
    static constexpr std::array cases{std::pair{PinStrength::strong, "strong"},
                                      std::pair{PinStrength::medium, "medium"},
                                      std::pair{PinStrength::weak, "weak"}};
};
template <>
struct EnumNames<PlacementSpace> {
    static constexpr const char* typeName = "ElementPlacement.Space";
    static constexpr std::array cases{std::pair{PlacementSpace::viewport, "viewport"}};
};

struct GuideReference {
    Uuid sessionID;
    std::string titleAtPinTime;
    friend bool operator==(const GuideReference&, const GuideReference&) = default;
};

struct URLMatch {
    URLMatchScope scope = URLMatchScope::page;
    std::string pattern;
    friend bool operator==(const URLMatch&, const URLMatch&) = default;
};

struct PinPage {
    std::optional<std::string> browserBundleID;
    std::optional<std::string> browserName;
    std::string domain;
    std::string normalizedURL;
    URLMatch match;
    std::optional<std::string> pageTitle;
    std::optional<std::string> fullURL;
    friend bool operator==(const PinPage&, const PinPage&) = default;
};

struct ScreenAnchor {
    std::string role;
    std::string name;
    friend bool operator==(const ScreenAnchor&, const ScreenAnchor&) = default;
};

struct AppContext {
    std::string bundleID;
    std::string appName;
    std::optional<std::string> appVersion;
    std::optional<std::string> locale;
    AppTechnology technology = AppTechnology::native;
    PinRootKind root = PinRootKind::window;
    std::optional<std::string> windowSubrole;
    std::optional<std::string> windowTitle;
    std::vector<ScreenAnchor> anchors;
    friend bool operator==(const AppContext&, const AppContext&) = default;
};

struct AXPathStep {
    std::string role; // "?" when the element has no role
    std::optional<std::string> name;
    std::int64_t index = 0;
    friend bool operator==(const AXPathStep&, const AXPathStep&) = default;
};

struct ElementFingerprint {
    std::optional<std::string> role;
    std::optional<std::string> subrole;
    std::optional<std::string> roleDescription;
    std::optional<std::string> name;
    std::optional<std::string> placeholder;
    std::optional<std::string> help;
    std::optional<std::string> domIdentifier;
    std::optional<std::string> reportedDOMIdentifier;
    std::optional<std::vector<std::string>> domClasses;
    std::optional<std::string> visibleText;
    std::optional<std::string> landmark;
    std::optional<std::string> landmarkName;
    std::optional<std::string> precedingHeading;
    std::optional<std::string> nearbyLabel;
    std::optional<std::int64_t> ordinal;
    std::optional<std::int64_t> sameNameCount;
    std::optional<std::vector<AXPathStep>> axPath;
    std::optional<std::string> axPathBrowser;
    std::optional<std::string> axIdentifier;
    std::optional<std::vector<std::string>> menuPath;
    std::optional<std::string> cssSelector;
    std::optional<std::string> xpath;
    friend bool operator==(const ElementFingerprint&, const ElementFingerprint&) = default;
};

struct ElementPlacement {
    PlacementSpace space = PlacementSpace::viewport;
    NormalizedRect rect;
    double viewportWidth = 0;
    double viewportHeight = 0;
    friend bool operator==(const ElementPlacement&, const ElementPlacement&) = default;
};

struct GuidePin {
    static constexpr std::int64_t kCurrentSchemaVersion = 2;

    Uuid id;
    std::int64_t schemaVersion = kCurrentSchemaVersion;
    GuideReference guide;
    PinPage page;
    std::optional<AppContext> app;
    ElementFingerprint element;
    std::optional<ElementPlacement> placement;
    PinStrength strength = PinStrength::weak;
    Date createdAt;
    Date updatedAt;
    std::int64_t revision = 1;
    friend bool operator==(const GuidePin&, const GuidePin&) = default;
};

// A date of a pin record: the internet date-time form in whole seconds. A
// fraction of a second, or any other text, fails the decoding.
struct PinDate {
    static Json encode(Date date) { return formatIsoDate(date); }
    static Date decode(const Json& json, const std::string& path);
};

template <>
struct JsonCoder<GuideReference> {
    static Json encode(const GuideReference& value);
    static GuideReference decode(const Json& json, const std::string& path);
};
template <>
struct JsonCoder<URLMatch> {
    static Json encode(const URLMatch& value);
    static URLMatch decode(const Json& json, const std::string& path);
};
template <>
struct JsonCoder<PinPage> {
    static Json encode(const PinPage& value);
    static PinPage decode(const Json& json, const std::string& path);
};
template <>
struct JsonCoder<ScreenAnchor> {
    static Json encode(const ScreenAnchor& value);
    static ScreenAnchor decode(const Json& json, const std::string& path);
};
template <>
struct JsonCoder<AppContext> {
    static Json encode(const AppContext& value);
    static AppContext decode(const Json& json, const std::string& path);
};
template <>
struct JsonCoder<AXPathStep> {
    static Json encode(const AXPathStep& value);
    static AXPathStep decode(const Json& json, const std::string& path);
};
template <>
struct JsonCoder<ElementFingerprint> {
    static Json encode(const ElementFingerprint& value);
    static ElementFingerprint decode(const Json& json, const std::string& path);
};
template <>
struct JsonCoder<ElementPlacement> {
    static Json encode(const ElementPlacement& value);
    static ElementPlacement decode(const Json& json, const std::string& path);
};
template <>
struct JsonCoder<GuidePin> {
    static Json encode(const GuidePin& value);
    static GuidePin decode(const Json& json, const std::string& path);
};

// Equal values hash alike (the hash covers every field).
std::size_t hashValue(const GuidePin& pin);
std::size_t hashValue(const ElementFingerprint& fingerprint);

} // namespace quorva

template <>
struct std::hash<quorva::GuidePin> {
    std::size_t operator()(const quorva::GuidePin& pin) const noexcept { return quorva::hashValue(pin); }
};
template <>
struct std::hash<quorva::ElementFingerprint> {
    std::size_t operator()(const quorva::ElementFingerprint& f) const noexcept { return quorva::hashValue(f); }
};
