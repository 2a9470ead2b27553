#pragma once

#include <deque>
#include <mutex>
#include <string>

namespace quorva {

// When the accessibility bus's focus signals reached this process. AT-SPI
// events carry no time of their own, and the accessibility thread handles
// one only when it is free (a read of another application can hold it for
// a while): a connection of its own, on a thread that does nothing else,
// stamps each focus signal as it arrives, and the handler takes that stamp.
class FocusSignalStamps {
public:
    // A focus signal from the bus name `sender` about the object `path`
    // arrived at `time` (host uptime).
    void note(const std::string& sender, const std::string& path, double time);
    // When the signal from `sender` about `path` now being handled at
    // `handled` arrived: the earliest stamp of that object not later than
    // `handled` and at most `maxAge` seconds before it, which is used up;
    // `handled` when there is none (the watch is not running, or it has not
    // read the signal yet).
    double arrival(const std::string& sender, const std::string& path, double handled, double maxAge = 5.0);
    // The time of the latest stamp not used up yet; -1 when there is none.
    double latest();

private:
    struct Stamp {
        std::string sender;
        std::string path;
        double time = 0;
    };
    std::mutex mutex_;
    std::deque<Stamp> stamps_; // in arrival order, the oldest dropped beyond a bound
};

// The stamps of this process. The first call starts the watch (a thread
// with its own connection to the accessibility bus, for the life of the
// process); it stamps nothing when the bus cannot be reached.
FocusSignalStamps& focusSignalStamps();

} // namespace quorva
