#pragma once

#include "platform/FrameSource.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorva {

// A rectangle in global display coordinates (points; on X11 points are
// pixels), origin top-left of the screen, y down.
struct ScreenRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double area() const { return width > 0 && height > 0 ? width * height : 0; }
    ScreenRect intersected(const ScreenRect& other) const;
    bool contains(double px, double py) const { return px >= x && py >= y && px < x + width && py < y + height; }

    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

struct ShareableDisplay {
    std::uint32_t displayID = 0;
    ScreenRect frame;   // in points
    double scale = 1;   // pixels per point

    friend bool operator==(const ShareableDisplay&, const ShareableDisplay&) = default;
};

struct ShareableApplication {
    std::string bundleID;        // desktop-file id, else the WM_CLASS class name
    std::int64_t processID = 0;  // 0 when unknown

    friend bool operator==(const ShareableApplication&, const ShareableApplication&) = default;
};

struct ShareableWindow {
    std::uint32_t windowID = 0;
    ScreenRect frame;
    std::optional<ShareableApplication> owner;

    friend bool operator==(const ShareableWindow&, const ShareableWindow&) = default;
};

// What can be recorded right now.
struct ShareableContent {
    std::vector<ShareableDisplay> displays; // the first is the main display
    std::vector<ShareableWindow> windows;   // on-screen windows, front to back
    std::vector<ShareableApplication> applications;
};

// What a capture stream shows: one display, with either everything except
// the listed applications' windows, or only the listed applications' windows.
struct ContentFilter {
    enum class Mode { excludingApplications, includingApplications };

    ShareableDisplay display;
    Mode mode = Mode::excludingApplications;
    std::vector<ShareableApplication> applications;

    friend bool operator==(const ContentFilter&, const ContentFilter&) = default;
};

// The windowing system as screen recording sees it.
class ScreenCapturePlatform {
public:
    virtual ~ScreenCapturePlatform() = default;

    // The displays, windows and applications now on screen. Throws CaptureError.
    virtual ShareableContent shareableContent() = 0;

    // The display under the mouse pointer, else the main display; none when
    // there is no display to name.
    virtual std::optional<std::uint32_t> displayUnderPointer() = 0;

    // Brings the application's windows to the front. Never throws.
    virtual void activate(const ShareableApplication& application) = 0;

    // A stream of the filter's content scaled to width x height pixels, not
    // started yet. Throws CaptureError.
    virtual std::unique_ptr<FrameSource> makeFrameSource(const ContentFilter& filter, int width, int height) = 0;
};

} // namespace quorva
