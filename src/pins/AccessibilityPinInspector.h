#pragma once

// The page element inspector over the desktop's accessibility service: the
// element under a point in one target application, cheaply for the hover
// highlight and in full (fingerprint, page or application, placement) for
// the pick. Every walk is bounded and stops at the element's root (the web
// page, the window or the menu bar): it never climbs into browser chrome.
// Calls run on the inspection queue only, the thread that owns the service.

#include "pins/PinCoordinator.h"
#include "platform/AccessibilityService.h"

#include <functional>
#include <memory>

namespace quorva {

class AccessibilityPinInspector final : public PinInspector {
public:
    // Nothing when the application can't take pins. `service` is made on
    // first use, on the inspection queue.
    static std::shared_ptr<AccessibilityPinInspector>
    make(const RunningApp& app, std::function<std::shared_ptr<AccessibilityService>()> service,
         std::optional<std::string> version = {}, AppTechnology technology = AppTechnology::native);

    const PinTargetApp& target() const override { return target_; }
    std::optional<HoverTarget> hoverTarget(QPoint point) override;
    CapturedElement capture(QPoint point) override;

    std::string axPathBrowser() const;

private:
    AccessibilityPinInspector(PinTargetApp target, std::function<std::shared_ptr<AccessibilityService>()> service,
                              std::optional<std::string> version, AppTechnology technology);
    AccessibilityService* service();
    AccessibleElementRef elementAt(QPoint point);

    PinTargetApp target_;
    std::function<std::shared_ptr<AccessibilityService>()> makeService_;
    std::shared_ptr<AccessibilityService> service_;
    std::optional<std::string> version_;
    AppTechnology technology_;
};

// Text read from another application: trimmed, absent when empty, cut to
// `limit` characters.
std::optional<std::string> axText(const std::optional<std::string>& raw, std::size_t limit);

} // namespace quorva
