#pragma once

// The Pin a Guide flow and the live display of stored pins. Picking an
// element on screen is not part of this version yet: the flow says so.

#include <functional>
#include <optional>
#include <string>

namespace quorva {

class PinCoordinator {
public:
    enum class Phase { idle, selecting, reading, searching, saving };

    // `showAlert(title, message)` is how the flow tells the user.
    explicit PinCoordinator(std::function<void(std::string, std::string)> showAlert)
        : showAlert_(std::move(showAlert))
    {
    }
    Phase phase() const { return phase_; }
    // Refuses: picking an element to pin to is not available yet.
    void start(const std::optional<std::string>& lastAppBundleID);

private:
    std::function<void(std::string, std::string)> showAlert_;
    Phase phase_ = Phase::idle;
};

// The live display of stored pins; nothing starts it in this application.
class PinHighlighter {
public:
    void stop() { ++stops_; }
    int stopCount() const { return stops_; }

private:
    int stops_ = 0;
};

} // namespace quorva
