#include "capture/InputTracker.h"

#include "model/TerminalEmulators.h"
#include "model/UserDefaults.h"
#include "platform/AtspiAccessibility.h"
#include "platform/SandboxedApps.h"
#include "platform/X11InputSource.h"
#include "platform/X11Windows.h"

#include <QGuiApplication>
#include <QStyleHints>

#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <unistd.h>

namespace quorva {

namespace {

// Whether a process is a terminal emulator's: by its application's desktop
// entry (listed among the terminal emulators), or by a name of it (its
// entry's or window class's, the name it shows, its command).
bool isTerminalProcess(X11Windows& windows, std::int64_t processID)
{
    const ApplicationInfo application = windows.application(processID);
    if (application.bundleID
        && (desktopEntryIsTerminalEmulator(*application.bundleID) || isTerminalEmulatorName(*application.bundleID)))
        return true;
    if (application.name && isTerminalEmulatorName(*application.name))
        return true;
    std::ifstream comm("/proc/" + std::to_string(processID) + "/comm");
    std::string command;
    return std::getline(comm, command) && isTerminalEmulatorName(command);
}

// The answers of isTerminalProcess, by process, shared by the threads that ask.
class TerminalProcesses {
public:
    explicit TerminalProcesses(std::shared_ptr<X11Windows> windows) : windows_(std::move(windows)) {}
    bool isTerminal(std::int64_t processID)
    {
        {
            std::lock_guard lock(mutex_);
            if (auto known = known_.find(processID); known != known_.end())
                return known->second;
        }
        const bool terminal = isTerminalProcess(*windows_, processID);
        std::lock_guard lock(mutex_);
        known_[processID] = terminal;
        return terminal;
    }

private:
    std::shared_ptr<X11Windows> windows_;
    std::mutex mutex_;
    std::map<std::int64_t, bool> known_;
};

} // namespace

InputTracker::Dependencies x11TrackerDependencies(const std::shared_ptr<X11Windows>& windows, const std::string& display)
{
    InputTracker::Dependencies deps;
    auto input = std::make_unique<X11InputSource>(display);
    input->readWindowsPressed([windows](double x, double y) {
        const X11Windows::TopAt top = windows->topAt(x, y);
        return PressedWindow{top.window, top.popup};
    });
    deps.input = std::move(input);
    deps.windowList = windows;
    deps.pointingCursor = [windows] { return windows->isPointingCursor(); };
    deps.windowIDAt = [windows](double x, double y) { return windows->windowIDAt(x, y); };
    deps.ownBundleID = [windows] { return windows->application(::getpid()).bundleID; };
    auto terminals = std::make_shared<TerminalProcesses>(windows);
    deps.terminalProgram = [terminals](std::int64_t processID) { return terminals->isTerminal(processID); };
    deps.terminalWindow = [terminals, windows](std::int64_t processID) -> std::optional<InputTracker::Dependencies::TerminalWindow> {
        if (!terminals->isTerminal(processID))
            return std::nullopt;
        InputTracker::Dependencies::TerminalWindow window;
        window.application = windows->application(processID);
        if (const auto active = windows->activeWindow(); active && sameApplication(active->processID, processID)) {
            window.screen = active->client;
            window.title = active->title;
        }
        return window;
    };
    return deps;
}

std::unique_ptr<InputTracking> makeX11InputTracker(const InputTrackingOptions& options)
{
    auto windows = std::make_shared<X11Windows>();
    InputTracker::Dependencies deps = x11TrackerDependencies(windows);
    deps.accessibility = std::make_shared<AtspiAccessibility>(windows);
    deps.recordingShortcut = [] { return KeyClassifier::savedRecordingShortcut(UserDefaults::standard()); };
    // The desktop's double-click interval, as the toolkit reads it from the desktop's settings.
    if (qGuiApp)
        deps.doubleClickInterval = QGuiApplication::styleHints()->mouseDoubleClickInterval() / 1000.0;
    return std::make_unique<InputTracker>(options, std::move(deps));
}

InputTrackerFactory x11InputTrackerFactory()
{
    return [](const InputTrackingOptions& options) { return makeX11InputTracker(options); };
}

AccessibilityTrustCheck atspiTrustCheck()
{
    return [] { return accessibilityBusReachable(); };
}

} // namespace quorva
