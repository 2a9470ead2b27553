#pragma once

#include "platform/AccessibilityService.h"
#include "platform/X11Windows.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace quorva {

// The session's AT-SPI 2 accessibility tree behind AccessibilityService.
// Every call to another application is bounded by a 0.25 s time-out, and an
// application that times out is not asked again for a few seconds, so one
// hung program costs a look-up at most one time-out. AT-SPI is not
// thread-safe: every call runs on the process's accessibility thread
// (AccessibilityThread), which owns the connections and their main context;
// an instance may be made and dropped anywhere.
class AtspiAccessibility final : public AccessibilityService, public std::enable_shared_from_this<AtspiAccessibility> {
public:
    // `windows` (may be null) tells which process owns the window under a
    // point or has the focus. Made with std::make_shared: focus following
    // holds the service weakly.
    explicit AtspiAccessibility(std::shared_ptr<X11Windows> windows);
    ~AtspiAccessibility() override;

    bool isTrusted() override;
    AccessibleElementRef elementAt(double x, double y) override;
    AccessibleElementRef focusedElement() override;
    AccessibleElementRef focusedElementPatiently() override;
    void enableManualAccessibility(std::int64_t processID) override;
    ApplicationInfo application(std::int64_t processID) override;
    void followFocus(FocusHandler handler) override;
    bool lastCallTimedOut() const override;
    void forgetTimeouts() override;
    void setPatient(bool patient) override;
    std::optional<double> focusToldUntil(double since, double now) const override;
    bool controlChanged(const std::string& identity, double from, double to) const override;
    std::optional<bool> controlTurned(const std::string& identity, double from, double to) const override;
    bool optionSelectedSince(const std::string& identity, double since) const override;
    bool textChanged(const std::string& identity, double from, double to) const override;
    std::map<std::string, std::vector<ToldName>> namesToldSince(double since) const override;

    // Shared by every element of the process: answers whether an application
    // (by bus name) recently timed out, and notes one that did.
    static bool isUnresponsive(const std::string& busName);
    static void noteTimeout(const std::string& busName);
    // The element a focus event named: asked first for the focus.
    void noteFocused(const AccessibleElementRef& element);
    // Placed on the screen (see placed); for the focus events' elements.
    AccessibleElementRef placeFocused(const AccessibleElementRef& element) { return placed(element); }

private:
    bool ensureStarted();
    AccessibleElementRef focusedWithin(double budget);
    AccessibleElementRef searchFocused(std::optional<std::int64_t> processID, double budget);
    // The deepest element at the point below `window`, by the toolkit's own
    // hit test; `page` (may be null) gets the last web page passed through.
    std::shared_ptr<class AtspiElement> descend(const std::shared_ptr<class AtspiElement>& window, double x, double y,
                                                std::shared_ptr<class AtspiElement>* page);

    // The option of an open drop-down list under the point, found beside
    // the option that has the focus; none when the focus is on no option.
    std::shared_ptr<class AtspiElement> focusedOptionAt(std::int64_t processID, double x, double y);
    static bool childless(const class AtspiElement& window);
    // The opener of a closed drop-down list for one of its options; anything
    // else as it is.
    static std::shared_ptr<class AtspiElement> openerOfClosedList(const std::shared_ptr<class AtspiElement>& found);

    // The popover a GTK 4 application shows in the pop-up window `popup`,
    // placed on the screen; none when none of its popovers has that size.
    std::shared_ptr<class AtspiElement> popoverShownIn(const std::shared_ptr<class AtspiElement>& app,
                                                       const X11Windows::Hit& popup);
    // The same element placed on the screen: a focused element of an
    // application that answers relative to its window is placed with the
    // active X window.
    AccessibleElementRef placed(const AccessibleElementRef& element);

    std::shared_ptr<X11Windows> windows_;
    bool started_ = false;
    bool trusted_ = false;
    AccessibleElementRef lastFocused_; // checked first: typing mostly stays in one field
    std::optional<std::int64_t> lastFocusedProcess_;
};

// Whether the accessibility bus of the session answers, checked on a thread
// of its own so that the caller never waits longer than `timeoutSeconds`.
bool accessibilityBusReachable(double timeoutSeconds = 1.0);
// The address of the accessibility bus (asked of the session bus, waiting at
// most `timeoutSeconds`); empty when there is none. `rootWindowFirst`: the
// address the bus launcher left on the X display's root window comes
// before the session bus's answer, as libatspi and the toolkits take it.
// Blocks: never on the interface thread.
std::string accessibilityBusAddress(double timeoutSeconds, bool rootWindowFirst);

} // namespace quorva
