#pragma once

#include <string>

namespace quorva {

// Toolkits tell one focus change more than once: GTK and Qt send a state
// change and the older focus event for it, and GTK 4 sends its state change
// twice. Each change told costs a read of the element on the accessibility
// thread; on a loaded machine those reads queue up for seconds, and the
// changes behind them (the item a click chose from a menu) are told only
// after the menu has gone. A gain of focus by the object that gained it
// last, arrived within a moment of that one, is the same change told again.
class FocusRepeats {
public:
    // Seconds between two arrivals of one change told twice.
    static constexpr double kSameChange = 0.1;

    // Whether the gain of focus by `object` (its bus name and path) that
    // arrived at `arrival` repeats the last one told; when it does not, it
    // becomes the last one told.
    bool repeats(const std::string& object, double arrival);

private:
    std::string object_;
    double arrival_ = 0;
    bool told_ = false;
};

} // namespace quorva
