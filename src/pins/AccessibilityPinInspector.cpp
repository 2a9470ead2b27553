#include "pins/AccessibilityPinInspector.h"

#include "model/UnicodeText.h"
#include "pins/ElementFingerprintRules.h"
#include "pins/PageAddress.h"
#include "pins/PageElementInspector.h"
#include "pins/PinnableApps.h"
#include "platform/SandboxedApps.h"

#include <QLocale>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <thread>
#include <utility>

namespace quorva {

namespace {

constexpr std::size_t kRootWalk = 120;
constexpr std::size_t kInteractiveWalk = 8; // the element and seven ancestors
constexpr std::size_t kVisibleTextWalk = 40;
constexpr std::size_t kCandidateWalk = 6000;
constexpr std::size_t kWebCandidates = 500;
constexpr std::size_t kLandmarkWalk = 60;
constexpr std::size_t kPathSteps = 60;
constexpr std::size_t kMenuLevels = 12;
constexpr std::size_t kChildLimit = 400;
constexpr std::size_t kHeadingWalk = 1500; // elements visited looking back for a heading
constexpr std::size_t kTabWalk = 3000;
constexpr std::size_t kAnchorLimit = 4;

// The roles at which the step up from the element under the pointer stops.
// (A toggle button is a check box with the toggle subrole.)
const std::array<std::string_view, 26> kInteractiveRoles = {
    "AXButton",     "AXLink",       "AXPopUpButton",  "AXMenuButton", "AXCheckBox",   "AXRadioButton",
    "AXSwitch",     "AXTextField",  "AXTextArea",     "AXSearchField", "AXComboBox",  "AXSecureTextField",
    "AXMenuItem",   "AXTab",        "AXHeading",      "AXImage",      "AXSlider",     "AXIncrementor",
    "AXDisclosureTriangle", "AXListItem", "AXCell",   "AXRow",        "AXMenuBarItem", "AXColorWell",
    "AXDateField",  "AXStepper"};

const std::array<std::string_view, 5> kTextEntryRoles = {"AXTextField", "AXTextArea", "AXSearchField", "AXComboBox",
                                                         "AXSecureTextField"};

// The roles whose elements a page lists for counting same-named ones (the
// others get no ordinal on a page).
const std::array<std::string_view, 13> kCountedWebRoles = {
    "AXButton", "AXPopUpButton", "AXMenuButton", "AXLink",     "AXHeading", "AXCheckBox", "AXRadioButton",
    "AXTextField", "AXSearchField", "AXTextArea", "AXComboBox", "AXImage", "AXTable"};

// Subtrees the search for a window's tabs does not enter.
const std::array<std::string_view, 5> kTabSearchStopRoles = {"AXTable", "AXOutline", "AXTextArea", "AXBrowser",
                                                             "AXMenuBar"};

struct Word {
    std::string_view key;
    std::string_view word;
};

// The landmark word of an ancestor's subrole, in the order they are tried.
const std::array<Word, 11> kLandmarkWords = {{{"AXLandmarkNavigation", "navigation"},
                                              {"AXLandmarkMain", "main"},
                                              {"AXLandmarkBanner", "header"},
                                              {"AXLandmarkContentInfo", "footer"},
                                              {"AXLandmarkComplementary", "sidebar"},
                                              {"AXLandmarkSearch", "search"},
                                              {"AXLandmarkForm", "form"},
                                              {"AXLandmarkRegion", "region"},
                                              {"AXApplicationDialog", "dialog"},
                                              {"AXDialog", "dialog"},
                                              {"AXApplicationAlertDialog", "dialog"}}};

// The area word of an ancestor's role, for elements of an application's windows and menus.
const std::array<Word, 11> kAreaWords = {{{"AXToolbar", "toolbar"},
                                          {"AXTabGroup", "tabs"},
                                          {"AXSheet", "sheet"},
                                          {"AXPopover", "popover"},
                                          {"AXMenu", "menu"},
                                          {"AXOutline", "list"},
                                          {"AXList", "list"},
                                          {"AXBrowser", "list"},
                                          {"AXTable", "table"},
                                          {"AXGroup", "group"},
                                          {"AXSplitGroup", "group"}}};

template <std::size_t N>
std::optional<std::string> wordFor(const std::array<Word, N>& table, const std::optional<std::string>& key)
{
    if (!key)
        return std::nullopt;
    for (const Word& w : table)
        if (w.key == *key)
            return std::string(w.word);
    return std::nullopt;
}

template <std::size_t N>
bool among(const std::array<std::string_view, N>& list, const std::optional<std::string>& role)
{
    return role && std::find(list.begin(), list.end(), *role) != list.end();
}

std::optional<std::string> role(const AccessibleElement& e) { return e.text("AXRole"); }

std::optional<std::string> pinLabel(const AccessibleElement& e)
{
    if (auto title = axText(e.text("AXTitle"), 120))
        return title;
    if (auto description = axText(e.text("AXDescription"), 120))
        return description;
    if (role(e) == "AXStaticText")
        return axText(e.text("AXValue"), 120);
    return std::nullopt;
}

// The first static text inside the element, depth first, at most 40 elements visited.
std::optional<std::string> visibleText(const AccessibleElementRef& element, std::size_t limit)
{
    std::vector<AccessibleElementRef> stack{element};
    std::size_t visited = 0;
    while (!stack.empty() && visited < kVisibleTextWalk) {
        auto current = stack.back();
        stack.pop_back();
        ++visited;
        if (role(*current) == "AXStaticText")
            if (auto value = axText(current->text("AXValue"), limit))
                return value;
        if (visited > 1)
            if (auto name = axText(current->text("AXTitle"), limit))
                return name;
        auto children = current->children(32);
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            if (*it)
                stack.push_back(*it);
    }
    return std::nullopt;
}

struct Root {
    AccessibleElementRef element;
    PinRootKind kind;
};

std::optional<Root> rootOf(const AccessibleElementRef& element, bool isBrowser)
{
    AccessibleElementRef current = element;
    for (std::size_t examined = 0; current && examined < kRootWalk; ++examined) {
        const auto r = role(*current);
        if (r == "AXWebArea")
            return Root{current, PinRootKind::webContent};
        if (r == "AXWindow" || r == "AXMenuBar") {
            if (isBrowser)
                return std::nullopt; // only the page itself can be pinned in a browser
            return Root{current, r == "AXWindow" ? PinRootKind::window : PinRootKind::menuBar};
        }
        if (r == "AXApplication")
            return std::nullopt;
        current = current->element("AXParent");
    }
    return std::nullopt;
}

// The element or the nearest interactive ancestor below the root.
AccessibleElementRef interactiveAncestor(const AccessibleElementRef& element, const AccessibleElementRef& root)
{
    AccessibleElementRef current = element;
    for (std::size_t i = 0; current && i < kInteractiveWalk; ++i) {
        if (current->isSameElement(*root))
            break; // never above the page or window
        if (among(kInteractiveRoles, role(*current)))
            return current;
        current = current->element("AXParent");
    }
    return element;
}

bool hasArea(const std::optional<ScreenRect>& r) { return r && r->width > 0 && r->height > 0; }

QRect toRect(const ScreenRect& r)
{
    return QRect(static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.width), static_cast<int>(r.height));
}

// Depth-first walk under the root in document order, bounded by `limit` visited elements.
void walk(const AccessibleElementRef& root, std::size_t limit, const std::function<bool(const AccessibleElementRef&)>& visit)
{
    std::vector<AccessibleElementRef> stack{root};
    std::size_t visited = 0;
    while (!stack.empty() && visited < limit) {
        auto current = stack.back();
        stack.pop_back();
        ++visited;
        if (!visit(current))
            return;
        auto children = current->children(kChildLimit);
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            if (*it)
                stack.push_back(*it);
    }
}

// The deepest descendant whose frame holds the point, at most 80 levels
// down: at each level the smallest child holding it (of equal areas the
// earlier one), so a small control wins over a large panel it lies on.
AccessibleElementRef deepestElement(const AccessibleElementRef& start, QPoint point)
{
    AccessibleElementRef current = start;
    for (int level = 0; level < 80; ++level) {
        AccessibleElementRef next;
        double smallest = 0;
        for (const auto& child : current->children(kChildLimit)) {
            if (!child)
                continue;
            const auto frame = child->frame();
            if (!frame || frame->width <= 0 || frame->height <= 0 || !frame->contains(point.x(), point.y()))
                continue;
            const double area = frame->width * frame->height;
            if (!next || area < smallest) {
                next = child;
                smallest = area;
            }
        }
        if (!next)
            break;
        current = next;
    }
    return current;
}

// The nearest landmark (on a page) or area of the window (in an
// application) above the element, below the root: its word and its name.
std::optional<std::pair<std::string, std::optional<std::string>>>
landmarkOf(const AccessibleElementRef& element, const AccessibleElementRef& root, bool isWebContent)
{
    // None when the element is the root itself: above it lies the browser's
    // or the window's own interface.
    AccessibleElementRef current = element->isSameElement(*root) ? nullptr : element->element("AXParent");
    for (std::size_t i = 0; current && i < kLandmarkWalk; ++i) {
        if (current->isSameElement(*root))
            break;
        if (auto word = wordFor(kLandmarkWords, current->text("AXSubrole")))
            return std::pair{*word, pinLabel(*current)};
        if (!isWebContent)
            if (auto area = wordFor(kAreaWords, role(*current))) {
                std::optional<std::string> name;
                if (*area == "menu") {
                    if (auto parent = current->element("AXParent"))
                        name = pinLabel(*parent);
                } else {
                    name = pinLabel(*current);
                }
                if (*area != "group" || name)
                    return std::pair{*area, name};
            }
        current = current->element("AXParent");
    }
    return std::nullopt;
}

// The last heading of the subtree in document order, looking from its end
// backwards; `budget` counts the elements visited.
AccessibleElementRef lastHeadingIn(const AccessibleElementRef& subtree, std::size_t& budget)
{
    struct Entry {
        AccessibleElementRef element;
        bool childrenDone;
    };
    std::vector<Entry> stack{{subtree, false}};
    while (!stack.empty() && budget > 0) {
        Entry entry = stack.back();
        stack.pop_back();
        if (entry.childrenDone) {
            if (role(*entry.element) == "AXHeading")
                return entry.element;
            continue;
        }
        --budget;
        stack.push_back({entry.element, true});
        // The last child is taken first: the walk runs backwards.
        for (const auto& child : entry.element->children(kChildLimit))
            if (child)
                stack.push_back({child, false});
    }
    return nullptr;
}

// The text of the nearest heading before the element under the root (a
// heading that holds the element precedes it too), at most kHeadingWalk
// elements visited.
std::optional<std::string> precedingHeading(const AccessibleElementRef& element, const AccessibleElementRef& root)
{
    std::size_t budget = kHeadingWalk;
    AccessibleElementRef current = element;
    for (std::size_t level = 0; current && level < kPathSteps && budget > 0; ++level) {
        if (current->isSameElement(*root))
            break;
        auto parent = current->element("AXParent");
        if (!parent)
            break;
        const auto siblings = parent->children(kChildLimit);
        std::size_t index = siblings.size();
        for (std::size_t i = 0; i < siblings.size(); ++i)
            if (siblings[i] && siblings[i]->isSameElement(*current)) {
                index = i;
                break;
            }
        for (std::size_t i = index; i-- > 0 && budget > 0;) {
            if (!siblings[i])
                continue;
            if (auto heading = lastHeadingIn(siblings[i], budget)) {
                if (auto text = pinLabel(*heading))
                    return text;
                return visibleText(heading, 80);
            }
        }
        if (parent->isSameElement(*root))
            break;
        if (role(*parent) == "AXHeading") {
            if (auto text = pinLabel(*parent))
                return text;
            return visibleText(parent, 80);
        }
        current = parent;
    }
    return std::nullopt;
}

// A tab of a tab bar: a tab, or a radio button that acts as one.
bool isTabElement(const AccessibleElement& element)
{
    const auto r = role(element);
    if (r == "AXTab")
        return true;
    if (r != "AXRadioButton")
        return false;
    if (element.text("AXSubrole") == "AXTabButton")
        return true;
    auto parent = element.element("AXParent");
    return parent && role(*parent) == "AXTabGroup";
}

// The tabs of a window in document order, at most `limit` elements visited;
// tables, lists, text areas and the menu bar are not entered.
std::vector<AccessibleElementRef> tabElements(const AccessibleElementRef& window, std::size_t limit)
{
    std::vector<AccessibleElementRef> tabs;
    std::vector<AccessibleElementRef> stack{window};
    std::size_t taken = 0;
    while (!stack.empty() && taken < limit) {
        auto current = stack.back();
        stack.pop_back();
        ++taken;
        const auto r = role(*current);
        if ((r == "AXRadioButton" || r == "AXTab") && isTabElement(*current)) {
            tabs.push_back(current); // its subtree is not entered
            continue;
        }
        if (among(kTabSearchStopRoles, r))
            continue;
        auto children = current->children(kChildLimit);
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            if (*it)
                stack.push_back(*it);
    }
    return tabs;
}

// The selected tabs, by role and name: the first four.
std::vector<ScreenAnchor> screenAnchors(const std::vector<AccessibleElementRef>& tabs)
{
    std::vector<ScreenAnchor> anchors;
    for (const auto& tab : tabs) {
        if (anchors.size() >= kAnchorLimit)
            break;
        const auto on = tab->boolean("AXValue");
        if (!(on ? *on : tab->boolean("AXSelected").value_or(false)))
            continue;
        const auto r = role(*tab);
        if (!r)
            continue;
        auto name = pinLabel(*tab);
        if (!name)
            name = visibleText(tab, 120);
        if (!name)
            name = axText(tab->text("AXPlaceholderValue"), 80);
        if (!name)
            continue;
        anchors.push_back(ScreenAnchor{*r, *name});
    }
    return anchors;
}

} // namespace

std::optional<std::string> axText(const std::optional<std::string>& raw, std::size_t limit)
{
    if (!raw)
        return std::nullopt;
    std::string value = text::trimmed(*raw);
    if (value.empty())
        return std::nullopt;
    if (text::graphemeCount(value) > limit)
        value = text::prefixGraphemes(value, limit);
    return value;
}

std::shared_ptr<AccessibilityPinInspector>
AccessibilityPinInspector::make(const RunningApp& app, std::function<std::shared_ptr<AccessibilityService>()> service,
                                std::optional<std::string> version, AppTechnology technology)
{
    if (!isPinnableApp(app.bundleID))
        return nullptr;
    PinTargetApp target;
    target.app = app;
    target.browser = BrowserCatalog::browser(*app.bundleID);
    target.name = target.browser ? std::string(target.browser->name) : app.name.empty() ? *app.bundleID : app.name;
    return std::shared_ptr<AccessibilityPinInspector>(
        new AccessibilityPinInspector(std::move(target), std::move(service), std::move(version), technology));
}

AccessibilityPinInspector::AccessibilityPinInspector(PinTargetApp target,
                                                     std::function<std::shared_ptr<AccessibilityService>()> service,
                                                     std::optional<std::string> version, AppTechnology technology)
    : target_(std::move(target)), makeService_(std::move(service)), version_(std::move(version)), technology_(technology)
{
}

AccessibilityService* AccessibilityPinInspector::service()
{
    if (!service_ && makeService_)
        service_ = makeService_();
    return service_.get();
}

std::string AccessibilityPinInspector::axPathBrowser() const
{
    if (target_.browser)
        return BrowserCatalog::engineName(target_.browser->engine);
    return std::string("app-") + std::string(toString(technology_));
}

AccessibleElementRef AccessibilityPinInspector::elementAt(QPoint point)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt)
            std::this_thread::sleep_for(std::chrono::milliseconds(80));
        AccessibilityService* accessibility = service();
        if (!accessibility)
            return nullptr;
        auto element = accessibility->elementAt(point.x(), point.y());
        if (!element)
            continue;
        // Only the target application's elements.
        // (A sandboxed application's accessibility connection shows another
        // process of its sandbox than its windows do.)
        if (auto pid = element->processID(); pid && !sameApplication(target_.app.processID, *pid))
            return nullptr;
        // A page, scroll area or group answers for everything inside it: go
        // down to the deepest element that holds the point. On a page, first
        // the element whose text is at the point: the page's text finds what
        // lies outside its parents' boxes or lets clicks through.
        const auto r = role(*element);
        if (r == "AXWebArea")
            if (auto atText = element->elementAtTextPosition(point.x(), point.y()); atText && role(*atText) != "AXWebArea")
                return atText;
        if (r == "AXWebArea" || r == "AXScrollArea" || r == "AXGroup")
            return deepestElement(element, point);
        return element;
    }
    return nullptr;
}

std::optional<HoverTarget> AccessibilityPinInspector::hoverTarget(QPoint point)
{
    auto element = elementAt(point);
    if (!element)
        return std::nullopt;
    auto root = rootOf(element, target_.browser.has_value());
    if (!root)
        return std::nullopt;
    element = interactiveAncestor(element, root->element);
    const auto frame = element->frame();
    if (!hasArea(frame))
        return std::nullopt;
    auto name = pinLabel(*element);
    if (!name)
        name = visibleText(element, 60);
    return HoverTarget{toRect(*frame), PageElementInspector::summary(role(*element),
                                                                     axText(element->text("AXRoleDescription"), 200),
                                                                     name)};
}

CapturedElement AccessibilityPinInspector::capture(QPoint point)
{
    if (!service() || !service()->isTrusted())
        throw PageCaptureError("Quorva needs the desktop's accessibility service to read the page. Turn on "
                               "assistive technologies in your desktop's settings.");
    auto element = elementAt(point);
    if (!element)
        throw PageCaptureError("Quorva couldn't find an element there. Try pointing at a button, link, tab or field.");
    const bool isBrowser = target_.browser.has_value();
    auto root = rootOf(element, isBrowser);
    if (!root) {
        if (isBrowser)
            throw PageCaptureError(
                "That's part of the browser, not the web page. Choose something on the page itself.");
        throw PageCaptureError("Quorva couldn't find an element there. Try pointing at a button, link, tab or field.");
    }
    element = interactiveAncestor(element, root->element);
    const bool web = root->kind == PinRootKind::webContent;

    CapturedElement captured;
    ElementFingerprint& f = captured.element;
    f.role = role(*element);
    f.subrole = element->text("AXSubrole");
    const bool textEntry = among(kTextEntryRoles, f.role) || f.subrole == "AXSecureTextField";
    f.roleDescription = axText(element->text("AXRoleDescription"), 40);
    f.name = pinLabel(*element);
    f.placeholder = axText(element->text("AXPlaceholderValue"), 80);
    f.help = axText(element->text("AXHelp"), 120);
    if (web) {
        const auto dom = axText(element->text("AXDOMIdentifier"), 120);
        f.reportedDOMIdentifier = dom;
        if (isStableDOMIdentifier(dom))
            f.domIdentifier = dom;
        if (auto classes = element->text("AXDOMClassList")) {
            std::vector<std::string> list;
            std::string current;
            for (char c : *classes + " ") {
                if (c == ' ' || c == '\t' || c == '\n') {
                    if (!current.empty())
                        list.push_back(current);
                    current.clear();
                } else {
                    current += c;
                }
            }
            f.domClasses = stableDOMClasses(list);
        }
    } else {
        const auto identifier = axText(element->text("AXIdentifier"), 120);
        if (isStableAXIdentifier(identifier))
            f.axIdentifier = identifier;
        if (root->kind == PinRootKind::menuBar) {
            std::vector<std::string> titles;
            AccessibleElementRef current = element;
            for (std::size_t level = 0; current && level < kMenuLevels; ++level) {
                if (current->isSameElement(*root->element))
                    break;
                const auto r = role(*current);
                if (r == "AXMenuItem" || r == "AXMenuBarItem")
                    if (auto title = axText(current->text("AXTitle"), 80))
                        titles.insert(titles.begin(), *title);
                current = current->element("AXParent");
            }
            if (!titles.empty())
                f.menuPath = titles;
        }
    }
    if (textEntry) {
        if (auto title = element->element("AXTitleUIElement")) {
            f.nearbyLabel = axText(title->text("AXValue"), 80);
            if (!f.nearbyLabel)
                f.nearbyLabel = axText(title->text("AXTitle"), 80);
        }
    } else if (!f.name) {
        f.visibleText = visibleText(element, 120);
    }
    // The nearest landmark or area between the element and its root.
    if (auto found = landmarkOf(element, root->element, web)) {
        f.landmark = found->first;
        f.landmarkName = found->second;
    }
    if (web)
        f.precedingHeading = precedingHeading(element, root->element);
    // Position among the elements with the same role and label under the root.
    // On a page only the roles a page lists by kind are counted.
    if (f.role && (!web || among(kCountedWebRoles, f.role))) {
        const std::optional<std::string> own = f.name ? f.name : f.visibleText;
        std::vector<AccessibleElementRef> counted;
        std::size_t matches = 0;
        walk(root->element, kCandidateWalk, [&](const AccessibleElementRef& candidate) {
            if (role(*candidate) != f.role)
                return true;
            ++matches;
            auto candidateLabel = pinLabel(*candidate);
            if (!candidateLabel)
                candidateLabel = visibleText(candidate, 120);
            if (candidateLabel == own)
                counted.push_back(candidate);
            return !web || matches < kWebCandidates;
        });
        for (std::size_t i = 0; i < counted.size(); ++i)
            if (counted[i]->isSameElement(*element)) {
                f.ordinal = static_cast<std::int64_t>(i + 1);
                f.sameNameCount = static_cast<std::int64_t>(counted.size());
                break;
            }
    }
    // The path from below the root down to the element.
    {
        std::vector<AXPathStep> steps;
        AccessibleElementRef current = element;
        for (std::size_t i = 0; current && i < kPathSteps; ++i) {
            if (current->isSameElement(*root->element))
                break;
            auto parent = current->element("AXParent");
            const std::string stepRole = role(*current).value_or("?");
            std::int64_t index = 0;
            if (parent)
                for (const auto& sibling : parent->children(kChildLimit)) {
                    if (!sibling)
                        continue;
                    if (sibling->isSameElement(*current))
                        break;
                    if (role(*sibling).value_or("?") == stepRole)
                        ++index;
                }
            steps.insert(steps.begin(), AXPathStep{stepRole, pinLabel(*current), index});
            current = parent;
        }
        f.axPath = steps;
        f.axPathBrowser = axPathBrowser();
    }

    const std::string bundleID = target_.app.bundleID.value_or("");
    if (web) {
        std::optional<std::string> address = root->element->text("AXURL");
        const auto normalized = address ? normalizedPageURL(*address) : std::nullopt;
        const auto host = address ? normalizedHost(*address) : std::nullopt;
        if (!normalized || !host)
            throw PageCaptureError("Quorva couldn't read this page's address.");
        captured.page.browserBundleID = bundleID;
        captured.page.browserName = target_.name;
        captured.page.domain = *host;
        captured.page.normalizedURL = *normalized;
        const std::string pattern = similarPagesPattern(*normalized);
        captured.page.match = pattern == *normalized ? URLMatch{URLMatchScope::page, *normalized}
                                                     : URLMatch{URLMatchScope::similarPages, pattern};
        captured.page.pageTitle = axText(root->element->text("AXTitle"), 200);
        if (!captured.page.pageTitle)
            captured.page.pageTitle = axText(root->element->text("AXDescription"), 200);
    } else {
        AppContext app;
        app.bundleID = bundleID;
        app.appName = target_.name;
        app.appVersion = version_;
        const auto languages = QLocale().uiLanguages();
        if (!languages.isEmpty())
            app.locale = languages.front().toStdString();
        app.technology = technology_;
        app.root = root->kind;
        if (root->kind == PinRootKind::window) {
            app.windowTitle = axText(root->element->text("AXTitle"), 120);
            app.windowSubrole = root->element->text("AXSubrole");
            app.anchors = screenAnchors(tabElements(root->element, kTabWalk));
        }
        const std::string key = "app:" + bundleID;
        captured.page.browserBundleID = bundleID;
        captured.page.browserName = target_.name;
        captured.page.domain = target_.name;
        captured.page.normalizedURL = key;
        captured.page.match = {URLMatchScope::site, key};
        captured.page.pageTitle = app.windowTitle;
        captured.app = app;
    }

    const auto frame = element->frame();
    const auto rootFrame = root->element->frame();
    if (hasArea(frame))
        captured.screenFrame = toRect(*frame);
    if (hasArea(frame) && hasArea(rootFrame)) {
        const ScreenRect& e = *frame;
        const ScreenRect& r = *rootFrame;
        captured.placement = ElementPlacement{PlacementSpace::viewport,
                                              {(e.x - r.x) / r.width, (e.y - r.y) / r.height, e.width / r.width,
                                               e.height / r.height},
                                              r.width,
                                              r.height};
    }
    captured.strength = fingerprintStrength(f);
    captured.summary = PageElementInspector::summary(f.role, f.roleDescription,
                                                     f.name ? f.name : f.visibleText ? f.visibleText : f.placeholder);
    return captured;
}

} // namespace quorva
