#include "capture/ElementInspector.h"

#include "model/PrivateField.h"
#include "model/UnicodeText.h"
#include "platform/AccessibleSnapshot.h"

#include <QUrl>

#include <algorithm>
#include <deque>
#include <span>
#include <string_view>
#include <unistd.h>

namespace quorva {
namespace {

using Roles = std::span<const std::string_view>;

constexpr std::string_view kInteractiveRoles[] = {"AXButton", "AXLink", "AXCheckBox", "AXRadioButton", "AXMenuItem",
                                  "AXMenuBarItem", "AXMenuButton", "AXPopUpButton", "AXComboBox", "AXTextField",
                                  "AXTextArea", "AXSearchField", "AXTab", "AXCell", "AXRow", "AXSlider",
                                  "AXIncrementor", "AXDisclosureTriangle", "AXSegmentedControl", "AXDockItem",
                                  "AXImage", "AXListItem"};
constexpr std::string_view kClimbEndingContainers[] = {"AXWindow", "AXApplication", "AXTabGroup", "AXToolbar", "AXList", "AXScrollArea"};
constexpr std::string_view kPopupOpeners[] = {"AXPopUpButton", "AXMenuButton", "AXComboBox"};
constexpr std::string_view kNeverPopupOpeners[] = {"AXRow", "AXOutlineRow", "AXDisclosureTriangle", "AXCell"};
constexpr std::string_view kSignInFieldRoles[] = {"AXTextField", "AXComboBox"};
constexpr std::string_view kNotSearchedInside[] = {"AXMenuBar", "AXMenu", "AXImage", "AXStaticText", "AXScrollBar", "AXTable", "AXOutline"};
constexpr std::string_view kChildTextRoles[] = {"AXButton", "AXLink", "AXMenuItem", "AXMenuButton", "AXPopUpButton",
                                  "AXTab", "AXCell", "AXRow", "AXListItem"};
// Where text is typed: what they hold names nothing.
constexpr std::string_view kTextEntryRoles[] = {"AXTextField", "AXTextArea", "AXComboBox"};
// Buttons named by the text they show rather than by their description.
constexpr std::string_view kShownTextRoles[] = {"AXButton", "AXMenuButton"};
// Fields named, when nothing else names them, by the label beside them; a
// check box or switch too (a GTK 4 list's row: its label, then its switch).
constexpr std::string_view kSideLabelledRoles[] = {"AXTextField", "AXTextArea", "AXComboBox", "AXPopUpButton", "AXCheckBox"};
constexpr std::string_view kDialogSubroles[] = {"AXDialog", "AXSystemDialog", "AXApplicationDialog", "AXApplicationAlertDialog"};

constexpr int kRefineLevels = 5;
constexpr int kAncestorLevels = 25;
constexpr std::size_t kChildTextChildren = 6;
constexpr double kScanBudgetSeconds = 0.04;
constexpr std::size_t kScanElementLimit = 1500;
constexpr std::size_t kScanChildLimit = 200;
constexpr double kRescanInterval = 0.5;

bool isIn(const std::optional<std::string>& value, Roles roles)
{
    return value && std::find(roles.begin(), roles.end(), std::string_view(*value)) != roles.end();
}

std::optional<std::string> areaFor(const std::optional<std::string>& role, const std::optional<std::string>& subrole)
{
    if (subrole == "AXLandmarkNavigation")
        return "navigation";
    if (subrole == "AXLandmarkBanner")
        return "header";
    if (subrole == "AXLandmarkComplementary" || subrole == "AXSourceList")
        return "sidebar";
    if (subrole == "AXLandmarkSearch")
        return "search";
    if (subrole == "AXLandmarkContentInfo")
        return "footer";
    if (isIn(subrole, kDialogSubroles))
        return "dialog";
    if (role == "AXToolbar")
        return "toolbar";
    if (role == "AXSheet")
        return "dialog";
    if (role == "AXMenu" || role == "AXMenuBar")
        return "menu";
    if (role == "AXTabGroup")
        return "tab bar";
    if (role == "AXOutline")
        return "sidebar";
    if (role == "AXTable")
        return "table";
    return std::nullopt;
}

std::optional<std::string> popupKindFor(const std::optional<std::string>& role, const std::optional<std::string>& subrole)
{
    if (isIn(subrole, kDialogSubroles))
        return "dialog";
    if (role == "AXMenu")
        return "menu";
    if (role == "AXPopover")
        return "popover";
    if (role == "AXList" || role == "AXComboBox")
        return "list";
    if (role == "AXSheet")
        return "dialog";
    return std::nullopt;
}

bool hasLabel(const AccessibleElement& element)
{
    for (std::string_view attribute : {"AXTitle", "AXDescription"}) {
        if (auto text = element.text(attribute); text && !text::trimmed(*text).empty())
            return true;
    }
    return false;
}

} // namespace

std::optional<std::string> cleanedText(const std::optional<std::string>& value)
{
    if (!value)
        return std::nullopt;
    std::string trimmedText = text::trimmed(*value);
    if (trimmedText.empty())
        return std::nullopt;
    return text::prefixGraphemes(trimmedText, 80);
}

std::optional<std::string> websiteOfAddress(const std::string& address)
{
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    std::string host = url.host(QUrl::FullyEncoded).toStdString();
    if (host.empty())
        return std::nullopt;
    if (host.rfind("www.", 0) == 0)
        host = host.substr(4);
    return host;
}

ElementInspector::ElementInspector(DisplayBounds displayBounds, std::shared_ptr<AccessibilityService> service,
                                   const UptimeClock& clock, std::int64_t ownProcessID)
    : displayBounds_(displayBounds), service_(std::move(service)), clock_(clock),
      ownProcessID_(ownProcessID >= 0 ? ownProcessID : static_cast<std::int64_t>(::getpid()))
{
}

bool ElementInspector::isTrusted()
{
    return service_ && service_->isTrusted();
}

std::optional<NormalizedRect> ElementInspector::normalizedFrame(const AccessibleElement& element) const
{
    const auto frame = element.frame();
    if (!frame || !(frame->width > 0 && frame->height > 0) || !(displayBounds_.width > 0 && displayBounds_.height > 0))
        return std::nullopt;
    return NormalizedRect{(frame->x - displayBounds_.x) / displayBounds_.width,
                          (frame->y - displayBounds_.y) / displayBounds_.height, frame->width / displayBounds_.width,
                          frame->height / displayBounds_.height};
}

void ElementInspector::enableManualAccessibility(const AccessibleElement& element)
{
    const auto pid = element.processID();
    if (!pid || *pid == ownProcessID_)
        return;
    {
        std::lock_guard lock(lock_);
        if (!enabledManualAccessibility_.insert(*pid).second)
            return;
    }
    service_->enableManualAccessibility(*pid);
}

std::optional<UIElementInfo> ElementInspector::elementAt(double x, double y, std::string* identity)
{
    if (identity)
        identity->clear();
    if (!isTrusted())
        return std::nullopt;
    AccessibleElementRef hit = service_->elementAt(x, y);
    if (!hit)
        return std::nullopt;
    enableManualAccessibility(*hit);
    const auto role = hit->text("AXRole");
    if (role == "AXGroup" || role == "AXWindow") {
        if (auto again = service_->elementAt(x, y))
            hit = again;
    }
    // Each attribute is asked of the application once: the climb and the
    // description read the same elements over again.
    const auto chosen = meaningfulElement(AccessibleSnapshot::of(hit), x, y);
    if (identity)
        *identity = chosen->identity().value_or("");
    return describe(*chosen);
}

std::optional<UIElementInfo> ElementInspector::focusedElement()
{
    if (!isTrusted())
        return std::nullopt;
    const auto focused = service_->focusedElement();
    if (!focused)
        return std::nullopt;
    enableManualAccessibility(*focused);
    return describe(*AccessibleSnapshot::of(focused));
}

AccessibleElementRef ElementInspector::meaningfulElement(const AccessibleElementRef& hit, double x, double y)
{
    // Points a box may miss the pointer by and still be under it (edges
    // rounded apart by the toolkit).
    constexpr double kBoxSlack = 4;
    AccessibleElementRef candidate = hasLabel(*hit) ? hit : nullptr;
    const auto hitFrame = hit->frame();
    const double hitWidth = hitFrame && hitFrame->width > 0 && hitFrame->height > 0 ? hitFrame->width : 0;
    const double widthLimit = 6 * hitWidth;
    AccessibleElementRef current = hit;
    for (int level = 0; level < kRefineLevels; ++level) {
        if (isIn(current->text("AXRole"), kInteractiveRoles))
            return current;
        AccessibleElementRef parent = current->element("AXParent");
        if (!parent)
            break;
        if (isIn(parent->text("AXRole"), kClimbEndingContainers))
            break;
        const auto parentFrame = parent->frame();
        const bool parentBoxed = parentFrame && parentFrame->width > 0 && parentFrame->height > 0;
        // A parent lying elsewhere is not under the pointer: a popover's
        // content climbs to the button that opened it (GTK makes that
        // button the popover's parent), a click inside the popover is not
        // a click on its opener.
        if (parentBoxed
            && (x < parentFrame->x - kBoxSlack || y < parentFrame->y - kBoxSlack
                || x > parentFrame->x + parentFrame->width + kBoxSlack || y > parentFrame->y + parentFrame->height + kBoxSlack))
            break;
        if (hitWidth > 0 && parentBoxed && parentFrame->width > widthLimit && candidate)
            return candidate;
        if (!candidate && hasLabel(*parent))
            candidate = parent;
        current = parent;
    }
    return candidate ? candidate : hit;
}

std::optional<std::string> ElementInspector::childText(const AccessibleElement& element, int groupLevels)
{
    for (const auto& child : element.children(kChildTextChildren)) {
        if (!child)
            continue;
        // What a field or text area holds is what was typed or a document's
        // text (a style's sample drawn as a text view), not a name.
        const auto role = child->text("AXRole");
        if (isIn(role, kTextEntryRoles))
            continue;
        if (auto value = cleanedText(child->text("AXValue")))
            return value;
        if (auto title = cleanedText(child->text("AXTitle")))
            return title;
        // GTK 4 lays out what a list's or a grid's item shows (an icon and
        // its label) in a box of its own, unnamed; a box drawn as a whole
        // (a style's preview) tells what it shows by its description.
        if (role == "AXGroup") {
            if (auto described = cleanedText(child->text("AXDescription")))
                return described;
            if (groupLevels > 0)
                if (auto inner = childText(*child, groupLevels - 1))
                    return inner;
        }
    }
    return std::nullopt;
}

std::optional<std::string> ElementInspector::sideLabel(const AccessibleElement& element)
{
    // Siblings read at most, and how far left of the field its label may end
    // (a grid's labels line up on the left: the gap is the longest one's).
    constexpr std::size_t kSiblings = 40;
    constexpr double kLabelGap = 240;
    constexpr double kOverlapSlack = 4;
    const auto field = element.frame();
    if (!field || !(field->width > 0 && field->height > 0))
        return std::nullopt;
    const AccessibleElementRef parent = element.element("AXParent");
    if (!parent)
        return std::nullopt;
    AccessibleElementRef nearest;
    double nearestGap = kLabelGap;
    for (const auto& sibling : parent->children(kSiblings)) {
        if (!sibling || sibling->isSameElement(element) || sibling->text("AXRole") != "AXStaticText")
            continue;
        const auto box = sibling->frame();
        if (!box || !(box->width > 0 && box->height > 0))
            continue;
        // On the field's row: its middle within the field's height (a label
        // of the row above or below, or a hint under the field, is not).
        const double middle = box->y + box->height / 2;
        if (middle < field->y || middle > field->y + field->height)
            continue;
        const double gap = field->x - (box->x + box->width);
        if (gap < -kOverlapSlack || gap > nearestGap)
            continue;
        nearest = sibling;
        nearestGap = gap;
    }
    if (!nearest)
        return std::nullopt;
    if (auto value = cleanedText(nearest->text("AXValue")))
        return value;
    return cleanedText(nearest->text("AXTitle"));
}

ApplicationInfo ElementInspector::application(std::int64_t processID)
{
    if (auto it = applications_.find(processID); it != applications_.end())
        return it->second;
    ApplicationInfo info = service_->application(processID);
    if (info.bundleID)
        applications_[processID] = info;
    return info;
}

UIElementInfo ElementInspector::describe(const AccessibleElement& element)
{
    UIElementInfo info;
    info.role = element.text("AXRole");
    info.subrole = element.text("AXSubrole");
    info.title = cleanedText(element.text("AXTitle"));
    info.elementDescription = cleanedText(element.text("AXDescription"));
    if (!info.title && !info.elementDescription) {
        if (auto titleElement = element.element("AXTitleUIElement")) {
            info.title = cleanedText(titleElement->text("AXValue"));
            if (!info.title)
                info.title = cleanedText(titleElement->text("AXTitle"));
        }
        if (!info.title && isIn(info.role, kChildTextRoles))
            info.title = childText(element);
        if (!info.title && isIn(info.role, kSideLabelledRoles))
            info.title = sideLabel(element);
    } else if (!info.title && isIn(info.role, kShownTextRoles)) {
        // The text a button shows ("π") names it before its tooltip does
        // ("Pi [Ctrl+P]"): it is what a reader finds on the screen.
        info.title = childText(element);
    }
    // A pop-up button Qt names by the choice it shows ("Top"): the label
    // tied to it ("Tab position"), or on its row just to its left, names it;
    // the choice is kept as its value. A name the label gave already (a
    // page's select: its label's text holds the name and the choice) stays.
    if (info.title && info.role == "AXPopUpButton") {
        std::optional<std::string> label;
        if (auto titleElement = element.element("AXTitleUIElement")) {
            label = cleanedText(titleElement->text("AXValue"));
            if (!label)
                label = cleanedText(titleElement->text("AXTitle"));
        }
        if (!label)
            label = sideLabel(element);
        if (label && label->find(*info.title) == std::string::npos) {
            info.value = std::move(info.title);
            info.title = std::move(label);
        }
    }
    info.placeholder = cleanedText(element.text("AXPlaceholderValue"));
    info.help = cleanedText(element.text("AXHelp"));
    info.frame = normalizedFrame(element);
    if (auto window = element.element("AXWindow")) {
        info.windowTitle = cleanedText(window->text("AXTitle"));
        info.windowFrame = normalizedFrame(*window);
    }
    if (auto pid = element.processID()) {
        const ApplicationInfo app = application(*pid);
        info.appName = app.name;
        info.bundleID = app.bundleID;
    }
    const AncestorFacts facts = ancestorFacts(element);
    info.website = facts.website;
    info.area = facts.area;
    if (opensPopup(element, info.role))
        info.opensPopup = true;
    info.popupKind = facts.popupKind;
    info.popupFrame = facts.popupFrame;
    auto fields = privateFields(element, info.role, info.subrole);
    if (!fields.empty())
        info.privateFields = std::move(fields);
    return info;
}

ElementInspector::AncestorFacts ElementInspector::ancestorFacts(const AccessibleElement& element)
{
    AncestorFacts facts;
    AccessibleElementRef parent = element.element("AXParent");
    for (int level = 0; level < kAncestorLevels && parent; ++level) {
        const std::string role = parent->text("AXRole").value_or("");
        if (role == "AXApplication")
            break;
        const auto subrole = parent->text("AXSubrole");
        const std::optional<std::string> roleValue = role;
        if (!facts.area)
            facts.area = areaFor(roleValue, subrole);
        if (!facts.website) {
            if (!facts.popupKind) {
                if (auto kind = popupKindFor(roleValue, subrole)) {
                    facts.popupKind = kind;
                    facts.popupFrame = normalizedFrame(*parent);
                }
            }
            if (role == "AXWebArea") {
                if (auto address = parent->text("AXURL"))
                    facts.website = websiteOfAddress(*address);
            }
        }
        if (role == "AXWindow" || (facts.area && facts.website))
            break;
        parent = parent->element("AXParent");
    }
    return facts;
}

bool ElementInspector::opensPopup(const AccessibleElement& element, const std::optional<std::string>& role)
{
    if (isIn(role, kPopupOpeners))
        return true;
    if (isIn(role, kNeverPopupOpeners))
        return false;
    if (element.boolean("AXHasPopup") == true)
        return true;
    if (auto value = element.text("AXPopupValue")) {
        const std::string lowered = text::lowercased(*value);
        if (!lowered.empty() && lowered != "false")
            return true;
    }
    return element.hasAttribute("AXExpanded");
}

std::optional<PrivateField> ElementInspector::privateField(const AccessibleElement& element,
                                                           const std::optional<std::string>& role,
                                                           const std::optional<std::string>& subrole)
{
    const bool secure = subrole == "AXSecureTextField";
    if (!isIn(role, kSignInFieldRoles) && !secure)
        return std::nullopt;
    const std::optional<std::string> value = secure ? std::nullopt : cleanedText(element.text("AXValue"));
    std::vector<std::optional<std::string>> labels{element.text("AXTitle"), element.text("AXDescription"),
                                                   element.text("AXPlaceholderValue"), element.text("AXHelp"),
                                                   element.text("AXDOMIdentifier")};
    if (auto titleElement = element.element("AXTitleUIElement")) {
        labels.push_back(titleElement->text("AXValue"));
        labels.push_back(titleElement->text("AXTitle"));
    }
    const auto kind = matchPrivateFieldLabels(role, subrole, labels, value);
    if (!kind)
        return std::nullopt;
    const auto frame = normalizedFrame(element);
    if (!frame || !(frame->x < 1 && frame->y < 1 && frame->x + frame->width > 0 && frame->y + frame->height > 0))
        return std::nullopt;
    PrivateField field;
    field.kind = *kind;
    field.frame = *frame;
    if (*kind != PrivateField::Kind::password)
        field.value = value;
    return field;
}

std::vector<PrivateField> ElementInspector::privateFields(const AccessibleElement& element,
                                                          const std::optional<std::string>& role,
                                                          const std::optional<std::string>& subrole)
{
    std::vector<PrivateField> fields;
    if (auto own = privateField(element, role, subrole))
        fields.push_back(*own);
    const AccessibleElementRef window = element.element("AXWindow");
    if (!window)
        return fields;
    {
        std::lock_guard lock(lock_);
        const double now = clock_.now();
        if (lastScan_ && lastScan_->first->isSameElement(*window) && now - lastScan_->second < kRescanInterval)
            return fields;
        lastScan_ = std::make_pair(window, now);
    }

    // The page when the element is inside one, else the whole window.
    AccessibleElementRef root = window;
    {
        const auto ownRole = element.text("AXRole");
        if (ownRole == "AXWebArea") {
            root = nullptr;
        } else if (ownRole != "AXWindow") {
            AccessibleElementRef current = element.element("AXParent");
            for (int level = 0; level < kAncestorLevels && current; ++level) {
                const auto r = current->text("AXRole");
                if (r == "AXWebArea") {
                    root = current;
                    break;
                }
                if (r == "AXWindow")
                    break;
                current = current->element("AXParent");
            }
        }
    }

    const double start = clock_.now();
    std::deque<AccessibleElementRef> queue;
    std::size_t taken = 0;
    auto consider = [&](const AccessibleElement& candidate) {
        const auto r = candidate.text("AXRole");
        if (isIn(r, kSignInFieldRoles)) {
            if (auto field = privateField(candidate, r, candidate.text("AXSubrole"))) {
                const bool known = std::any_of(fields.begin(), fields.end(),
                                               [&](const PrivateField& f) { return f.frame == field->frame; });
                if (!known)
                    fields.push_back(*field);
            }
            return;
        }
        if (isIn(r, kNotSearchedInside))
            return;
        for (auto& child : candidate.children(kScanChildLimit)) {
            if (child)
                queue.push_back(std::move(child));
        }
    };
    if (root) {
        queue.push_back(root);
    } else {
        // The element itself is the page: scan from it.
        ++taken;
        consider(element);
    }
    while (!queue.empty() && taken < kScanElementLimit && clock_.now() - start < kScanBudgetSeconds) {
        AccessibleElementRef next = std::move(queue.front());
        queue.pop_front();
        ++taken;
        consider(*next);
    }
    return fields;
}

namespace {

// How much of an element was read: a busy application may answer some
// reads and time out on the others.
int readFields(const std::optional<UIElementInfo>& description)
{
    if (!description)
        return 0;
    const bool inWindow = description->windowTitle || description->windowFrame;
    return 1 + (description->role ? 1 : 0) + (description->frame ? 1 : 0) + (description->label() ? 1 : 0)
           + (inWindow ? 1 : 0);
}

} // namespace

std::optional<UIElementInfo> lookUpPoint(ElementInspector& inspector, double x, double y, bool* couldNotRead,
                                         std::string* identity)
{
    auto description = inspector.elementAt(x, y, identity);
    // An element found whose reads timed out (a busy application) tells
    // only part of itself: its application, or a button's text without the
    // button and its window. It is asked again, every read waiting longer,
    // and the fuller answer is kept.
    constexpr int kEveryField = 5;
    if (readFields(description) < kEveryField && inspector.lastLookupTimedOut()) {
        inspector.forgetTimeouts();
        inspector.setPatient(true);
        std::string againIdentity;
        auto again = inspector.elementAt(x, y, &againIdentity);
        inspector.setPatient(false);
        if (readFields(again) >= readFields(description)) {
            description = std::move(again);
            if (identity)
                *identity = std::move(againIdentity);
        }
    }
    if (couldNotRead)
        *couldNotRead = !description && inspector.lastLookupTimedOut();
    return description;
}

void resolveElement(double x, double y, bool focused, ElementInspector& inspector,
                    const std::function<std::optional<UIElementInfo>()>& fallback, ResolvedElements& resolved,
                    std::size_t index)
{
    std::optional<UIElementInfo> description;
    std::string source = focused ? "focus" : "lookup";
    if (focused) {
        description = inspector.focusedElement();
    } else {
        bool couldNotRead = false;
        std::string identity;
        description = lookUpPoint(inspector, x, y, &couldNotRead, &identity);
        if (description && !identity.empty())
            resolved.storeIdentity(index, std::move(identity));
        if (couldNotRead) {
            source = "could not read";
        } else if (!description && fallback) {
            description = fallback();
            if (description)
                source = "window list";
        }
    }
    if (!description && source != "could not read")
        source = "none";
    resolved.storeSource(index, std::move(source));
    if (description)
        resolved.store(index, std::move(*description));
}

std::optional<UIElementInfo> windowListElement(double x, double y, const DisplayBounds& displayBounds,
                                               const std::vector<WindowListEntry>& windows, std::int64_t ownProcessID)
{
    for (const auto& window : windows) {
        if (!window.layer || !window.ownerProcessID || !window.bounds)
            continue;
        if (*window.layer != 0 || *window.ownerProcessID == ownProcessID)
            continue;
        const ScreenRect& b = *window.bounds;
        if (!(x >= b.x && y >= b.y && x <= b.x + b.width && y <= b.y + b.height))
            continue;
        UIElementInfo info;
        info.windowTitle = window.name;
        if (displayBounds.width > 0 && displayBounds.height > 0)
            info.windowFrame = NormalizedRect{(b.x - displayBounds.x) / displayBounds.width,
                                              (b.y - displayBounds.y) / displayBounds.height,
                                              b.width / displayBounds.width, b.height / displayBounds.height};
        info.appName = window.ownerName;
        return info;
    }
    return std::nullopt;
}

} // namespace quorva
