#pragma once

#include "platform/ScreenContent.h"

#include <QImage>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorva {

// What the record picker asks of the windowing system. Calls may block for
// a few round trips; the picker makes them off the main thread, one at a
// time.
struct PickerApplication {
    std::string bundleID;        // desktop-file id, else the WM_CLASS class name
    std::string name;            // the application's display name
    std::int64_t processID = 0;  // 0 when unknown

    friend bool operator==(const PickerApplication&, const PickerApplication&) = default;
};

struct PickerWindow {
    std::uint32_t windowID = 0;
    ScreenRect frame;
    std::optional<std::string> title;
    int layer = 0;          // 0: an ordinary application window
    bool isOnScreen = true; // mapped and not minimised
    std::optional<PickerApplication> owner;
};

struct PickerDisplay {
    std::uint32_t displayID = 0;
    ScreenRect frame; // points
};

// A screen as the desktop names it.
struct PickerScreen {
    std::optional<std::uint32_t> displayID;
    std::string name;
    ScreenRect frame;
};

struct PickerContent {
    std::vector<PickerDisplay> displays;         // the main display first
    std::vector<PickerWindow> windows;           // front to back
    std::vector<PickerApplication> applications;
};

class RecordPickerSource {
public:
    virtual ~RecordPickerSource() = default;

    // Displays and on-screen windows. Throws CaptureError when refused.
    virtual PickerContent shareableContent() = 0;
    virtual std::vector<PickerScreen> screens() = 0; // the main screen first
    virtual std::optional<std::pair<double, double>> pointerLocation() = 0;
    // This application's identity, as windows' owners carry it.
    virtual std::optional<std::string> ownBundleID() = 0;
    virtual std::int64_t ownProcessID() = 0;
    virtual std::optional<QImage> applicationIcon(std::int64_t processID) = 0;

    // One still picture of `pixelWidth` x `pixelHeight`, without the pointer;
    // none when it cannot be taken.
    virtual std::optional<QImage> captureDisplay(const PickerDisplay& display,
                                                 const std::vector<PickerApplication>& excluding, int pixelWidth,
                                                 int pixelHeight) = 0;
    virtual std::optional<QImage> captureWindow(const PickerWindow& window, int pixelWidth, int pixelHeight) = 0;

    // The window in front before the picker opened, and bringing it back.
    virtual std::optional<std::uint32_t> activeWindow() = 0;
    virtual void activateWindow(std::uint32_t windowID) = 0;
};

} // namespace quorva
