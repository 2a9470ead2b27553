#pragma once

#include <functional>

// Fakes of the desktop services behind the recording controls.

#include "platform/HotKeyRegistrar.h"
#include "platform/PermissionPlatform.h"
#include "platform/RecordPickerSource.h"
#include "platform/FrameSource.h"

#include <map>
#include <set>
#include <utility>
#include <vector>

namespace quorva::test {

// Global shortcuts held in memory; `takenElsewhere` are combinations another
// application holds, `systemShortcuts` the desktop's own.
class FakeHotKeyRegistrar : public HotKeyRegistrar {
public:
    using Combo = std::pair<std::uint32_t, std::uint32_t>;
    std::set<Combo> takenElsewhere;
    std::set<Combo> systemShortcuts;
    std::map<Handle, std::pair<Combo, Pressed>> registered;
    int registerCalls = 0;

    std::optional<Handle> registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers, Pressed pressed) override
    {
        ++registerCalls;
        const Combo combo{keyCode, modifiers};
        if (takenElsewhere.contains(combo))
            return std::nullopt;
        for (const auto& [h, entry] : registered) {
            if (entry.first == combo)
                return std::nullopt; // exclusive
        }
        const Handle handle = next_++;
        registered[handle] = {combo, std::move(pressed)};
        return handle;
    }
    void unregisterHotKey(Handle handle) override { registered.erase(handle); }
    bool isUsedBySystem(std::uint32_t keyCode, std::uint32_t modifiers, std::string_view) override
    {
        return systemShortcuts.contains({keyCode, modifiers});
    }

    bool holds(std::uint32_t keyCode, std::uint32_t modifiers) const
    {
        for (const auto& [h, entry] : registered) {
            if (entry.first == Combo{keyCode, modifiers})
                return true;
        }
        return false;
    }
    // A press of the combination: runs what is registered for it.
    void press(std::uint32_t keyCode, std::uint32_t modifiers)
    {
        for (auto& [h, entry] : registered) {
            if (entry.first == Combo{keyCode, modifiers}) {
                auto run = entry.second;
                run();
                return;
            }
        }
    }

private:
    Handle next_ = 1;
};

class FakePermissionPlatform : public PermissionPlatform {
public:
    std::map<PermissionKind, PermissionStatus> statuses;
    std::vector<PermissionKind> requested;
    std::vector<PermissionKind> opened;

    PermissionStatus status(PermissionKind kind) override
    {
        const auto it = statuses.find(kind);
        return it == statuses.end() ? PermissionStatus::notGranted : it->second;
    }
    bool request(PermissionKind kind) override
    {
        requested.push_back(kind);
        return status(kind) == PermissionStatus::granted;
    }
    std::optional<std::string> openSettings(PermissionKind kind) override
    {
        opened.push_back(kind);
        return std::nullopt;
    }
};

// A desktop of displays and windows described in the test.
class FakePickerSource : public RecordPickerSource {
public:
    PickerContent content;
    std::vector<PickerScreen> screenList;
    std::optional<std::pair<double, double>> pointer;
    std::optional<std::string> ownBundle;
    std::int64_t ownProcess = 0;
    bool refuse = false;
    std::set<std::uint32_t> failingCaptures; // display or window ids
    std::vector<std::pair<std::uint32_t, QSize>> captures; // in order asked
    std::vector<std::uint32_t> activated;
    std::optional<std::uint32_t> active;
    std::function<void()> duringCapture; // runs in each capture, where a real one waits for its grabber

    PickerContent shareableContent() override
    {
        if (refuse)
            throw CaptureError("refused");
        return content;
    }
    std::vector<PickerScreen> screens() override { return screenList; }
    std::optional<std::pair<double, double>> pointerLocation() override { return pointer; }
    std::optional<std::string> ownBundleID() override { return ownBundle; }
    std::int64_t ownProcessID() override { return ownProcess; }
    std::optional<QImage> applicationIcon(std::int64_t) override { return std::nullopt; }
    std::optional<QImage> captureDisplay(const PickerDisplay& display, const std::vector<PickerApplication>&, int w,
                                         int h) override
    {
        captures.emplace_back(display.displayID, QSize(w, h));
        if (duringCapture)
            duringCapture();
        if (failingCaptures.contains(display.displayID))
            throw CaptureError("no picture");
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        return image;
    }
    std::optional<QImage> captureWindow(const PickerWindow& window, int w, int h) override
    {
        captures.emplace_back(window.windowID, QSize(w, h));
        if (duringCapture)
            duringCapture();
        if (failingCaptures.contains(window.windowID))
            return std::nullopt;
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::darkBlue);
        return image;
    }
    std::optional<std::uint32_t> activeWindow() override { return active; }
    void activateWindow(std::uint32_t id) override { activated.push_back(id); }
};

inline PickerWindow makeWindow(std::uint32_t id, double w, double h, std::string title, std::string app,
                               std::string bundle = "org.example.app", std::int64_t pid = 100)
{
    PickerWindow window;
    window.windowID = id;
    window.frame = {10, 10, w, h};
    window.title = std::move(title);
    window.owner = PickerApplication{std::move(bundle), std::move(app), pid};
    return window;
}

} // namespace quorva::test
