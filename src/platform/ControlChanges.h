#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace quorva {

// When applications told that one of their controls changed its state: a
// check box, radio button, switch or toggle button turned on or off, a
// slider or spin button took another value. Kept from the signals themselves, as they
// reached this process: nothing is read of the control, so a busy
// accessibility thread neither delays nor misses them. A click's control
// that changed so did what it is for, however little of the screen shows it.
class ControlChanges {
public:
    // The control `object` (its bus name and path) changed at `time` (host
    // uptime); `on`: whether it was told turned on or off, when it was.
    void note(std::string object, double time, std::optional<bool> on = std::nullopt);
    // Whether `object` was told changed at a time from `from` to `to`.
    bool changedBetween(const std::string& object, double from, double to) const;
    // What `object` was last told turned to (on or off) from `from` to `to`;
    // none when no on or off was told then.
    std::optional<bool> turnedBetween(const std::string& object, double from, double to) const;

private:
    struct Change {
        std::string object;
        double time = 0;
        std::optional<bool> on;
    };
    mutable std::mutex mutex_;
    std::deque<Change> changes_; // in arrival order, the oldest dropped beyond a bound
};

// The changes told this process, kept by the watch that stamps the focus
// signals (see focusSignalStamps, which starts it).
ControlChanges& controlChanges();
// The options of lists their applications told became selected (a page's
// select marks its chosen option so as the click on it is handled, before
// its own focus comes back), kept by the same watch.
ControlChanges& selectedOptions();
// The objects whose text their applications told changed, kept by the same
// watch: GTK 4 tells a spin button's new value only so, as the text it shows.
ControlChanges& textChanges();

} // namespace quorva
