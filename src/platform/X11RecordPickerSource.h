#pragma once

#include "platform/RecordPickerSource.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quorva {

class X11CaptureConnection;

// The share (0 to 1) of `window` that the rectangles `above` it cover,
// measured on a grid of points. Without a compositor a covered part of a
// window has no contents to read.
double coveredShare(const ScreenRect& window, const std::vector<ScreenRect>& above);

// A window covered more than this, with no compositor, gets no picture in
// the picker: its icon and title stand in for it.
inline constexpr double kMostCoveredForAPicture = 0.25;

// The record picker's view of an X display: RandR monitors, the window
// manager's client list (EWMH, front to back; the root's mapped children
// when no window manager runs), window titles, types and states, icons, and
// still pictures of a monitor (through the screen recorder's grabber) or of
// one window. Calls are serialised.
class X11RecordPickerSource final : public RecordPickerSource {
public:
    explicit X11RecordPickerSource(std::optional<std::string> displayName = std::nullopt);
    ~X11RecordPickerSource() override;

    PickerContent shareableContent() override; // throws CaptureError without a display
    std::vector<PickerScreen> screens() override;
    std::optional<std::pair<double, double>> pointerLocation() override;
    std::optional<std::string> ownBundleID() override;
    std::int64_t ownProcessID() override;
    std::optional<QImage> applicationIcon(std::int64_t processID) override;
    std::optional<QImage> captureDisplay(const PickerDisplay& display, const std::vector<PickerApplication>& excluding,
                                         int pixelWidth, int pixelHeight) override;
    std::optional<QImage> captureWindow(const PickerWindow& window, int pixelWidth, int pixelHeight) override;
    std::optional<std::uint32_t> activeWindow() override;
    void activateWindow(std::uint32_t windowID) override;

private:
    struct Ewmh;
    X11CaptureConnection& connection(); // throws CaptureError
    std::optional<PickerWindow> describe(std::uint32_t client, bool managed);
    std::optional<PickerApplication> applicationOf(std::uint32_t client);

    std::recursive_mutex mutex_;
    std::optional<std::string> displayName_;
    std::unique_ptr<X11CaptureConnection> connection_;
    std::unique_ptr<Ewmh> ewmh_;
    std::map<std::int64_t, std::uint32_t> windowOfProcess_; // from the last listing, for icons
};

} // namespace quorva
