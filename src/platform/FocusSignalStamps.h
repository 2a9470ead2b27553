#pragma once

#include <atomic>
#include <deque>
#include <optional>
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
    // read the signal yet: its stamp, when it comes, is then used up too).
    // Signals are handled in the order they came, so the stamps before the
    // one used belong to signals handled already or never to be: they go.
    // A loaded machine can hold the handling up for many seconds.
    double arrival(const std::string& sender, const std::string& path, double handled, double maxAge = 30.0);
    // The time of the latest stamp not used up yet; -1 when there is none.
    double latest();
    // The time of the earliest stamp not used up yet at or after `since`;
    // none when there is none.
    std::optional<double> earliestSince(double since);
    // Whether the watch is reading the bus: without it no signal is stamped.
    bool listening() const { return listening_.load(); }
    void setListening(bool listening) { listening_.store(listening); }

private:
    struct Stamp {
        std::string sender;
        std::string path;
        double time = 0;
    };
    std::mutex mutex_;
    std::deque<Stamp> stamps_; // in arrival order, the oldest dropped beyond a bound
    // Signals handled before their stamp came (the watch ran late), in the
    // order handled: the stamp of each is used up as it comes.
    std::deque<Stamp> unstamped_;
    std::atomic<bool> listening_{false};
};

// The stamps of this process. The first call starts the watch (a thread
// with its own connection to the accessibility bus, for the life of the
// process); it stamps nothing when the bus cannot be reached.
FocusSignalStamps& focusSignalStamps();

} // namespace quorva
