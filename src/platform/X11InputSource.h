#pragma once

#include "platform/InputEvents.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace quorva {

// Listen-only input of the whole X session through the RECORD extension, read
// on a thread of its own ("app.quorva.capture.keys"). Nothing is grabbed, so a
// grab or a hung client never stalls capture or the desktop; events are
// reported with the pointer's root position and translated keys.
class X11InputSource final : public InputSource {
public:
    // `displayName` empty means $DISPLAY.
    explicit X11InputSource(std::string displayName = {});
    ~X11InputSource() override;

    // Reads the window under each button press on the reading thread, as
    // the press is read (set before start).
    using WindowReader = std::function<PressedWindow(double x, double y)>;
    void readWindowsPressed(WindowReader reader) { windowReader_ = std::move(reader); }

    bool start(Sink sink) override;
    void stop() override;
    bool capturesKeyboard() const override { return capturesKeyboard_; }

    struct State; // shared with the reading thread

private:
    std::string displayName_;
    WindowReader windowReader_;
    std::unique_ptr<State> state_;
    std::thread thread_;
    bool capturesKeyboard_ = false;
};

} // namespace quorva
