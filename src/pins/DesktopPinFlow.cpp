#include "pins/DesktopPinFlow.h"

#include "capture/LookupQueue.h"
#include "pins/AccessibilityPinInspector.h"
#include "pins/GuideSearchPanel.h"
#include "pins/PinCoordinator.h"
#include "pins/PinnableApps.h"
#include "pins/SelectionOverlay.h"
#include "pins/SelectionTap.h"
#include "platform/AtspiAccessibility.h"
#include "platform/BoundedCheck.h"
#include "platform/X11ActivationObserver.h"
#include "platform/X11Windows.h"

#include <unistd.h>

namespace quorva {

namespace {

// The inspection queue and the accessibility service that lives on it.
struct InspectionThread {
    LookupQueue queue;
    std::shared_ptr<X11Windows> windows;
    std::shared_ptr<AccessibilityService> service; // touched on the queue only

    ~InspectionThread()
    {
        // The service goes on the thread it was made on.
        queue.async([service = std::move(service)]() mutable { service.reset(); });
        queue.drain(1.0);
    }
};

std::optional<RunningApp> runningAppOf(X11Windows& windows, std::int64_t pid)
{
    const ApplicationInfo info = windows.application(pid);
    RunningApp app;
    app.processID = pid;
    app.bundleID = info.bundleID;
    app.name = info.name.value_or(info.bundleID.value_or(""));
    return app;
}

} // namespace

void fillDesktopPinFlow(PinFlowEnvironment& env)
{
    auto thread = std::make_shared<InspectionThread>();
    thread->windows = std::make_shared<X11Windows>();
    auto windows = thread->windows;
    env.ownProcessID = ::getpid();
    // Asked when pinning starts: a bus that stopped answering counts as none
    // after a moment instead of holding up the window.
    auto busCheck = std::make_shared<BoundedCheck>([] { return accessibilityBusReachable(1.0); });
    env.isTrusted = [busCheck] { return busCheck->ask(1.0).value_or(false); };
    env.frontmostApp = [windows]() -> std::optional<RunningApp> {
        const auto pid = windows->focusedProcess();
        if (!pid)
            return std::nullopt;
        return runningAppOf(*windows, *pid);
    };
    env.runningApp = [windows](const std::string& bundleID) -> std::optional<RunningApp> {
        for (const auto& entry : windows->onScreenWindows())
            if (entry.ownerProcessID && entry.layer.value_or(0) == 0)
                if (auto app = runningAppOf(*windows, *entry.ownerProcessID); app && app->bundleID == bundleID)
                    return app;
        return std::nullopt;
    };
    std::weak_ptr<InspectionThread> weakThread = thread;
    env.makeInspector = [weakThread](const RunningApp& app) -> std::shared_ptr<PinInspector> {
        // An application pin records its application's version and technology.
        const PinAppDetails details = pinAppDetails(app.bundleID, app.processID, desktopDataFolders());
        return AccessibilityPinInspector::make(app, [weakThread]() -> std::shared_ptr<AccessibilityService> {
            // Runs on the inspection queue.
            auto owner = weakThread.lock();
            if (!owner)
                return nullptr;
            if (!owner->service)
                owner->service = std::make_shared<AtspiAccessibility>(owner->windows);
            return owner->service;
        }, details.version, details.technology);
    };
    env.activate = [windows](const RunningApp& app) { windows->activate(app.processID); };
    env.observeActivations = [](ActivationObserver::Callback report) -> std::unique_ptr<ActivationObserver> {
        return std::make_unique<X11ActivationObserver>(std::move(report));
    };
    env.makeTap = [] { return std::make_unique<SelectionTap>(); };
    env.makeOverlay = [] { return std::make_unique<SelectionOverlay>(); };
    env.makePicker = [] { return std::make_unique<GuideSearchPanelController>(); };
    // The server's pixels, like the element frames and the pick point (Qt's
    // cursor position is scaled on a scaled desktop).
    env.pointer = [windows]() -> std::optional<QPoint> {
        if (const auto where = windows->pointer())
            return QPoint(where->first, where->second);
        return std::nullopt;
    };
    // The thread lives as long as the environment's inspect function.
    env.inspect = [thread](std::function<void()> job) { thread->queue.async(std::move(job)); };
}

} // namespace quorva
