#pragma once

#include "capture/InputTracking.h"
#include "capture/ResolvedElements.h"
#include "model/UIElementInfo.h"
#include "platform/AccessibilityService.h"
#include "platform/UptimeClock.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quorva {

// Describes the interface element under a point or with the focus: role and
// labels, frame, window and application, web site, area, pop-up and the
// sign-in fields in sight. Runs on the tracker's look-up queue only; each
// look-up is bounded (five levels of refinement, 25 ancestors, six children
// for a text, and a sign-in scan of 0.04 s, 1,500 elements and 200 children
// per element, skipped for a window scanned less than 0.5 s before).
class ElementInspector {
public:
    ElementInspector(DisplayBounds displayBounds, std::shared_ptr<AccessibilityService> service,
                     const UptimeClock& clock = UptimeClock::system(), std::int64_t ownProcessID = -1);

    bool isTrusted();
    // `identity` (may be null) gets what names the element described among
    // all applications' elements, empty when that is not known.
    std::optional<UIElementInfo> elementAt(double x, double y, std::string* identity = nullptr);
    // Whether an application did not answer in time during the last look-up
    // (or was passed over since it did not earlier); forgetting lets the next
    // look-up ask it again, more patiently.
    bool lastLookupTimedOut() const { return service_ && service_->lastCallTimedOut(); }
    void forgetTimeouts()
    {
        if (service_)
            service_->forgetTimeouts();
    }
    // Every read waits longer while set (an element asked for again after a time-out).
    void setPatient(bool patient)
    {
        if (service_)
            service_->setPatient(patient);
    }
    const std::shared_ptr<AccessibilityService>& service() const { return service_; }
    std::optional<UIElementInfo> focusedElement();
    UIElementInfo describe(const AccessibleElement& element);
    void enableManualAccessibility(const AccessibleElement& element);

    // The labelled or interactive element a click on `hit` means.
    // What names the point (x, y) the hit test found `hit` at.
    AccessibleElementRef meaningfulElement(const AccessibleElementRef& hit, double x, double y);

    std::optional<NormalizedRect> normalizedFrame(const AccessibleElement& element) const;

private:
    struct AncestorFacts {
        std::optional<std::string> area;
        std::optional<std::string> website;
        std::optional<std::string> popupKind;
        std::optional<NormalizedRect> popupFrame;
    };
    AncestorFacts ancestorFacts(const AccessibleElement& element);
    bool opensPopup(const AccessibleElement& element, const std::optional<std::string>& role);
    std::vector<PrivateField> privateFields(const AccessibleElement& element, const std::optional<std::string>& role,
                                            const std::optional<std::string>& subrole);
    std::optional<PrivateField> privateField(const AccessibleElement& element, const std::optional<std::string>& role,
                                             const std::optional<std::string>& subrole);
    // The text the element shows through its children, looking inside
    // `groupLevels` levels of plain groups among them.
    std::optional<std::string> childText(const AccessibleElement& element, int groupLevels = 1);
    // The text of the label on the element's own row just to its left,
    // among its siblings: a dialog's grid of labels and fields, whose toolkit
    // ties neither to the other.
    std::optional<std::string> sideLabel(const AccessibleElement& element);
    ApplicationInfo application(std::int64_t processID);

    DisplayBounds displayBounds_;
    std::shared_ptr<AccessibilityService> service_;
    const UptimeClock& clock_;
    std::int64_t ownProcessID_;

    std::mutex lock_; // guards the two below
    std::set<std::int64_t> enabledManualAccessibility_;
    std::optional<std::pair<AccessibleElementRef, double>> lastScan_;

    std::map<std::int64_t, ApplicationInfo> applications_;
};

// Attribute text with white space and newlines trimmed, cut to 80 characters;
// none when nothing remains.
std::optional<std::string> cleanedText(const std::optional<std::string>& text);

// The host of an address, without a leading "www." label; none without a host.
std::optional<std::string> websiteOfAddress(const std::string& address);

// The element at (x, y). An application that did not answer in time (during
// this look-up, or during an earlier call, which left it alone since) is
// asked once more, with more patience: a loaded machine answers late.
// `couldNotRead` (may be null) tells when it did not answer then either;
// `identity` (may be null) gets the identity of the element described.
std::optional<UIElementInfo> lookUpPoint(ElementInspector& inspector, double x, double y, bool* couldNotRead = nullptr,
                                         std::string* identity = nullptr);

// The queued look-up of one event: the focused element, or the element at
// (x, y) with `fallback` when that finds nothing; stored under `index` with
// how it was found. A look-up that an application did not answer in time is
// tried once more; when that fails too the source says "could not read".
// The identity of the element found at the point is stored with it.
// `fallback` is asked only when the point look-up finds nothing.
void resolveElement(double x, double y, bool focused, ElementInspector& inspector,
                    const std::function<std::optional<UIElementInfo>()>& fallback, ResolvedElements& resolved,
                    std::size_t index);

// The reduced description from the window list: the front-most layer-0 window
// of another process under the point (window title, frame, application name).
std::optional<UIElementInfo> windowListElement(double x, double y, const DisplayBounds& displayBounds,
                                               const std::vector<WindowListEntry>& windows, std::int64_t ownProcessID);

} // namespace quorva
