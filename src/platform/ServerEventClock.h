#pragma once

#include <cstdint>
#include <optional>

namespace quorva {

// When an input event happened on this computer's uptime clock, from the
// display server's own time stamp (milliseconds, wrapping after 49 days):
// the time the event is read at lags behind it whenever the reading thread
// is busy, and a lag that varies puts a key after the focus change it made.
// The server's clock runs at the host's rate; its offset from the uptime
// clock is the least seen between an event's stamp and the time it was
// read (a read is never early). Stamps never go backwards and never pass
// the time they are read at. Not thread-safe: used by the input thread.
class ServerEventClock {
public:
    // The uptime of an event stamped `serverMillis` by the server and read at `readAt`.
    double uptimeOf(std::uint32_t serverMillis, double readAt);

private:
    std::optional<std::uint32_t> lastServerMillis_;
    double serverSeconds_ = 0; // the server's time, unwrapped
    std::optional<double> offset_;
    double last_ = 0;
};

} // namespace quorva
