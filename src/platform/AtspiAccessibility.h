#pragma once

#include "platform/AccessibilityService.h"
#include "platform/X11Windows.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

typedef struct _GMainContext GMainContext;

namespace quorva {

// The session's AT-SPI 2 accessibility tree behind AccessibilityService.
// Every call to another application is bounded by a 0.25 s time-out, and an
// application that times out is not asked again for a few seconds, so one
// hung program costs a look-up at most one time-out. AT-SPI is not
// thread-safe: create and use an instance on one thread only (the element
// look-up queue); it keeps its own main context, never the interface
// thread's.
class AtspiAccessibility final : public AccessibilityService {
public:
    // `windows` (may be null) tells which process owns the window under a
    // point or has the focus.
    explicit AtspiAccessibility(std::shared_ptr<X11Windows> windows);
    ~AtspiAccessibility() override;

    bool isTrusted() override;
    AccessibleElementRef elementAt(double x, double y) override;
    AccessibleElementRef focusedElement() override;
    void enableManualAccessibility(std::int64_t processID) override;
    ApplicationInfo application(std::int64_t processID) override;

    // Shared with the elements: answers whether an application (by bus name)
    // recently timed out, and notes one that did.
    bool isUnresponsive(const std::string& busName) const;
    void noteTimeout(const std::string& busName);

private:
    bool ensureStarted();
    void pumpEvents();
    AccessibleElementRef searchFocused(std::optional<std::int64_t> processID);
    std::shared_ptr<class AtspiElement> descend(const std::shared_ptr<class AtspiElement>& window, double x, double y);

    std::shared_ptr<X11Windows> windows_;
    GMainContext* context_ = nullptr;
    bool started_ = false;
    bool trusted_ = false;
    std::map<std::string, double> unresponsiveUntil_;
    AccessibleElementRef lastFocused_; // checked first: typing mostly stays in one field
    std::optional<std::int64_t> lastFocusedProcess_;
};

// Whether the accessibility bus of the session answers, checked on a thread
// of its own so that the caller never waits longer than `timeoutSeconds`.
bool accessibilityBusReachable(double timeoutSeconds = 1.0);

} // namespace quorva
